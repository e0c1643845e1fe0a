# The ribbon's cases open menus and take pictures of the whole screen, so
# they run alone; the DPI cases change the prefix's desktop DPI while their
# children start.
set(ui_mainwindow_ribbon_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_mainwindow_ribbon_properties.cmake)
file(WRITE ${ui_mainwindow_ribbon_properties} "
foreach(test IN LISTS ui_mainwindow_MainRibbonTests_TESTS)
    set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
    if(test MATCHES \"Dpi\")
        set_tests_properties(\${test} PROPERTIES RESOURCE_LOCK wine_prefix_registry)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_mainwindow_ribbon_properties})
