# The double-click menu is driven by keys posted to it: a window that another
# test activates meanwhile ends the menu, so these tests run alone.
set(app_double_click_menu_properties ${CMAKE_CURRENT_BINARY_DIR}/app_double_click_menu_properties.cmake)
file(WRITE ${app_double_click_menu_properties} "
foreach(test IN LISTS app_HandOverTests_TESTS app_StartHostTests_TESTS)
    if(test MATCHES \"DoubleClickMenu\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${app_double_click_menu_properties})
