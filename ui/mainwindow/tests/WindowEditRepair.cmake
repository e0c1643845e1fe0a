# The programs of the main window's edit, repair, test and self-extractor
# operations: they start the main-window mode as MainControllerTests does,
# over archives the host makes with Debian's zip and 7z and Python's zipfile.
set(ui_edit_archive_dir ${CMAKE_BINARY_DIR}/test-data/ui-edit)
add_test(NAME ui_mainwindow_EditRepair.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_edit_archives.py ${ui_edit_archive_dir})
set_tests_properties(ui_mainwindow_EditRepair.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_edit_archives)
foreach(stem EditEntriesTests RepairTestSfxTests)
    if(TARGET ui_mainwindow_${stem})
        target_sources(ui_mainwindow_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
        target_include_directories(ui_mainwindow_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
        add_dependencies(ui_mainwindow_${stem} plugin_formats_Zip plugin_formats_Tar plugin_formats_7z
            plugin_formats_GZip plugin_formats_BZip plugin_formats_ETC plugin_formats_Kob plugin_coders_Deflate plugin_coders_BZ2
            plugin_coders_LZMA plugin_coders_Coder7z plugin_coders_ZipMethods plugin_coders_Kerv)
    endif()
endforeach()
# The self-extractors are built on the stub of the program folder and run.
if(TARGET ui_mainwindow_RepairTestSfxTests)
    add_dependencies(ui_mainwindow_RepairTestSfxTests sfx_program)
endif()
