# The scan-list file the antivirus test leaves in test-data/antivirus, checked
# byte by byte by Python on the host, which then removes it.
if(TARGET app_AntivirusHandOverTests)
    add_test(NAME app_ScanListFile.Written
        COMMAND app_AntivirusHandOverTests "--gtest_filter=AntivirusScanList.CurrentScannersGetAListFile")
    set_tests_properties(app_ScanListFile.Written PROPERTIES LABELS app FIXTURES_SETUP app_scan_list
        RESOURCE_LOCK app_scan_list_folder)
    add_test(NAME app_ScanListFile.BytesCheckedByPython
        COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_scan_list.py ${CMAKE_BINARY_DIR}/test-data/antivirus)
    set_tests_properties(app_ScanListFile.BytesCheckedByPython PROPERTIES LABELS app FIXTURES_REQUIRED app_scan_list
        RESOURCE_LOCK app_scan_list_folder)
endif()
# The scanner program the test registers for ".aye" files: a recording
# program that writes its command line to the service record.
app_add_recording_program(app_recording_scanner ObScanRecorder ${CMAKE_BINARY_DIR}/test-data/antivirus-scanner)
if(TARGET app_AntivirusHandOverTests)
    add_dependencies(app_AntivirusHandOverTests app_recording_scanner)
endif()
