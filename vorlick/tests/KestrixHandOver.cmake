# The hand-over from the menu to the real Kestrix.exe of the program folder
# (with the service stand-ins beside it), on the a.zip Debian's zip made for
# Kestrix's window tests, whose screen and registry values these tests share.
add_dependencies(vorlick_KestrixHandOverTests vorlick_library kestrix_program VyAd VySTS VyUpdate druss2_x86)

set(vorlick_hand_over_properties ${CMAKE_CURRENT_BINARY_DIR}/vorlick_hand_over_properties.cmake)
file(WRITE ${vorlick_hand_over_properties} "
foreach(test IN LISTS vorlick_KestrixHandOverTests_TESTS)
    set_tests_properties(\${test} PROPERTIES FIXTURES_REQUIRED kestrix_window_fixtures RESOURCE_LOCK kestrix_window)
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${vorlick_hand_over_properties})

# The refusal once more under a Korean interface language: Wine takes it from
# the locale variables of the process and writes it to the prefix's registry
# as the process starts, so the run stays clear of other programs.
add_test(NAME vorlick_KestrixHandOver.KoreanRefusal
    COMMAND vorlick_KestrixHandOverTests "--gtest_filter=KestrixHandOver.AMenuRequestChangedAfterWritingIsRefused")
set_tests_properties(vorlick_KestrixHandOver.KoreanRefusal PROPERTIES
    LABELS vorlick
    RUN_SERIAL TRUE
    FIXTURES_REQUIRED kestrix_window_fixtures RESOURCE_LOCK kestrix_window
    ENVIRONMENT "LANG=ko_KR.UTF-8;LC_ALL=ko_KR.UTF-8;MEKTO_TEST_INTERFACE_LANGUAGE=ko")
