# The property dialogs over a ZIP the host makes with Debian's 7z in two
# runs: an AES-256 entry, then plain and empty ones beside their folder.
set(ui_property_zip_dir ${CMAKE_BINARY_DIR}/test-data/ui-property-zip)
mekto_windows_path(ui_property_zip_w ${ui_property_zip_dir}/mixed.zip)
add_test(NAME ui_dialogs_PropertiesOfAZip.HostMakesZip
    COMMAND sh -c "rm -rf \"$0\" && mkdir -p \"$0/box\" && cd \"$0\" && echo secret text > box/secret.txt && echo plain text > box/plain.txt && : > box/empty.txt && 7z a -tzip -pSECRET -mem=AES256 mixed.zip box/secret.txt >/dev/null && 7z a -tzip mixed.zip box box/plain.txt box/empty.txt -x!box/secret.txt >/dev/null"
        ${ui_property_zip_dir})
set_tests_properties(ui_dialogs_PropertiesOfAZip.HostMakesZip PROPERTIES
    LABELS ui FIXTURES_SETUP ui_property_zip)
if(TARGET ui_dialogs_PropertyDialogsTests)
    add_dependencies(ui_dialogs_PropertyDialogsTests plugin_formats_Zip plugin_coders_Deflate)
    add_test(NAME ui_dialogs_PropertiesOfAZip.FromTheZipTheHostMade
        COMMAND ui_dialogs_PropertyDialogsTests "--gtest_filter=PropertiesOfAZip.*")
    set_tests_properties(ui_dialogs_PropertiesOfAZip.FromTheZipTheHostMade PROPERTIES
        LABELS ui ENVIRONMENT "MEKTO_PROPERTY_ZIP=${ui_property_zip_w}" FIXTURES_REQUIRED ui_property_zip)
endif()

# The about box's test program carries a version resource of its own, and
# the about box at 144 DPI changes the prefix's desktop DPI while its child
# starts.
if(TARGET ui_dialogs_AboutDlgTests)
    target_sources(ui_dialogs_AboutDlgTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/AboutVersion.rc)
    add_dependencies(ui_dialogs_AboutDlgTests product_data)
endif()
set(ui_dialogs_dpi_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_dialogs_dpi_properties.cmake)
file(WRITE ${ui_dialogs_dpi_properties} "
foreach(test IN LISTS ui_dialogs_AboutDlgTests_TESTS)
    if(test MATCHES \"^AboutDlgDpi\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK wine_prefix_registry)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_dialogs_dpi_properties})
