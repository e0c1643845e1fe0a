# The writing commands (compress and modify, convert, repair, self-extractor
# source) run on sources the host makes with Debian's zip; what they write
# into results\ is checked afterwards with unzip, 7z and Python's zipfile.
set(commands_write_dir ${CMAKE_BINARY_DIR}/test-data/commands-write)
add_test(NAME commands_MakeWriteSources
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/writing/make_write_sources.py ${commands_write_dir})
set_tests_properties(commands_MakeWriteSources PROPERTIES LABELS commands FIXTURES_SETUP commands_write_sources)

# Shared with the tree adding tests: compiled once.
mekto_add_test_support(commands ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/writing/WriteCommandSupport.cpp)
target_include_directories(commands_support_WriteCommandSupport PRIVATE ${CMAKE_SOURCE_DIR}/engine/tests)

if(TARGET commands_WriteCommandsTests)
    target_sources(commands_WriteCommandsTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/writing/WriteCommandSupport.cpp
        ${CMAKE_SOURCE_DIR}/engine/tests/support/EngineTestSupport.cpp)
    target_include_directories(commands_WriteCommandsTests PRIVATE ${CMAKE_SOURCE_DIR}/engine/tests)
    target_link_libraries(commands_WriteCommandsTests PRIVATE resources)
    add_dependencies(commands_WriteCommandsTests plugin_formats_Zip plugin_formats_Kob plugin_formats_Tar
        plugin_formats_GZip plugin_formats_7z plugin_coders_Deflate plugin_coders_BZ2 plugin_coders_LZMA plugin_coders_Kerv)
endif()

add_test(NAME commands_CheckWriteResults
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/writing/check_write_results.py ${commands_write_dir})
set_tests_properties(commands_CheckWriteResults PROPERTIES LABELS commands FIXTURES_REQUIRED commands_write_results)
