# The main-window controller's test program: the archives it opens are made
# by the host with Debian's zip, 7z, tar, gzip and bzip2 and Python's zipfile,
# and the plug-ins are loaded from the program folder as Mekto.exe loads them.
set(ui_main_window_archive_dir ${CMAKE_BINARY_DIR}/test-data/ui-main-window)
add_test(NAME ui_mainwindow_MainController.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_main_window_archives.py ${ui_main_window_archive_dir})
set_tests_properties(ui_mainwindow_MainController.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_main_window_archives)
if(TARGET ui_mainwindow_MainControllerTests)
    target_sources(ui_mainwindow_MainControllerTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_MainControllerTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    # The plug-in targets are made after this folder: named, not looked up.
    add_dependencies(ui_mainwindow_MainControllerTests plugin_formats_Zip plugin_formats_Tar plugin_formats_7z
        plugin_formats_GZip plugin_formats_BZip plugin_formats_ETC plugin_coders_Deflate plugin_coders_BZ2
        plugin_coders_LZMA plugin_coders_Coder7z plugin_coders_ZipMethods commands_ConfigurableFormat)
endif()
# The program extract-and-run starts in the runner tests.
add_executable(ui_mainwindow_stub_editor ${CMAKE_CURRENT_SOURCE_DIR}/tests/StubEditor.cpp)
target_link_options(ui_mainwindow_stub_editor PRIVATE -municode)
set_target_properties(ui_mainwindow_stub_editor PROPERTIES OUTPUT_NAME StubEditor
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-programs)
if(TARGET ui_mainwindow_MainControllerTests)
    add_dependencies(ui_mainwindow_MainControllerTests ui_mainwindow_stub_editor)
endif()
