# The archive-tool dialogs run over the program's format plug-ins and the
# command layer's configurable test format, which their test programs load
# through the command tests' support.
foreach(stem SplitSizeChooserTests SfxDialogsTests SplitMergeDialogsTests RepairDialogsTests)
    if(TARGET ui_dialogs_${stem})
        target_sources(ui_dialogs_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
        target_include_directories(ui_dialogs_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
        add_dependencies(ui_dialogs_${stem} commands_ConfigurableFormat plugin_formats_Zip plugin_formats_Kob
            plugin_formats_Tar)
    endif()
endforeach()

# Their screenshots picture the whole screen: nothing else may show a window
# meanwhile.
set(ui_dialogs_tool_shot_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_dialogs_tool_shot_properties.cmake)
file(WRITE ${ui_dialogs_tool_shot_properties} "
foreach(program SplitSizeChooserTests SfxDialogsTests SplitMergeDialogsTests RepairDialogsTests)
    foreach(test IN LISTS ui_dialogs_\${program}_TESTS)
        if(test MATCHES \"Screenshot\\\\.\")
            set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
        endif()
    endforeach()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_dialogs_tool_shot_properties})
