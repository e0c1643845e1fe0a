# The frame's view, help and other commands' test program: the archives it
# opens are made by the host with Python's zipfile and Debian's zip, and the
# usage events go to the recording statistics library.
set(ui_frame_view_archive_dir ${CMAKE_BINARY_DIR}/test-data/ui-frame-view)
add_test(NAME ui_mainwindow_FrameView.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_frame_view_archives.py ${ui_frame_view_archive_dir})
set_tests_properties(ui_mainwindow_FrameView.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_frame_view_archives)
if(TARGET ui_mainwindow_FrameViewTests)
    target_sources(ui_mainwindow_FrameViewTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_FrameViewTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    add_dependencies(ui_mainwindow_FrameViewTests plugin_formats_Zip plugin_coders_Deflate plugin_coders_ZipMethods
        recording_VySTS)
endif()
# Its cases drive the frame, its message boxes and dialogs.
set(ui_mainwindow_frame_view_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_mainwindow_frame_view_properties.cmake)
file(WRITE ${ui_mainwindow_frame_view_properties} "
foreach(test IN LISTS ui_mainwindow_FrameViewTests_TESTS)
    set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED ui_frame_view_archives)
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_mainwindow_frame_view_properties})
