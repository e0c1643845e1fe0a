# The dialog tests read the usage events through the recording copy of the
# statistics library, and the about sheet lists the libraries of the program
# folder.
add_dependencies(kestrix_frontend_PromptDialogTests recording_VySTS)
add_dependencies(kestrix_frontend_AboutSheetTests sevenzip_library VyAd VySTS VyUpdate)
target_sources(kestrix_frontend_AboutSheetTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/TestVersion.rc)

# The about sheet and the application text tests write the program's one
# uninstall record in the machine hive the whole suite shares, so they take
# turns with it.
set(uninstall_record_properties ${CMAKE_CURRENT_BINARY_DIR}/uninstall_record_properties.cmake)
file(WRITE ${uninstall_record_properties} "
foreach(test IN LISTS kestrix_frontend_AboutSheetTests_TESTS)
    set_tests_properties(\${test} PROPERTIES RESOURCE_LOCK uninstall_record)
endforeach()
list(FIND kestrix_frontend_ApplicationTextTests_TESTS ApplicationText.UninstallValuesAndInstallDate found)
if(NOT found EQUAL -1)
    set_tests_properties(ApplicationText.UninstallValuesAndInstallDate PROPERTIES RESOURCE_LOCK uninstall_record)
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${uninstall_record_properties})
