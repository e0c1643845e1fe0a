# The new-archive dialog runs over the program's ZIP and TAR plug-ins and a
# KOB described to the command layer's configurable test format. Its
# screenshots picture the whole screen, and its 144-DPI run changes the
# prefix's desktop DPI while its child starts.
if(TARGET ui_dialogs_NewArchiveDlgTests)
    target_sources(ui_dialogs_NewArchiveDlgTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_dialogs_NewArchiveDlgTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    add_dependencies(ui_dialogs_NewArchiveDlgTests commands_ConfigurableFormat plugin_formats_Zip plugin_formats_Tar)
endif()
set(ui_new_archive_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_new_archive_properties.cmake)
file(WRITE ${ui_new_archive_properties} "
foreach(test IN LISTS ui_dialogs_NewArchiveDlgTests_TESTS)
    if(test MATCHES \"^NewArchiveDlgDpi\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK wine_prefix_registry)
    elseif(test MATCHES \"Screenshot\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_new_archive_properties})
