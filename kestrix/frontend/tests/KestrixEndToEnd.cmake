# The driven tests start Kestrix.exe from the program folder on archives the
# host makes with Python's zipfile and Debian's 7z, tar and zip.
add_dependencies(kestrix_frontend_KestrixEndToEndTests kestrix_program VyAd VySTS VyUpdate druss2_x86)

set(kestrix_end_to_end_fixture ${CMAKE_BINARY_DIR}/test-data/kestrix-end-to-end)
add_test(NAME kestrix_frontend_MakeEndToEndFixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-end-to-end-fixtures.py make ${kestrix_end_to_end_fixture})
set_tests_properties(kestrix_frontend_MakeEndToEndFixtures PROPERTIES
    LABELS kestrix FIXTURES_SETUP kestrix_end_to_end_fixtures)

# Kestrix's window tests share the screen and its registry values.
set(kestrix_end_to_end_properties ${CMAKE_CURRENT_BINARY_DIR}/kestrix_end_to_end_properties.cmake)
file(WRITE ${kestrix_end_to_end_properties} "
foreach(test IN LISTS kestrix_frontend_KestrixEndToEndTests_TESTS)
    set_tests_properties(\${test} PROPERTIES FIXTURES_REQUIRED kestrix_end_to_end_fixtures RESOURCE_LOCK kestrix_window)
endforeach()
list(FIND kestrix_frontend_KestrixEndToEndTests_TESTS KestrixResultRowsTest.SkippedSafeNamedTwoStageAndWrongPasswordRowsInEitherOrder driven)
if(NOT driven EQUAL -1)
    set_tests_properties(KestrixResultRowsTest.SkippedSafeNamedTwoStageAndWrongPasswordRowsInEitherOrder PROPERTIES
        FIXTURES_SETUP kestrix_results_run)
endif()
list(FIND kestrix_frontend_KestrixEndToEndTests_TESTS KestrixSplitSetTest.SevenZipAndZipSetsExtractFromTheirFirstVolumesAndAMissingVolumeFails driven)
if(NOT driven EQUAL -1)
    set_tests_properties(KestrixSplitSetTest.SevenZipAndZipSetsExtractFromTheirFirstVolumesAndAMissingVolumeFails PROPERTIES
        FIXTURES_SETUP kestrix_split_run)
endif()
list(FIND kestrix_frontend_KestrixEndToEndTests_TESTS KestrixEndToEndTest.ARequestWhoseFirstArchiveHasItsPasswordPromptCancelled driven)
if(NOT driven EQUAL -1)
    set_tests_properties(KestrixEndToEndTest.ARequestWhoseFirstArchiveHasItsPasswordPromptCancelled PROPERTIES
        FIXTURES_SETUP kestrix_request_run)
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kestrix_end_to_end_properties})

# What the request job left: its trees against Debian's 7z and tar, and its
# history rows read with Python's sqlite3.
add_test(NAME kestrix_frontend_CheckRequestJob
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-end-to-end-fixtures.py check ${kestrix_end_to_end_fixture}/request)
set_tests_properties(kestrix_frontend_CheckRequestJob PROPERTIES
    LABELS kestrix FIXTURES_REQUIRED "kestrix_end_to_end_fixtures;kestrix_request_run")

# The result-row runs' history and the split sets' trees, checked the same way;
# both read the Recycle Bin the Wine runs used.
add_test(NAME kestrix_frontend_CheckResultRowRuns
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-end-to-end-fixtures.py check-results ${kestrix_end_to_end_fixture}/results)
set_tests_properties(kestrix_frontend_CheckResultRowRuns PROPERTIES
    LABELS kestrix FIXTURES_REQUIRED "kestrix_end_to_end_fixtures;kestrix_results_run"
    ENVIRONMENT "XDG_DATA_HOME=${MEKTO_TEST_DATA_HOME}")
add_test(NAME kestrix_frontend_CheckSplitSets
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-end-to-end-fixtures.py check-split ${kestrix_end_to_end_fixture}/split)
set_tests_properties(kestrix_frontend_CheckSplitSets PROPERTIES
    LABELS kestrix FIXTURES_REQUIRED "kestrix_end_to_end_fixtures;kestrix_split_run"
    ENVIRONMENT "XDG_DATA_HOME=${MEKTO_TEST_DATA_HOME}")
