# The program that writes the open archive anew through its properties and
# writes a new ZIP of Korean names: over the edit tests' archives, with the
# format plug-ins of the program folder.
if(TARGET ui_mainwindow_ArchiveRewriteTests)
    target_sources(ui_mainwindow_ArchiveRewriteTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_ArchiveRewriteTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    add_dependencies(ui_mainwindow_ArchiveRewriteTests plugin_formats_Zip plugin_formats_Tar plugin_formats_7z
        plugin_formats_GZip plugin_formats_BZip plugin_formats_ETC plugin_coders_Deflate plugin_coders_BZ2
        plugin_coders_LZMA plugin_coders_Coder7z plugin_coders_ZipMethods sevenzip_library)
endif()
