# The mode manager's checks over archives the host makes with Debian's zip,
# 7z and tar and Python's zipfile, read through the program's format
# plug-ins, and over the command layer's configurable test format. Its test
# program counts the blocks of the global allocation operators, so a test can
# show the worker messages' records were freed.
set(ui_mode_check_dir ${CMAKE_BINARY_DIR}/test-data/ui-mode-checks)
mekto_windows_path(ui_mode_check_w ${ui_mode_check_dir})
add_test(NAME ui_dialogs_ModeManagerChecks.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-mode-check-archives.py ${ui_mode_check_dir})
set_tests_properties(ui_dialogs_ModeManagerChecks.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_mode_check_archives)
if(TARGET ui_dialogs_ModeManagerTests)
    target_sources(ui_dialogs_ModeManagerTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp
        ${CMAKE_SOURCE_DIR}/common/tests/support/CountingAllocator.cpp)
    target_include_directories(ui_dialogs_ModeManagerTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests ${CMAKE_SOURCE_DIR}/common/tests)
    add_dependencies(ui_dialogs_ModeManagerTests commands_ConfigurableFormat plugin_formats_Zip
        plugin_formats_Tar plugin_formats_7z plugin_coders_Deflate)
    add_test(NAME ui_dialogs_ModeManagerChecks.FromArchivesTheHostMade
        COMMAND ui_dialogs_ModeManagerTests "--gtest_filter=ModeManagerChecks.*")
    set_tests_properties(ui_dialogs_ModeManagerChecks.FromArchivesTheHostMade PROPERTIES
        LABELS ui ENVIRONMENT "MEKTO_MODE_CHECK_ARCHIVES=${ui_mode_check_w}"
        FIXTURES_REQUIRED ui_mode_check_archives)
endif()
