# Archives made by Debian's bzip2 before the Wine tests read them, and the
# tests that read them through Formats/BZip.dll.
set(bzip2_fixtures ${CMAKE_BINARY_DIR}/bzip2-fixtures)

add_test(NAME plugins_bzip2_make_fixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_fixtures.py ${bzip2_fixtures})
set_tests_properties(plugins_bzip2_make_fixtures PROPERTIES LABELS plugins FIXTURES_SETUP bzip2_fixtures)

mekto_add_test(plugin_formats_BZip_Archives LABEL plugins
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/BZipArchives.cpp
    LIBRARIES formats_BZip_code zlib bzip2
    PROPERTIES FIXTURES_REQUIRED bzip2_fixtures)
add_dependencies(plugin_formats_BZip_Archives plugin_formats_BZip)
