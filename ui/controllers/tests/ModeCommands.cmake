# The mode commands and the mode manager's background jobs: checks over
# archives the host makes with Debian's zip, 7z and tar and Python's zipfile,
# read and written through the program's plug-ins, with the dialogs they show
# driven and photographed, their settings in a redirected registry and their
# usage events sent to the recording statistics stand-in.
set(ui_mode_command_dir ${CMAKE_BINARY_DIR}/test-data/ui-mode-commands)
mekto_windows_path(ui_mode_command_w ${ui_mode_command_dir})
add_test(NAME ui_controllers_ModeCommandChecks.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-mode-command-archives.py ${ui_mode_command_dir})
set_tests_properties(ui_controllers_ModeCommandChecks.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_mode_command_archives)
if(TARGET ui_controllers_ModeCommandsTests)
    target_link_libraries(ui_controllers_ModeCommandsTests PRIVATE ui_dialogs resources)
    target_sources(ui_controllers_ModeCommandsTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp
        ${CMAKE_SOURCE_DIR}/app/tests/support/RedirectedRegistry.cpp
        ${CMAKE_SOURCE_DIR}/ui/dialogs/tests/support/DialogTestSupport.cpp)
    target_include_directories(ui_controllers_ModeCommandsTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests
        ${CMAKE_SOURCE_DIR}/app/tests ${CMAKE_SOURCE_DIR}/ui/dialogs/tests)
    add_dependencies(ui_controllers_ModeCommandsTests recording_VySTS commands_ConfigurableFormat
        plugin_formats_Zip plugin_formats_Kob plugin_coders_Deflate)
    add_test(NAME ui_controllers_ModeCommandChecks.FromArchivesTheHostMade
        COMMAND ui_controllers_ModeCommandsTests "--gtest_filter=ModeCommandChecks.*:ModeJobChecks.*")
    set_tests_properties(ui_controllers_ModeCommandChecks.FromArchivesTheHostMade PROPERTIES
        LABELS ui RUN_SERIAL TRUE ENVIRONMENT "MEKTO_MODE_COMMAND_ARCHIVES=${ui_mode_command_w}"
        FIXTURES_REQUIRED ui_mode_command_archives)
    mekto_add_korean_cases(ui_controllers_ModeCommandsTests FILTER *Screenshot*)
    set(ui_mode_command_shots ${CMAKE_CURRENT_BINARY_DIR}/ui_mode_command_shot_properties.cmake)
    file(WRITE ${ui_mode_command_shots} "
foreach(test IN LISTS ui_controllers_ModeCommandsTests_TESTS)
    if(test MATCHES \"Screenshot\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_mode_command_shots})
endif()
