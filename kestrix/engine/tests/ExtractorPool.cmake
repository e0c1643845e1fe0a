# The pool tests load 7za.dll and the stand-in tembra32.dll from the program folder.
add_dependencies(kestrix_engine_ExtractorPoolTests sevenzip_library tembra32)

set(kestrix_pool_fixture ${CMAKE_BINARY_DIR}/test-data/kestrix-pool)
add_test(NAME kestrix_engine_MakePoolFixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-pool-fixtures.py ${kestrix_pool_fixture})
set_tests_properties(kestrix_engine_MakePoolFixtures PROPERTIES
    LABELS kestrix FIXTURES_SETUP kestrix_pool_fixtures)

set(kestrix_pool_properties ${CMAKE_CURRENT_BINARY_DIR}/kestrix_pool_properties.cmake)
file(WRITE ${kestrix_pool_properties} [=[
foreach(test IN LISTS kestrix_engine_ExtractorPoolTests_TESTS)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED kestrix_pool_fixtures)
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kestrix_pool_properties})
