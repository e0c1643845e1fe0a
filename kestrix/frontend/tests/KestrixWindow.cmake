# Kestrix.exe is started by the window tests on a ZIP made by Debian's zip.
add_dependencies(kestrix_frontend_KestrixWindowTests kestrix_program)

set(kestrix_window_fixture ${CMAKE_BINARY_DIR}/test-data/kestrix-window)
add_test(NAME kestrix_frontend_MakeWindowFixtures
    COMMAND sh -c "rm -rf '${kestrix_window_fixture}' && mkdir -p '${kestrix_window_fixture}/src/sub' && cd '${kestrix_window_fixture}/src' && printf 'hello\\n' > a.txt && printf 'world\\n' > sub/b.txt && zip -qr ../a.zip a.txt sub")
set_tests_properties(kestrix_frontend_MakeWindowFixtures PROPERTIES
    LABELS kestrix FIXTURES_SETUP kestrix_window_fixtures)

set(kestrix_window_properties ${CMAKE_CURRENT_BINARY_DIR}/kestrix_window_properties.cmake)
file(WRITE ${kestrix_window_properties} "
foreach(test IN LISTS kestrix_frontend_KestrixWindowTests_TESTS)
    set_tests_properties(\${test} PROPERTIES FIXTURES_REQUIRED kestrix_window_fixtures)
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kestrix_window_properties})
