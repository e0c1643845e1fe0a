# The simple progress window runs a test command of the command layer's tests
# on the real archive worker.
if(TARGET ui_dialogs_SimpleProgressDlgTests)
    target_sources(ui_dialogs_SimpleProgressDlgTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_dialogs_SimpleProgressDlgTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
endif()

# The wait, progress and auto-run windows are photographed on the whole
# screen, and the auto-run prompt at 144 DPI changes the prefix's desktop DPI
# while its child starts.
set(ui_wait_dialogs_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_wait_dialogs_properties.cmake)
file(WRITE ${ui_wait_dialogs_properties} "
foreach(program ModalWaitDlgTests SimpleProgressDlgTests MountProgressDlgTests AutoRunDlgTests OutputDlgTests)
    foreach(test IN LISTS ui_dialogs_\${program}_TESTS)
        if(test MATCHES \"Screenshot\\\\.\")
            set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
        endif()
    endforeach()
endforeach()
foreach(test IN LISTS ui_dialogs_AutoRunDlgTests_TESTS)
    if(test MATCHES \"^AutoRunDlgDpi\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK wine_prefix_registry)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_wait_dialogs_properties})
