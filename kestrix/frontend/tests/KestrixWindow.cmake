# The window tests start Kestrix.exe from the program folder (with the service
# stand-ins beside it) on fixtures the host makes with Debian's zip and
# Python's sqlite3.
add_dependencies(kestrix_frontend_KestrixWindowTests kestrix_program VyAd VySTS VyUpdate druss2_x86)
add_dependencies(kestrix_frontend_KestrixWindowStartupTests kestrix_program VyAd VySTS VyUpdate druss2_x86)

set(kestrix_window_fixture ${CMAKE_BINARY_DIR}/test-data/kestrix-window)
add_test(NAME kestrix_frontend_MakeWindowFixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/kestrix_window_host.py make ${kestrix_window_fixture})
set_tests_properties(kestrix_frontend_MakeWindowFixtures PROPERTIES
    LABELS kestrix FIXTURES_SETUP kestrix_window_fixtures)

set(kestrix_window_properties ${CMAKE_CURRENT_BINARY_DIR}/kestrix_window_properties.cmake)
file(WRITE ${kestrix_window_properties} "
# They share registry values (ShowBanner, ProgressPoolModel) and the screen.
foreach(test IN LISTS kestrix_frontend_KestrixWindowTests_TESTS kestrix_frontend_KestrixWindowStartupTests_TESTS)
    set_tests_properties(\${test} PROPERTIES FIXTURES_REQUIRED kestrix_window_fixtures RESOURCE_LOCK kestrix_window)
endforeach()
list(FIND kestrix_frontend_KestrixWindowStartupTests_TESTS KestrixEndToEndTest.ThreeArchivesWithAPasswordAndAConflict driven)
if(NOT driven EQUAL -1)
    set_tests_properties(KestrixEndToEndTest.ThreeArchivesWithAPasswordAndAConflict PROPERTIES
        FIXTURES_SETUP kestrix_end_to_end_run)
endif()
")

# What the driven job left: its trees against Debian's 7z and tar, and its
# history rows read with Python's sqlite3.
add_test(NAME kestrix_frontend_CheckEndToEnd
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/kestrix_window_host.py check-e2e ${kestrix_window_fixture}/e2e)
set_tests_properties(kestrix_frontend_CheckEndToEnd PROPERTIES
    LABELS kestrix FIXTURES_REQUIRED "kestrix_window_fixtures;kestrix_end_to_end_run")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kestrix_window_properties})
