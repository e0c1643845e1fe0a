# The frame's archive and file commands: the test program starts the
# main-window mode as Mekto.exe does, over archives the host makes with
# Debian's zip and 7z and Python's zipfile and bz2; the usage and update
# libraries are the recording copies.
set(ui_frame_command_archive_dir ${CMAKE_BINARY_DIR}/test-data/ui-frame-commands)
add_test(NAME ui_mainwindow_FrameCommands.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_frame_command_archives.py ${ui_frame_command_archive_dir}
        ${CMAKE_BINARY_DIR}/test-programs/StubEditor.exe)
set_tests_properties(ui_mainwindow_FrameCommands.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_frame_command_archives)
if(TARGET ui_mainwindow_FrameCommandsTests)
    target_sources(ui_mainwindow_FrameCommandsTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_FrameCommandsTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    # The plug-in targets are made after this folder: named, not looked up.
    add_dependencies(ui_mainwindow_FrameCommandsTests plugin_formats_Zip plugin_formats_Tar plugin_formats_7z
        plugin_formats_GZip plugin_formats_BZip plugin_formats_ETC plugin_formats_Kob plugin_coders_Deflate
        plugin_coders_BZ2 plugin_coders_LZMA plugin_coders_Coder7z plugin_coders_ZipMethods plugin_coders_Kerv
        sevenzip_library recording_VySTS recording_VyUpdate commands_ConfigurableFormat ui_mainwindow_stub_editor)
endif()
# The cases drive the frame, its keyboard focus and its dialogs.
set(ui_mainwindow_frame_command_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_mainwindow_frame_command_properties.cmake)
file(WRITE ${ui_mainwindow_frame_command_properties} "
foreach(test IN LISTS ui_mainwindow_FrameCommandsTests_TESTS)
    set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED ui_frame_command_archives)
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_mainwindow_frame_command_properties})
