# Archives made by Debian's tar and Python's tarfile before the Wine tests
# read them, the program that reads them and writes one archive through
# Formats/Tar.dll (one ctest entry, so no two runs write the same file at
# once), and the host check of what it wrote with tar and tarfile.
set(tar_fixtures ${CMAKE_BINARY_DIR}/tar-fixtures)
set(tar_written ${CMAKE_BINARY_DIR}/tar-written)

add_test(NAME plugins_tar_make_fixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_fixtures.py ${tar_fixtures})
set_tests_properties(plugins_tar_make_fixtures PROPERTIES LABELS plugins FIXTURES_SETUP tar_fixtures)

# The reading and writing share the format drive of the native format tests.
add_executable(plugin_formats_Tar_Archives ${CMAKE_CURRENT_SOURCE_DIR}/tests/TarArchives.cpp
    ${CMAKE_SOURCE_DIR}/plugins/formats/Kob/tests/support/FormatDrive.cpp)
target_link_libraries(plugin_formats_Tar_Archives PRIVATE formats_Tar_code crypto GTest::gtest_main)
mekto_add_test_helper(plugin_formats_Tar_Archives)
add_dependencies(plugin_formats_Tar_Archives plugin_formats_Tar)
add_test(NAME plugins_tar_archives COMMAND plugin_formats_Tar_Archives)
set_tests_properties(plugins_tar_archives PROPERTIES LABELS plugins
    FIXTURES_REQUIRED tar_fixtures FIXTURES_SETUP tar_written)
add_test(NAME plugins_tar_check_written
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_written.py ${tar_written})
set_tests_properties(plugins_tar_check_written PROPERTIES LABELS plugins FIXTURES_REQUIRED tar_written)

# Kestrix's TAR reader and the plug-in's, over the same archives.
add_executable(plugin_formats_Tar_Agreement ${CMAKE_CURRENT_SOURCE_DIR}/tests/TarAgreement.cpp)
target_link_libraries(plugin_formats_Tar_Agreement PRIVATE formats_Tar_code kestrix_engine GTest::gtest_main)
mekto_add_test_helper(plugin_formats_Tar_Agreement)
add_test(NAME plugins_tar_agreement COMMAND plugin_formats_Tar_Agreement)
set_tests_properties(plugins_tar_agreement PROPERTIES LABELS plugins FIXTURES_REQUIRED "tar_fixtures;tar_written")
