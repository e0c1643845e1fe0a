# The shell-command mode's test, repair, mount and self-extractor words: the
# archives the host makes with Debian's zip, tar and bzip2 and Python's
# zipfile, beside those of the extraction words' host.
set(ui_tools_archive_dir ${CMAKE_BINARY_DIR}/test-data/ui-tools)
add_test(NAME ui_mainwindow_ContextTools.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_tools_archives.py ${ui_tools_archive_dir})
set_tests_properties(ui_mainwindow_ContextTools.HostMakesArchives PROPERTIES LABELS ui FIXTURES_SETUP ui_tools_archives)
if(TARGET ui_mainwindow_ContextToolsTests)
    target_sources(ui_mainwindow_ContextToolsTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_ContextToolsTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    target_link_libraries(ui_mainwindow_ContextToolsTests PRIVATE vorlick)
    add_dependencies(ui_mainwindow_ContextToolsTests sfx_program plugin_formats_Zip plugin_formats_Tar plugin_formats_7z
        plugin_formats_GZip plugin_formats_BZip plugin_formats_ETC plugin_formats_Kob plugin_coders_Deflate plugin_coders_BZ2
        plugin_coders_LZMA plugin_coders_Coder7z plugin_coders_ZipMethods)
endif()
