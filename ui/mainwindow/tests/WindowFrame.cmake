# The main frame's test program: the archives it opens are made by the host
# (a ZIP of 4.5 GiB of zeros with Python's zipfile, kept between runs; a
# damaged ZIP from Debian's zip; an ISO image from genisoimage), the
# plug-ins come from the program folder as Mekto.exe loads them, and the
# banner and statistics libraries are the recording copies.
set(ui_main_frame_archive_dir ${CMAKE_BINARY_DIR}/test-data/ui-main-frame)
add_test(NAME ui_mainwindow_MainFrame.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_main_frame_archives.py ${ui_main_frame_archive_dir})
set_tests_properties(ui_mainwindow_MainFrame.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_main_frame_archives)
if(TARGET ui_mainwindow_MainFrameTests)
    target_sources(ui_mainwindow_MainFrameTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_MainFrameTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    # The plug-in targets are made after this folder: named, not looked up.
    add_dependencies(ui_mainwindow_MainFrameTests plugin_formats_Zip plugin_formats_CDImage plugin_coders_Deflate
        plugin_coders_ZipMethods sevenzip_library recording_VyAd recording_VySTS)
endif()
# Its cases drive the frame and the desktop's cursor and keyboard state; the
# DPI cases change the prefix's desktop DPI while their children start.
set(ui_mainwindow_frame_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_mainwindow_frame_properties.cmake)
file(WRITE ${ui_mainwindow_frame_properties} "
foreach(test IN LISTS ui_mainwindow_MainFrameTests_TESTS)
    set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE
        FIXTURES_REQUIRED \"ui_main_frame_archives;ui_main_window_archives\")
    if(test MATCHES \"Dpi\")
        set_tests_properties(\${test} PROPERTIES RESOURCE_LOCK wine_prefix_registry)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_mainwindow_frame_properties})
