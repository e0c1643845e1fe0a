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

# The refusal once more under a Korean interface language.
mekto_add_korean_cases(vorlick_KestrixHandOverTests FILTER KestrixHandOver.AMenuRequestChangedAfterWritingIsRefused)
