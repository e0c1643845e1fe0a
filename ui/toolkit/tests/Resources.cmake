# The toolkit's test programs carry the test dialogs, a version resource and
# the test icons, and link the program's strings and images.
foreach(program BaseDialogTests ImitateModalDialogTests DrawingHelpersTests EditControlsTests
        ImageControlsTests LabelControlsTests SplitterPanelTests GaugeControlsTests PictureExTests ControlGalleryTests
        PngPicturesTests)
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
foreach(test IN LISTS ui_toolkit_ImageControlsTests_TESTS ui_toolkit_ControlGalleryTests_TESTS)
    if(test MATCHES \"Dpi\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK wine_prefix_registry)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_toolkit_dpi_properties})

# The main window's splitter writes its pane sizes to a redirected registry.
if(TARGET ui_toolkit_SplitterPanelTests)
    target_sources(ui_toolkit_SplitterPanelTests PRIVATE ${CMAKE_SOURCE_DIR}/app/tests/support/RedirectedRegistry.cpp)
endif()

# The edits dialog once more under a Korean interface language: Wine takes it
# from the locale variables of the process and writes it to the prefix's
# registry as the process starts, so the run stays clear of other programs.
if(TARGET ui_toolkit_EditControlsTests)
    mekto_add_korean_cases(ui_toolkit_EditControlsTests FILTER EditsScreenshot.*)
endif()

# The toolkit's gallery once more under a Korean interface language, at both DPIs.
if(TARGET ui_toolkit_ControlGalleryTests)
    mekto_add_korean_cases(ui_toolkit_ControlGalleryTests FILTER ControlGalleryDpi.*)
endif()

# The browsing lists: their DPI runs hold the prefix's DPI, their option test
# writes to a redirected registry; the pickers show Mekto's own child template
# and messages.
if(TARGET ui_toolkit_BrowsingListsTests)
    target_sources(ui_toolkit_BrowsingListsTests PRIVATE ${CMAKE_SOURCE_DIR}/app/tests/support/RedirectedRegistry.cpp)
endif()
if(TARGET ui_toolkit_FilePickersTests)
    target_link_libraries(ui_toolkit_FilePickersTests PRIVATE resources)
endif()
set(ui_toolkit_lists_dpi_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_toolkit_lists_dpi_properties.cmake)
file(WRITE ${ui_toolkit_lists_dpi_properties} "
foreach(test IN LISTS ui_toolkit_BrowsingListsTests_TESTS ui_toolkit_FilePickersTests_TESTS)
    if(test MATCHES \"Dpi\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK wine_prefix_registry)
    endif()
    # These press keys and move the cursor of the one shared desktop; the
    # pickers photograph the whole screen, where no other test's window may show.
    if(test MATCHES \"^(MainListPreview|MainListDrops|ExplorerListDrag|FileFolderDialog|FileWriteDialog|FolderDialog)\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_toolkit_lists_dpi_properties})

# The picker's child template once more under a Korean interface language.
if(TARGET ui_toolkit_FilePickersTests)
    mekto_add_korean_cases(ui_toolkit_FilePickersTests FILTER FilePickersDpi.*)
endif()
