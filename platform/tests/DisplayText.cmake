# The display texts read the program's string tables, which live in the
# program's own image: link the compiled tables into the test program.
if(TARGET platform_DisplayTextTests)
    target_link_libraries(platform_DisplayTextTests PRIVATE resources)
endif()

# The user's-language cases once more under a Korean interface language.
if(TARGET platform_DisplayTextTests)
    mekto_add_korean_cases(platform_DisplayTextTests FILTER DisplayText.*UsersLanguage)
endif()
