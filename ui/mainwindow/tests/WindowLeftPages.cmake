# The filter and search pages' test program: the archives it opens are made by
# the host with Python's zipfile and tarfile and Debian's zip.
set(ui_left_pages_archive_dir ${CMAKE_BINARY_DIR}/test-data/ui-left-pages)
add_test(NAME ui_mainwindow_LeftPages.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_left_pages_archives.py ${ui_left_pages_archive_dir})
set_tests_properties(ui_mainwindow_LeftPages.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_left_pages_archives)
if(TARGET ui_mainwindow_LeftPagesTests)
    target_sources(ui_mainwindow_LeftPagesTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_LeftPagesTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    add_dependencies(ui_mainwindow_LeftPagesTests plugin_formats_Zip plugin_formats_Tar plugin_coders_Deflate
        plugin_coders_ZipMethods ui_mainwindow_stub_editor)
endif()
# The hidden web search's case hands addresses to the shell, whose http
# handler it registers for the time of the case.
set(ui_mainwindow_left_pages_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_mainwindow_left_pages_properties.cmake)
file(WRITE ${ui_mainwindow_left_pages_properties} "
foreach(test IN LISTS ui_mainwindow_LeftPagesTests_TESTS)
    if(test MATCHES \"WebPage\")
        set_tests_properties(\${test} PROPERTIES RESOURCE_LOCK wine_prefix_registry)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_mainwindow_left_pages_properties})
