# The toolkit's test programs carry the test dialogs, a version resource and
# the test icons, and link the program's strings and images.
foreach(program BaseDialogTests ImitateModalDialogTests DrawingHelpersTests EditControlsTests)
    if(TARGET ui_toolkit_${program})
        target_sources(ui_toolkit_${program} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/ToolkitTests.rc)
        set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/tests/ToolkitTests.rc APPEND PROPERTY OBJECT_DEPENDS
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/ToolkitTestIds.h ${CMAKE_SOURCE_DIR}/resources/Icon32Quarters.ico)
        target_link_libraries(ui_toolkit_${program} PRIVATE resources)
    endif()
endforeach()

# The DPI tests set the desktop DPI of the build's shared Wine prefix while
# their child process starts: nothing else may start meanwhile, and no other
# test may change the prefix's values at the same time.
set(ui_toolkit_dpi_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_toolkit_dpi_properties.cmake)
file(WRITE ${ui_toolkit_dpi_properties} "
foreach(test IN LISTS ui_toolkit_BaseDialogTests_TESTS)
    if(test MATCHES \"^BaseDialogDpi\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK wine_prefix_registry)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_toolkit_dpi_properties})
