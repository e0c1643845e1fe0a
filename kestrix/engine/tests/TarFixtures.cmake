# Tar archives made by Debian's tar and Python's tarfile, with tarfile's own
# listing of each, for the TAR reader tests.
set(kestrix_tar_fixture ${CMAKE_BINARY_DIR}/test-data/kestrix-tar)

add_test(NAME kestrix_engine_MakeTarFixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-tar-fixtures.py ${kestrix_tar_fixture})
set_tests_properties(kestrix_engine_MakeTarFixtures PROPERTIES
    LABELS kestrix FIXTURES_SETUP kestrix_tar_fixtures)

set(kestrix_tar_properties ${CMAKE_CURRENT_BINARY_DIR}/kestrix_tar_properties.cmake)
file(WRITE ${kestrix_tar_properties} [=[
foreach(test IN LISTS kestrix_engine_TarArchiveTests_TESTS)
    if(test MATCHES "TarInterop")
        set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED kestrix_tar_fixtures)
    endif()
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kestrix_tar_properties})
