# The coders over the 7-Zip library against samples Debian's 7z and jlha make
# at test time: the coder programs read them under Wine, and one writes a PPMd
# ZIP archive through the engine that the host then checks with 7z.
set(library_coder_samples ${CMAKE_BINARY_DIR}/library-coder-samples)
set(library_coder_script ${CMAKE_CURRENT_LIST_DIR}/library_samples.py)

add_test(NAME plugin_coders_library_samples_make
    COMMAND python3 ${library_coder_script} make ${library_coder_samples})
set_tests_properties(plugin_coders_library_samples_make PROPERTIES
    LABELS plugins FIXTURES_SETUP library_coder_samples RESOURCE_LOCK library_coder_samples)

mekto_add_test(plugin_coders_LibraryCoders LABEL plugins
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LibraryCoders.cpp
    LIBRARIES common
    PROPERTIES FIXTURES_REQUIRED library_coder_samples RESOURCE_LOCK library_coder_samples)
target_include_directories(plugin_coders_LibraryCoders PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(plugin_coders_LibraryCoders plugin_coders_Coder7z plugin_coders_PPMD plugin_coders_Implode
    plugin_coders_LZH sevenzip_library)

set(engine_tests_dir ${CMAKE_SOURCE_DIR}/engine/tests)
mekto_add_test(plugin_coders_ZipMethods LABEL plugins
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZipMethods.cpp
            ${engine_tests_dir}/readjobs/ReadJobsSupport.cpp
            ${engine_tests_dir}/support/EngineTestSupport.cpp
    LIBRARIES engine
    PROPERTIES FIXTURES_REQUIRED library_coder_samples FIXTURES_SETUP library_coder_written
               RESOURCE_LOCK library_coder_samples)
target_include_directories(plugin_coders_ZipMethods PRIVATE ${engine_tests_dir})
add_dependencies(plugin_coders_ZipMethods plugin_formats_Zip plugin_coders_Deflate plugin_coders_Coder7z
    plugin_coders_PPMD plugin_coders_Implode plugin_coders_LZH sevenzip_library)

add_test(NAME plugin_coders_library_written_check
    COMMAND python3 ${library_coder_script} check ${library_coder_samples})
set_tests_properties(plugin_coders_library_written_check PROPERTIES
    LABELS plugins FIXTURES_REQUIRED "library_coder_samples;library_coder_written")
