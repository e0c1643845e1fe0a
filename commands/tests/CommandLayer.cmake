# The command protocol, the archive manager and the temporary items run
# against the real engine: the ZIP plug-in and the coders of the program
# folder, archives the host makes with Debian's zip first, and one
# configurable test format plug-in in testplugins/commands/ (never in the
# program's Formats folder) that the tests describe before loading it.
set(commands_fixtures_dir ${CMAKE_BINARY_DIR}/test-data/commands-fixtures)
add_test(NAME commands_MakeFixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_fixtures.py ${commands_fixtures_dir})
set_tests_properties(commands_MakeFixtures PROPERTIES LABELS commands FIXTURES_SETUP commands_fixtures)

add_library(commands_ConfigurableFormat SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/plugin/ConfigurableFormat.cpp)
target_link_libraries(commands_ConfigurableFormat PRIVATE common)
target_include_directories(commands_ConfigurableFormat PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_compile_options(commands_ConfigurableFormat PRIVATE ${MEKTO_WARNINGS})
set_target_properties(commands_ConfigurableFormat PROPERTIES
    PREFIX "" OUTPUT_NAME Configurable SUFFIX .dll
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testplugins/commands
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/testplugin-import)

foreach(test_program commands_CommandProtocolTests commands_ArchiveManagerTests commands_TempItemTests)
    if(TARGET ${test_program})
        # "Failed to initialize engine." and the filter texts come from the string tables.
        target_link_libraries(${test_program} PRIVATE resources)
        add_dependencies(${test_program} commands_ConfigurableFormat plugin_formats_Zip
            plugin_coders_Deflate plugin_coders_BZ2 plugin_coders_LZMA)
    endif()
endforeach()
