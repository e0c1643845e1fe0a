# The drop tests' program: the files it drops are made by the host with
# Python's zipfile and Debian's zip; the self-extractor is the platform
# tests' stub program with a ZIP appended.
set(ui_drop_fixture_dir ${CMAKE_BINARY_DIR}/test-data/ui-drops)
add_test(NAME ui_mainwindow_Drop.HostMakesFiles
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_drop_fixtures.py
        $<TARGET_FILE:platform_overlay_stub> ${ui_drop_fixture_dir})
set_tests_properties(ui_mainwindow_Drop.HostMakesFiles PROPERTIES LABELS ui FIXTURES_SETUP ui_drop_files)
if(TARGET ui_mainwindow_DropTests)
    target_sources(ui_mainwindow_DropTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_DropTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    add_dependencies(ui_mainwindow_DropTests platform_overlay_stub plugin_formats_Zip
        plugin_coders_Deflate plugin_coders_ZipMethods)
endif()
# The name-limit case loads the command layer's configurable test format.
if(TARGET ui_mainwindow_DropTests)
    add_dependencies(ui_mainwindow_DropTests commands_ConfigurableFormat)
endif()
