# The shell-command mode's program: requests written as the shell extension
# writes them (the vorlick library), archives the host makes with Debian's
# zip, 7z and tar and Python's zipfile and gzip, and the trees Debian's tools
# extract from them to compare with.
set(ui_context_archive_dir ${CMAKE_BINARY_DIR}/test-data/ui-context)
add_test(NAME ui_mainwindow_Context.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_context_archives.py ${ui_context_archive_dir})
set_tests_properties(ui_mainwindow_Context.HostMakesArchives PROPERTIES LABELS ui FIXTURES_SETUP ui_context_archives)
if(TARGET ui_mainwindow_ContextModeTests)
    target_sources(ui_mainwindow_ContextModeTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_ContextModeTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    target_link_libraries(ui_mainwindow_ContextModeTests PRIVATE vorlick)
    add_dependencies(ui_mainwindow_ContextModeTests plugin_formats_Zip plugin_formats_Tar plugin_formats_7z
        plugin_formats_GZip plugin_formats_BZip plugin_formats_ETC plugin_coders_Deflate plugin_coders_BZ2
        plugin_coders_LZMA plugin_coders_Coder7z plugin_coders_ZipMethods)
    # The end-to-end runs start the real Mekto.exe through the real shell
    # extension beside it.
    add_dependencies(ui_mainwindow_ContextModeTests mekto_program vorlick_library)
endif()
