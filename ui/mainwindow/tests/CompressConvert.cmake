# The compress, add and convert checks of the main-window controller run the
# real format plug-ins of the program folder, the command layer's
# configurable test format, and Debian's unzip, 7z and tar on what they write.
if(TARGET ui_mainwindow_CompressConvertTests)
    target_sources(ui_mainwindow_CompressConvertTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_CompressConvertTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    add_dependencies(ui_mainwindow_CompressConvertTests commands_ConfigurableFormat plugin_formats_Zip
        plugin_formats_Tar plugin_formats_Kob plugin_formats_GZip plugin_formats_BZip plugin_coders_Deflate
        plugin_coders_BZ2 plugin_coders_LZMA plugin_coders_Kerv plugin_coders_Coder7z)
endif()
