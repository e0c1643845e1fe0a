# The new-archive dialog's test programs run over the program's ZIP, TAR and
# KOB plug-ins and formats described to the command layer's configurable
# test format. Their screenshots picture the whole screen, and the 144-DPI
# run changes the prefix's desktop DPI while its child starts.
foreach(program NewArchiveDlgTests NewArchiveContinueTests NewArchiveFileListTests DropTaskDlgTests)
    if(TARGET ui_dialogs_${program})
        target_sources(ui_dialogs_${program} PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
        target_include_directories(ui_dialogs_${program} PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
        add_dependencies(ui_dialogs_${program} commands_ConfigurableFormat plugin_formats_Zip plugin_formats_Tar
            plugin_formats_Kob)
    endif()
endforeach()
set(ui_new_archive_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_new_archive_properties.cmake)
file(WRITE ${ui_new_archive_properties} "
foreach(program NewArchiveDlgTests NewArchiveContinueTests NewArchiveFileListTests DropTaskDlgTests)
    foreach(test IN LISTS ui_dialogs_\${program}_TESTS)
        if(test MATCHES \"Dpi\\\\.\")
            set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK wine_prefix_registry)
        elseif(test MATCHES \"Screenshot\\\\.|Picker|ListKeys|Drag|Edits\")
            set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
        endif()
    endforeach()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_new_archive_properties})
