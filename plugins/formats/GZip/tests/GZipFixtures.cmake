# Archives made by Debian's gzip before the Wine tests read them, and the
# tests that read them through Formats/GZip.dll.
set(gzip_fixtures ${CMAKE_BINARY_DIR}/gzip-fixtures)

add_test(NAME plugins_gzip_make_fixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_fixtures.py ${gzip_fixtures})
set_tests_properties(plugins_gzip_make_fixtures PROPERTIES LABELS plugins FIXTURES_SETUP gzip_fixtures)

mekto_add_test(plugin_formats_GZip_Archives LABEL plugins
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/GZipArchives.cpp
    LIBRARIES formats_GZip_code zlib
    PROPERTIES FIXTURES_REQUIRED gzip_fixtures)
add_dependencies(plugin_formats_GZip_Archives plugin_formats_GZip)
