# The extract-to chooser's Language list over archives the host makes with
# Debian's zip and over a KOB archive written by the project's KOB writer
# (Kestrix's, from its tests); its format detection loads the program's Zip
# and KOB plug-ins.
set(ui_extract_to_dir ${CMAKE_BINARY_DIR}/test-data/ui-extract-to)
mekto_windows_path(ui_extract_to_w ${ui_extract_to_dir})
add_test(NAME ui_dialogs_ExtractToDlgChecks.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-extract-to-archives.py ${ui_extract_to_dir})
set_tests_properties(ui_dialogs_ExtractToDlgChecks.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_extract_to_archives)
if(TARGET ui_dialogs_ExtractToDlgTests)
    target_sources(ui_dialogs_ExtractToDlgTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp
        ${CMAKE_SOURCE_DIR}/kestrix/engine/tests/support/KobWriter.cpp
        ${CMAKE_SOURCE_DIR}/kestrix/engine/tests/support/EngineTestSupport.cpp)
    target_include_directories(ui_dialogs_ExtractToDlgTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    target_link_libraries(ui_dialogs_ExtractToDlgTests PRIVATE kestrix_engine crypto zlib bzip2 lzma_sdk)
    add_dependencies(ui_dialogs_ExtractToDlgTests commands_ConfigurableFormat plugin_formats_Zip plugin_formats_Kob)
    add_test(NAME ui_dialogs_ExtractToDlgChecks.LanguageList
        COMMAND ui_dialogs_ExtractToDlgTests "--gtest_filter=ExtractToDlgTest.TheLanguageListFollowsTheArchivesFormat")
    set_tests_properties(ui_dialogs_ExtractToDlgChecks.LanguageList PROPERTIES
        LABELS ui RUN_SERIAL TRUE ENVIRONMENT "MEKTO_EXTRACT_TO_ARCHIVES=${ui_extract_to_w}"
        FIXTURES_REQUIRED ui_extract_to_archives)
endif()

# The chooser is a top-level window that takes the activation: its tests run
# alone, and the 144-DPI pictures change the prefix's desktop DPI while their
# child starts (in the Korean run too).
set(ui_extract_to_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_extract_to_properties.cmake)
file(WRITE ${ui_extract_to_properties} "
foreach(test IN LISTS ui_dialogs_ExtractToDlgTests_TESTS)
    set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
    if(test MATCHES \"At144Dpi\")
        set_tests_properties(\${test} PROPERTIES RESOURCE_LOCK wine_prefix_registry)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_extract_to_properties})
