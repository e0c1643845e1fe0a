# The dialog test programs carry the program's strings, dialogs and pictures,
# write their settings to a redirected registry and send their usage events
# to the recording statistics stand-in.
file(GLOB ui_dialogs_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Tests.cpp)
foreach(test_source IN LISTS ui_dialogs_test_sources)
    get_filename_component(stem ${test_source} NAME_WE)
    target_link_libraries(ui_dialogs_${stem} PRIVATE resources)
    target_sources(ui_dialogs_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/app/tests/support/RedirectedRegistry.cpp)
    target_include_directories(ui_dialogs_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/app/tests)
    add_dependencies(ui_dialogs_${stem} recording_VySTS)
    # Each dialog's pictures once more under a Korean interface language.
    mekto_add_korean_cases(ui_dialogs_${stem} FILTER *Screenshot*)
endforeach()

# The dialogs' shared test support drives the application's launcher stand-in.
target_include_directories(ui_dialogs_support_DialogTestSupport PRIVATE ${CMAKE_SOURCE_DIR}/app/tests)

# The screenshots picture the whole screen: nothing else may show a window
# meanwhile.
set(ui_dialogs_shot_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_dialogs_shot_properties.cmake)
file(WRITE ${ui_dialogs_shot_properties} "
foreach(program PasswordDialogsTests ReplaceDlgTests SmallPromptsTests SuspicionWarningsTests
        ModeManagerTests CommentDlgTests PropertyDialogsTests AboutDlgTests InformationPromptsTests)
    foreach(test IN LISTS ui_dialogs_\${program}_TESTS)
        if(test MATCHES \"Screenshot\\\\.\")
            set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
        endif()
    endforeach()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_dialogs_shot_properties})
