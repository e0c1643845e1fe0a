# Archives made by Debian's bzip2 before the Wine tests read them, and the
# tests that read them through Formats/BZip.dll.
set(bzip2_fixtures ${CMAKE_BINARY_DIR}/bzip2-fixtures)

add_test(NAME plugins_bzip2_make_fixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_fixtures.py ${bzip2_fixtures})
set_tests_properties(plugins_bzip2_make_fixtures PROPERTIES LABELS plugins FIXTURES_SETUP bzip2_fixtures)

mekto_add_test(plugin_formats_BZip_Archives LABEL plugins
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/BZipArchives.cpp
        ${CMAKE_SOURCE_DIR}/plugins/formats/Kob/tests/support/FormatDrive.cpp
    LIBRARIES formats_BZip_code zlib bzip2 crypto
    PROPERTIES FIXTURES_REQUIRED bzip2_fixtures)
add_dependencies(plugin_formats_BZip_Archives plugin_formats_BZip)

# Writing: a program that writes bzip2 files through the exports and reads
# them back, then the host check of the same files with bzip2.
set(bzip2_written ${CMAKE_BINARY_DIR}/bzip2-written)
add_executable(plugin_formats_BZip_Writer ${CMAKE_CURRENT_SOURCE_DIR}/tests/BZipWriter.cpp
    ${CMAKE_SOURCE_DIR}/plugins/formats/Kob/tests/support/FormatDrive.cpp)
target_link_libraries(plugin_formats_BZip_Writer PRIVATE formats_BZip_code bzip2 crypto GTest::gtest_main)
mekto_add_test_helper(plugin_formats_BZip_Writer)
add_dependencies(plugin_formats_BZip_Writer plugin_formats_BZip)
add_test(NAME plugins_bzip2_write_files COMMAND plugin_formats_BZip_Writer)
set_tests_properties(plugins_bzip2_write_files PROPERTIES LABELS plugins FIXTURES_SETUP bzip2_written)
add_test(NAME plugins_bzip2_check_written
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_written.py ${bzip2_written})
set_tests_properties(plugins_bzip2_check_written PROPERTIES LABELS plugins FIXTURES_REQUIRED bzip2_written)
