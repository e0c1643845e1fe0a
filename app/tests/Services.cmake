# Tests of the service-library wrappers load the recording stand-ins; the
# utility tests read operation titles from the program's string tables and
# help strings from their own.
foreach(test_program app_MediatorWindowTests app_MediatorUtilityTests app_ServiceLibraryTests)
    if(TARGET ${test_program})
        foreach(library VyUpdate VySTS VyAd DrussC)
            add_dependencies(${test_program} recording_${library})
        endforeach()
    endif()
endforeach()
if(TARGET app_ServiceLibraryTests)
    target_link_libraries(app_ServiceLibraryTests PRIVATE resources)
endif()
if(TARGET app_MediatorUtilityTests)
    target_link_libraries(app_MediatorUtilityTests PRIVATE resources)
    target_sources(app_MediatorUtilityTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TestStrings.rc)
endif()

# The statistics library's load error once more under a Korean interface
# language: Wine takes it from the locale variables of the process.
if(TARGET app_ServiceLibraryTests)
    mekto_add_korean_cases(app_ServiceLibraryTests FILTER StatisticsLoadError.*)
endif()

# The start-up tests: a ZIP archive made by Debian's zip under a name that
# does not say so, for the start mode that looks at the content.
set(start_modes_dir ${CMAKE_BINARY_DIR}/test-data/start-modes)
add_custom_command(OUTPUT ${start_modes_dir}/x.dat
    COMMAND ${CMAKE_COMMAND} -E make_directory ${start_modes_dir}
    COMMAND ${CMAKE_COMMAND} -E echo "inside" > ${start_modes_dir}/inside.txt
    COMMAND ${CMAKE_COMMAND} -E rm -f ${start_modes_dir}/x.zip ${start_modes_dir}/x.dat
    COMMAND zip -q -j ${start_modes_dir}/x.zip ${start_modes_dir}/inside.txt
    COMMAND ${CMAKE_COMMAND} -E rename ${start_modes_dir}/x.zip ${start_modes_dir}/x.dat
    COMMENT "Start-mode fixture")
add_custom_target(start_modes_fixture DEPENDS ${start_modes_dir}/x.dat)
if(TARGET app_StartUpTests)
    add_dependencies(app_StartUpTests start_modes_fixture recording_VyUpdate recording_VyAd recording_VySTS)
    # The window modes make the real main frame, from the program's templates.
    target_link_libraries(app_StartUpTests PRIVATE resources)
endif()
