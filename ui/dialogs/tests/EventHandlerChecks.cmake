# The engine-event handlers' checks over archives the host makes with Debian's
# zip and 7z, read through the program's ZIP plug-in; afterwards the host
# compares a tree the handlers extracted with what Debian's unzip made.
set(ui_event_handler_dir ${CMAKE_BINARY_DIR}/test-data/ui-event-handlers)
mekto_windows_path(ui_event_handler_w ${ui_event_handler_dir})
add_test(NAME ui_dialogs_EventHandlerChecks.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-event-handler-archives.py ${ui_event_handler_dir})
set_tests_properties(ui_dialogs_EventHandlerChecks.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_event_handler_archives)
if(TARGET ui_dialogs_EventHandlerTests)
    target_sources(ui_dialogs_EventHandlerTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_dialogs_EventHandlerTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    add_dependencies(ui_dialogs_EventHandlerTests commands_ConfigurableFormat plugin_formats_Zip
        plugin_coders_Deflate plugin_coders_BZ2 engine_ScriptedFormat)
    # The cases over the host's archives run each in a process of its own,
    # like every other case: run in one process, a case met the windows an
    # earlier one left. The tree one extracts is compared by the host after it.
    set(ui_event_handler_shots ${CMAKE_CURRENT_BINARY_DIR}/ui_event_handler_shot_properties.cmake)
    file(WRITE ${ui_event_handler_shots} "
set(archive_cases ConfirmOverwriteFollows PasswordsAreAsked ExtractingATree CancelInsideAnEntry
    ADamagedArchiveThatCanBeRestored EveryPromptShowsItsDialog AVolumeOfASpannedSet ACancelledVolumeQuestion
    ANumberedSetCutBySplit TheShellDeviceAsksForAMovedVolume OpeningADamagedZip
    CancelInsideAnEntryWhoseFolderName ATargetFileHeldOpen TheWorkerGoesOn)
foreach(test IN LISTS ui_dialogs_EventHandlerTests_TESTS)
    if(test MATCHES \"Screenshot\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
    foreach(case IN LISTS archive_cases)
        if(test MATCHES \"\\\\.\${case}\")
            set_tests_properties(\${test} PROPERTIES FIXTURES_REQUIRED ui_event_handler_archives
                ENVIRONMENT \"MEKTO_EVENT_HANDLER_ARCHIVES=${ui_event_handler_w}\")
        endif()
    endforeach()
    if(test MATCHES \"\\\\.ExtractingATree\")
        set_tests_properties(\${test} PROPERTIES FIXTURES_SETUP ui_event_handler_tree)
    endif()
endforeach()
")
    add_test(NAME ui_dialogs_EventHandlerChecks.HostComparesWithUnzip
        COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-event-handler-archives.py ${ui_event_handler_dir}
            compare)
    set_tests_properties(ui_dialogs_EventHandlerChecks.HostComparesWithUnzip PROPERTIES
        LABELS ui FIXTURES_REQUIRED "ui_event_handler_archives;ui_event_handler_tree")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_event_handler_shots})
endif()
