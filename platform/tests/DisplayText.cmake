# The display texts read the program's string tables, which live in the
# program's own image: link the compiled tables into the test program.
if(TARGET platform_DisplayTextTests)
    target_link_libraries(platform_DisplayTextTests PRIVATE resources)
endif()

# The same program once more under a Korean interface language: Wine takes it
# from the locale variables of the process, and writes it to the prefix's
# registry as the process starts, so the run stays clear of other programs.
add_test(NAME platform_DisplayText.KoreanInterface
    COMMAND platform_DisplayTextTests "--gtest_filter=DisplayText.*UsersLanguage")
set_tests_properties(platform_DisplayText.KoreanInterface PROPERTIES
    LABELS platform
    RUN_SERIAL TRUE
    ENVIRONMENT "LANG=ko_KR.UTF-8;LC_ALL=ko_KR.UTF-8;MEKTO_TEST_INTERFACE_LANGUAGE=ko")
