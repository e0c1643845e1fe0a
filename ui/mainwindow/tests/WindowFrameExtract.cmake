# The frame's extract commands and command states: the archives are made by
# the host with Debian's zip, 7z and gzip, Python's zipfile and genisoimage; what
# the commands write is compared with what unzip writes on the host. The
# program stand-ins are copies of the stub program.
set(ui_frame_extract_archive_dir ${CMAKE_BINARY_DIR}/test-data/ui-frame-extract)
add_test(NAME ui_mainwindow_FrameExtract.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_frame_extract_archives.py ${ui_frame_extract_archive_dir})
set_tests_properties(ui_mainwindow_FrameExtract.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_frame_extract_archives)
foreach(stem FrameExtractTests FrameStatesTests)
    if(TARGET ui_mainwindow_${stem})
        target_sources(ui_mainwindow_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
        target_include_directories(ui_mainwindow_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
        add_dependencies(ui_mainwindow_${stem} ui_mainwindow_stub_editor plugin_formats_Zip plugin_formats_7z plugin_formats_GZip
            plugin_formats_CDImage plugin_coders_Deflate plugin_coders_LZMA plugin_coders_Coder7z
            plugin_coders_ZipMethods recording_VySTS kestrix_program)
    endif()
endforeach()
# The cases drive the frame, its focus and its dialogs.
set(ui_mainwindow_frame_extract_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_mainwindow_frame_extract_properties.cmake)
file(WRITE ${ui_mainwindow_frame_extract_properties} "
foreach(test IN LISTS ui_mainwindow_FrameExtractTests_TESTS ui_mainwindow_FrameStatesTests_TESTS)
    set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED ui_frame_extract_archives)
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_mainwindow_frame_extract_properties})
