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
    add_test(NAME app_StartupMaintenance.KoreanInterface
        COMMAND app_StartupMaintenanceTests "--gtest_filter=*Screenshot*")
    set_tests_properties(app_StartupMaintenance.KoreanInterface PROPERTIES
        LABELS app
        RUN_SERIAL TRUE
        ENVIRONMENT "LANG=ko_KR.UTF-8;LC_ALL=ko_KR.UTF-8;MEKTO_TEST_INTERFACE_LANGUAGE=ko")
endif()
