# The extraction tests load 7za.dll from the program folder.
add_dependencies(kestrix_engine_ArchiveExtractorTests sevenzip_library)

set(kestrix_extract_fixture ${CMAKE_BINARY_DIR}/test-data/kestrix-extract)
add_test(NAME kestrix_engine_MakeExtractFixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-extract-fixtures.py ${kestrix_extract_fixture})
set_tests_properties(kestrix_engine_MakeExtractFixtures PROPERTIES
    LABELS kestrix FIXTURES_SETUP kestrix_extract_fixtures)

set(kestrix_extract_properties ${CMAKE_CURRENT_BINARY_DIR}/kestrix_extract_properties.cmake)
file(WRITE ${kestrix_extract_properties} [=[
foreach(test IN LISTS kestrix_engine_ArchiveExtractorTests_TESTS)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED kestrix_extract_fixtures)
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kestrix_extract_properties})
