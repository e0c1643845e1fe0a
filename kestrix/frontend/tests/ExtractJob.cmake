# The job tests extract archives made by Debian's zip, 7z, tar and gzip and by
# Python's zipfile, through 7za.dll in the program folder.
add_dependencies(kestrix_frontend_ExtractJobTests sevenzip_library)

set(kestrix_job_fixture ${CMAKE_BINARY_DIR}/test-data/kestrix-job)
add_test(NAME kestrix_frontend_MakeJobFixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-job-fixtures.py ${kestrix_job_fixture})
set_tests_properties(kestrix_frontend_MakeJobFixtures PROPERTIES
    LABELS kestrix FIXTURES_SETUP kestrix_job_fixtures)

# Archives the job deletes go to Wine's trash, kept inside the build folder.
set(kestrix_job_properties ${CMAKE_CURRENT_BINARY_DIR}/kestrix_job_properties.cmake)
file(WRITE ${kestrix_job_properties} "
foreach(test IN LISTS kestrix_frontend_ExtractJobTests_TESTS)
    set_tests_properties(\${test} PROPERTIES FIXTURES_REQUIRED kestrix_job_fixtures
        ENVIRONMENT \"XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data/kestrix-job-trash\")
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kestrix_job_properties})
