# The list rows, providers and view handler read the program's strings.
foreach(program ActivityLogProvidersTests ListRowsTests ListProvidersTests ViewHandlerTests)
    if(TARGET ui_controllers_${program})
        target_link_libraries(ui_controllers_${program} PRIVATE resources)
    endif()
endforeach()

# Rows over entry lists the engine reads from archives the host makes with
# Python's zipfile, zip and 7z.
set(ui_list_row_archives ${CMAKE_BINARY_DIR}/test-data/ui-list-rows)
mekto_windows_path(ui_list_row_archives_w ${ui_list_row_archives})
add_test(NAME ui_controllers_ListRows.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_list_rows.py ${ui_list_row_archives})
set_tests_properties(ui_controllers_ListRows.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_list_row_archives)
foreach(program ListRowsTests ViewHandlerTests)
    if(TARGET ui_controllers_${program})
        target_sources(ui_controllers_${program} PRIVATE
            ${CMAKE_SOURCE_DIR}/engine/tests/support/EngineTestSupport.cpp)
        target_include_directories(ui_controllers_${program} PRIVATE ${CMAKE_SOURCE_DIR}/engine/tests)
        # The mediator these tests make reaches the dialogs, and they the toolkit.
        target_link_libraries(ui_controllers_${program} PRIVATE ui_dialogs ui_toolkit)
        add_dependencies(ui_controllers_${program} plugin_formats_Zip plugin_formats_Tar plugin_formats_7z
            plugin_coders_Deflate plugin_coders_BZ2 plugin_coders_LZMA)
    endif()
endforeach()
if(TARGET ui_controllers_ListRowsTests)
    add_test(NAME ui_controllers_ListRows.FromArchivesTheHostMade
        COMMAND ui_controllers_ListRowsTests "--gtest_filter=ListRowsFromArchives.*")
    set_tests_properties(ui_controllers_ListRows.FromArchivesTheHostMade PROPERTIES
        LABELS ui ENVIRONMENT "MEKTO_LIST_ROW_ARCHIVES=${ui_list_row_archives_w}"
        FIXTURES_REQUIRED ui_list_row_archives)
endif()
if(TARGET ui_controllers_ViewHandlerTests)
    add_test(NAME ui_controllers_ViewHandler.ArchiveTheHostMade
        COMMAND ui_controllers_ViewHandlerTests "--gtest_filter=ViewHandlerTest.TreeListAndViews*")
    set_tests_properties(ui_controllers_ViewHandler.ArchiveTheHostMade PROPERTIES
        LABELS ui RUN_SERIAL TRUE ENVIRONMENT "MEKTO_LIST_ROW_ARCHIVES=${ui_list_row_archives_w}"
        FIXTURES_REQUIRED ui_list_row_archives)
    # Once more under a Korean interface language, for the column headings.
    mekto_add_korean_cases(ui_controllers_ViewHandlerTests FILTER ViewHandlerTest.TreeListAndViews*
        ENVIRONMENT "MEKTO_LIST_ROW_ARCHIVES=${ui_list_row_archives_w}"
        PROPERTIES FIXTURES_REQUIRED ui_list_row_archives)
endif()

# Their windows are photographed: nothing else may show a window meanwhile.
set(ui_list_shot_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_controllers_list_shot_properties.cmake)
file(WRITE ${ui_list_shot_properties} "
foreach(program ListProvidersTests ViewHandlerTests)
    foreach(test IN LISTS ui_controllers_\${program}_TESTS)
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
    endforeach()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_list_shot_properties})
