# The browse window opens archives that Debian's zip and 7z make at test time,
# through 7za.dll in the program folder.
add_dependencies(kestrix_frontend_BrowseWindowTests sevenzip_library)

set(kestrix_browse_fixture ${CMAKE_BINARY_DIR}/test-data/kestrix-browse)
add_test(NAME kestrix_frontend_MakeBrowseFixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-browse-fixtures.py ${kestrix_browse_fixture})
set_tests_properties(kestrix_frontend_MakeBrowseFixtures PROPERTIES
    LABELS kestrix FIXTURES_SETUP kestrix_browse_fixtures)

set(kestrix_browse_properties ${CMAKE_CURRENT_BINARY_DIR}/kestrix_browse_properties.cmake)
file(WRITE ${kestrix_browse_properties} "
foreach(test IN LISTS kestrix_frontend_BrowseWindowTests_TESTS)
    set_tests_properties(\${test} PROPERTIES FIXTURES_REQUIRED kestrix_browse_fixtures)
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kestrix_browse_properties})
