# The start-up maintenance tests drive the association prompts as the dialog
# tests do (their settings, launcher and screenshots), record usage events
# with the statistics stand-in and carry a product version of their own.
if(TARGET app_StartupMaintenanceTests)
    target_sources(app_StartupMaintenanceTests PRIVATE
        ${CMAKE_SOURCE_DIR}/ui/dialogs/tests/support/DialogTestSupport.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ProductVersion.rc)
    target_include_directories(app_StartupMaintenanceTests PRIVATE ${CMAKE_SOURCE_DIR}/ui/dialogs/tests)
    target_link_libraries(app_StartupMaintenanceTests PRIVATE resources)
    add_dependencies(app_StartupMaintenanceTests recording_VySTS)
    # The prompts' pictures once more under a Korean interface language.
    mekto_add_korean_cases(app_StartupMaintenanceTests FILTER *Screenshot*)
endif()
