# New ZIP archives written through the 7-Zip library (and the ZIP plug-in
# where the library is missing or cannot write the crypt type): one Wine
# program writes them from the tree the write-jobs fixture made, the host
# tests them with unzip, 7z and zipfile.
add_executable(engine_LibraryZipWriter ${CMAKE_CURRENT_SOURCE_DIR}/tests/lib7zip/LibraryZipWriter.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/EngineTestSupport.cpp)
target_link_libraries(engine_LibraryZipWriter PRIVATE engine GTest::gmock mekto_test_main)
mekto_add_test_helper(engine_LibraryZipWriter)
target_include_directories(engine_LibraryZipWriter PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
add_dependencies(engine_LibraryZipWriter plugin_formats_Zip plugin_coders_Deflate sevenzip_library)
# The write-jobs programs share the tree; this one writes into its own folder.
add_test(NAME engine_library_zip_write COMMAND engine_LibraryZipWriter)
set_tests_properties(engine_library_zip_write PROPERTIES LABELS engine TIMEOUT 600
    FIXTURES_REQUIRED write_jobs_tree FIXTURES_SETUP library_zip_written)
add_test(NAME engine_library_zip_check
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/lib7zip/check_library_zips.py ${CMAKE_BINARY_DIR}/write-jobs)
set_tests_properties(engine_library_zip_check PROPERTIES LABELS engine FIXTURES_REQUIRED library_zip_written)
if(TARGET engine_Lib7zipTests)
    add_dependencies(engine_Lib7zipTests sevenzip_library)
endif()
