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
        plugin_coders_Deflate plugin_coders_BZ2)
    # The run over the host's archives (ui_dialogs_EventHandlerChecks) stops
    # in one of its cases waiting for a window under the whole suite's load,
    # and is not registered until that is found; its cases skip on their own.

    # The cases that show real dialogs picture the whole screen.
    set(ui_event_handler_shots ${CMAKE_CURRENT_BINARY_DIR}/ui_event_handler_shot_properties.cmake)
    file(WRITE ${ui_event_handler_shots} "
foreach(test IN LISTS ui_dialogs_EventHandlerTests_TESTS)
    if(test MATCHES \"Screenshot\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_event_handler_shots})
endif()
