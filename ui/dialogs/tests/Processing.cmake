# The task window's tests: the history database comes from the installer's
# schema (commands/tests), the compress result's volumes from Debian's zip,
# which splits a payload into data.z01, data.z02 and data.zip (checked to be
# exactly three); a copy of the last stands for a self-extractor beside them.
if(TARGET ui_dialogs_ProcessingDlgTests)
    target_include_directories(ui_dialogs_ProcessingDlgTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    target_link_libraries(ui_dialogs_ProcessingDlgTests PRIVATE sqlite3)
    add_dependencies(ui_dialogs_ProcessingDlgTests recording_VyAd)

    set(ui_processing_dir ${CMAKE_BINARY_DIR}/test-data/ui-processing)
    mekto_windows_path(ui_processing_w ${ui_processing_dir})
    add_test(NAME ui_dialogs_ProcessingDlgChecks.HostSplitsAZip
        COMMAND sh -c "rm -rf \"$0\" && mkdir -p \"$0\" && cd \"$0\" && head -c 150000 /dev/urandom | base64 > payload.txt && zip -q -s 64k data.zip payload.txt && test -f data.z01 -a -f data.z02 -a ! -f data.z03 && cp data.zip data.exe"
            ${ui_processing_dir})
    set_tests_properties(ui_dialogs_ProcessingDlgChecks.HostSplitsAZip PROPERTIES
        LABELS ui FIXTURES_SETUP ui_processing_volumes)
    add_test(NAME ui_dialogs_ProcessingDlgChecks.CompressResultOverTheSplitZip
        COMMAND ui_dialogs_ProcessingDlgTests "--gtest_filter=ProcessingTest.CompressResult*")
    set_tests_properties(ui_dialogs_ProcessingDlgChecks.CompressResultOverTheSplitZip PROPERTIES
        LABELS ui RUN_SERIAL TRUE ENVIRONMENT "MEKTO_PROCESSING_VOLUMES=${ui_processing_w}"
        FIXTURES_REQUIRED ui_processing_volumes)
endif()

# The pictures are of the whole screen; the run at 144 DPI changes the
# prefix's desktop DPI while its child starts.
set(ui_processing_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_processing_properties.cmake)
file(WRITE ${ui_processing_properties} "
foreach(test IN LISTS ui_dialogs_ProcessingDlgTests_TESTS)
    if(test MATCHES \"Screenshot\\\\.\" OR test MATCHES \"CompressResult\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(test MATCHES \"^ProcessingDpi\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK wine_prefix_registry)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_processing_properties})
