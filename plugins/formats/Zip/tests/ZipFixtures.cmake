# Archives made by Debian's zip, 7z and Python's zipfile before the Wine tests
# read them, the tests that read them, the program that writes archives, and
# the host check of what it wrote with unzip, 7z and zipfile.
set(zip_fixtures ${CMAKE_BINARY_DIR}/zip-fixtures)
set(zip_written ${CMAKE_BINARY_DIR}/zip-written)

add_test(NAME plugins_zip_make_fixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_fixtures.py ${zip_fixtures})
set_tests_properties(plugins_zip_make_fixtures PROPERTIES LABELS plugins FIXTURES_SETUP zip_fixtures)

# The ZIP test support builds on the format drive the native format tests share.
set(format_drive ${CMAKE_SOURCE_DIR}/plugins/formats/Kob/tests/support/FormatDrive.cpp)
file(GLOB zip_test_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
list(APPEND zip_test_support ${format_drive})
target_sources(plugin_formats_Zip_ZipRecordsTests PRIVATE ${format_drive})
target_link_libraries(plugin_formats_Zip_ZipRecordsTests PRIVATE crypto)

mekto_add_test(plugin_formats_Zip_Archives LABEL plugins
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ZipArchives.cpp ${zip_test_support}
    LIBRARIES formats_Zip_code crypto lzma_sdk
    PROPERTIES FIXTURES_REQUIRED zip_fixtures)
target_include_directories(plugin_formats_Zip_Archives PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
add_dependencies(plugin_formats_Zip_Archives plugin_formats_Zip)

# Writing: a test program that writes archives through the exports and reads
# them back, then the host check of the same files.
# One ctest entry runs all its cases, so no two runs write the same files at once.
add_executable(plugin_formats_Zip_Writer ${CMAKE_CURRENT_SOURCE_DIR}/tests/ZipWriter.cpp ${zip_test_support})
target_link_libraries(plugin_formats_Zip_Writer PRIVATE formats_Zip_code crypto zlib bzip2 lzma_sdk
    GTest::gmock GTest::gtest_main)
mekto_add_test_helper(plugin_formats_Zip_Writer)
target_include_directories(plugin_formats_Zip_Writer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
add_dependencies(plugin_formats_Zip_Writer plugin_formats_Zip)
add_test(NAME plugins_zip_write_archives COMMAND plugin_formats_Zip_Writer)
set_tests_properties(plugins_zip_write_archives PROPERTIES LABELS plugins FIXTURES_SETUP zip_written)
add_test(NAME plugins_zip_check_written
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_written.py ${zip_written})
set_tests_properties(plugins_zip_check_written PROPERTIES LABELS plugins FIXTURES_REQUIRED zip_written)
# The writer copies entries of the host-made archives too.
set_tests_properties(plugins_zip_write_archives PROPERTIES FIXTURES_REQUIRED zip_fixtures)

# The names of the encryption methods come from the program's string tables.
target_sources(plugin_formats_Zip_ZipCryptNamesTests PRIVATE ${format_drive})
target_link_libraries(plugin_formats_Zip_ZipCryptNamesTests PRIVATE resources crypto)

# A split set written through the work space, read back by the engine and by
# Kestrix, then joined and tested by Debian's zip, unzip and 7z.
add_executable(plugin_formats_Zip_SplitEngine ${CMAKE_CURRENT_SOURCE_DIR}/tests/ZipSplitEngine.cpp
    ${CMAKE_SOURCE_DIR}/engine/tests/support/EngineTestSupport.cpp
    ${CMAKE_SOURCE_DIR}/kestrix/engine/tests/support/TestFrontEnd.cpp)
target_link_libraries(plugin_formats_Zip_SplitEngine PRIVATE engine kestrix_engine GTest::gtest_main)
target_include_directories(plugin_formats_Zip_SplitEngine PRIVATE ${CMAKE_SOURCE_DIR}/engine/tests)
mekto_add_test_helper(plugin_formats_Zip_SplitEngine)
add_dependencies(plugin_formats_Zip_SplitEngine plugin_formats_Zip plugin_coders_Deflate sevenzip_library tembra32)
add_test(NAME plugins_zip_split_engine COMMAND plugin_formats_Zip_SplitEngine)
set_tests_properties(plugins_zip_split_engine PROPERTIES LABELS plugins FIXTURES_SETUP zip_split_written)
add_test(NAME plugins_zip_check_split_set
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_split_set.py ${CMAKE_BINARY_DIR}/zip-split-engine)
set_tests_properties(plugins_zip_check_split_set PROPERTIES LABELS plugins FIXTURES_REQUIRED zip_split_written)
