# The panels' test program: the archives it opens are made by the host with
# Python's zipfile, Debian's zip and 7z; the plug-ins are loaded from the
# program folder and the usage events go to the recording statistics stand-in.
set(ui_panel_archive_dir ${CMAKE_BINARY_DIR}/test-data/ui-panels)
add_test(NAME ui_mainwindow_Panels.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_panel_archives.py ${ui_panel_archive_dir})
set_tests_properties(ui_mainwindow_Panels.HostMakesArchives PROPERTIES LABELS ui FIXTURES_SETUP ui_panel_archives)
if(TARGET ui_mainwindow_PanelsTests)
    target_sources(ui_mainwindow_PanelsTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_PanelsTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    add_dependencies(ui_mainwindow_PanelsTests plugin_formats_Zip plugin_coders_Deflate plugin_coders_ZipMethods)
endif()
