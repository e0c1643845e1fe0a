# Stand-in format and coder modules for the linker and collection tests. They
# go into testplugins/ of the build, never into the program folder's Formats/
# and Coders/, which hold the real modules; the tests hand the collections
# these folders.

set(MEKTO_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/testplugins)

function(mekto_common_test_module target source variant_macro variant folder output suffix)
    add_library(${target} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/plugin/${source})
    # Their allocations lie above 4 GiB in the 64-bit build, like the high-address test's.
    target_link_libraries(${target} PRIVATE common mekto_high_address_heap)
    target_compile_options(${target} PRIVATE ${MEKTO_WARNINGS})
    target_compile_definitions(${target} PRIVATE ${variant_macro}=${variant})
    set_target_properties(${target} PROPERTIES
        PREFIX "" OUTPUT_NAME ${output} SUFFIX ${suffix}
        RUNTIME_OUTPUT_DIRECTORY ${MEKTO_TEST_PLUGIN_DIR}/${folder}
        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/testplugin-import/${target})
endfunction()

mekto_common_test_module(common_TestFormatMinimal TestFormatPlugin.cpp TEST_FORMAT_VARIANT 1 . FormatMinimal .dll)
mekto_common_test_module(common_TestFormatZip TestFormatPlugin.cpp TEST_FORMAT_VARIANT 2 Formats zip .DLL)
mekto_common_test_module(common_TestFormatTar TestFormatPlugin.cpp TEST_FORMAT_VARIANT 3 Formats Tar .dll)
mekto_common_test_module(common_TestFormatOther TestFormatPlugin.cpp TEST_FORMAT_VARIANT 4 Formats Other .dll)
mekto_common_test_module(common_TestFormatNoClone TestFormatPlugin.cpp TEST_FORMAT_VARIANT 5 Formats Rar .dll)
mekto_common_test_module(common_TestFormatNoCollection TestFormatPlugin.cpp TEST_FORMAT_VARIANT 6 Formats 7z .dll)

mekto_common_test_module(common_TestCoderLzma TestCoderPlugin.cpp TEST_CODER_VARIANT 1 Coders lzma .dll)
mekto_common_test_module(common_TestCoderZlib TestCoderPlugin.cpp TEST_CODER_VARIANT 2 Coders zlib .dll)
mekto_common_test_module(common_TestCoderNoClone TestCoderPlugin.cpp TEST_CODER_VARIANT 3 Coders Deflate .dll)

if(TARGET common_FormatLinkerTests)
    add_dependencies(common_FormatLinkerTests
        common_TestFormatMinimal common_TestFormatZip common_TestFormatTar common_TestFormatOther
        common_TestFormatNoClone common_TestFormatNoCollection)
endif()
if(TARGET common_CoderCollectionTests)
    add_dependencies(common_CoderCollectionTests common_TestCoderLzma common_TestCoderZlib common_TestCoderNoClone)
endif()
