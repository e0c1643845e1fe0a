# The shell-command mode's compression, mail and add words: the program's
# plug-ins with KOB, the command layer's configurable test format for the
# format limits, and the recording stand-in of the system's mail library.
if(TARGET ui_mainwindow_ContextCompressTests)
    target_sources(ui_mainwindow_ContextCompressTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_ContextCompressTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    target_link_libraries(ui_mainwindow_ContextCompressTests PRIVATE vorlick)
    add_dependencies(ui_mainwindow_ContextCompressTests commands_ConfigurableFormat app_recording_mapi_wide
        plugin_formats_Zip plugin_formats_Tar plugin_formats_7z plugin_formats_GZip plugin_formats_BZip
        plugin_formats_ETC plugin_formats_Kob plugin_coders_Deflate plugin_coders_BZ2 plugin_coders_LZMA
        plugin_coders_Coder7z plugin_coders_ZipMethods)
endif()
# The end-to-end runs start the real Mekto.exe through the real shell
# extension beside it, with the self-extractor's stub in the program folder.
if(TARGET ui_mainwindow_ContextCompressTests)
    add_dependencies(ui_mainwindow_ContextCompressTests mekto_program vorlick_library sfx_program)
endif()
