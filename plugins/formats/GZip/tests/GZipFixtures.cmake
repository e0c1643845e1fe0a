# Archives made by Debian's gzip before the Wine tests read them, and the
# tests that read them through Formats/GZip.dll.
set(gzip_fixtures ${CMAKE_BINARY_DIR}/gzip-fixtures)

add_test(NAME plugins_gzip_make_fixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_fixtures.py ${gzip_fixtures})
set_tests_properties(plugins_gzip_make_fixtures PROPERTIES LABELS plugins FIXTURES_SETUP gzip_fixtures)

mekto_add_test(plugin_formats_GZip_Archives LABEL plugins
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/GZipArchives.cpp
        ${CMAKE_SOURCE_DIR}/plugins/formats/Kob/tests/support/FormatDrive.cpp
    LIBRARIES formats_GZip_code zlib crypto
    PROPERTIES FIXTURES_REQUIRED gzip_fixtures)
add_dependencies(plugin_formats_GZip_Archives plugin_formats_GZip)

# Writing: a program that writes gzip files through the exports and reads them
# back (one ctest entry, so no two runs write the same files at once), then
# the host check of the same files with gzip and Python.
set(gzip_written ${CMAKE_BINARY_DIR}/gzip-written)
add_executable(plugin_formats_GZip_Writer ${CMAKE_CURRENT_SOURCE_DIR}/tests/GZipWriter.cpp
    ${CMAKE_SOURCE_DIR}/plugins/formats/Kob/tests/support/FormatDrive.cpp)
target_link_libraries(plugin_formats_GZip_Writer PRIVATE formats_GZip_code zlib crypto GTest::gtest_main)
mekto_add_test_helper(plugin_formats_GZip_Writer)
add_dependencies(plugin_formats_GZip_Writer plugin_formats_GZip)
add_test(NAME plugins_gzip_write_files COMMAND plugin_formats_GZip_Writer)
set_tests_properties(plugins_gzip_write_files PROPERTIES LABELS plugins FIXTURES_SETUP gzip_written)
add_test(NAME plugins_gzip_check_written
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_written.py ${gzip_written})
set_tests_properties(plugins_gzip_check_written PROPERTIES LABELS plugins FIXTURES_REQUIRED gzip_written)
