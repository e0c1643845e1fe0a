# Files for the archive detection tests, made on the host by Debian's zip, 7z
# and tar and by Python, plus self-extractors: a stub built by the cross
# compiler with archives appended. The stub is stripped so that its image ends
# where the file ends.
set(platform_detection_fixtures ${CMAKE_BINARY_DIR}/test-data/archive-detection)

add_executable(platform_overlay_stub ${CMAKE_CURRENT_LIST_DIR}/fixtures/OverlayStub.c)
target_link_options(platform_overlay_stub PRIVATE -s)
set_target_properties(platform_overlay_stub PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-data)
add_dependencies(platform_ArchiveDetectionTests platform_overlay_stub)

add_test(NAME platform_ArchiveDetection.MakeFixtures
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/make_archive_fixtures.py
        $<TARGET_FILE:platform_overlay_stub> ${platform_detection_fixtures})
set_tests_properties(platform_ArchiveDetection.MakeFixtures PROPERTIES
    LABELS platform FIXTURES_SETUP platform_detection_files)

# The GoogleTest cases are known only after ctest's discovery; a script that
# ctest includes after the discovered lists exist makes them wait for the files.
set(platform_detection_properties ${CMAKE_CURRENT_BINARY_DIR}/platform_detection_properties.cmake)
file(WRITE ${platform_detection_properties} [=[
foreach(test IN LISTS platform_ArchiveDetectionTests_TESTS)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED platform_detection_files)
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${platform_detection_properties})
