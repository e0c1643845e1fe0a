# Tests that read the program's string tables need them in their image.
foreach(test_program app_EnvironmentTests app_RecentListTests app_DefaultProgramsTests app_PreprocessorTests)
    if(TARGET ${test_program})
        target_link_libraries(${test_program} PRIVATE resources)
    endif()
endforeach()
