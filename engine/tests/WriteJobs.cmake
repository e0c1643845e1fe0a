# Archives written through the work space with the real ZIP plug-in: the host
# makes the source tree and an archive with Debian's zip, one Wine program
# writes new archives and modified copies, and the host checks them with
# unzip, 7z and zipfile.
set(write_jobs_dir ${CMAKE_BINARY_DIR}/write-jobs)

add_test(NAME engine_write_jobs_make_tree
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/writejobs/make_tree.py ${write_jobs_dir})
set_tests_properties(engine_write_jobs_make_tree PROPERTIES LABELS engine FIXTURES_SETUP write_jobs_tree)

# The solid test format, in testplugins/writejobs/ of the build, never in the
# program's Formats folder.
add_library(engine_SolidPackFormat SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/writejobs/SolidPackFormat.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/readjobs/TestFormatPlugin.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/readjobs/TestFormatNative.cpp)
target_link_libraries(engine_SolidPackFormat PRIVATE common)
target_include_directories(engine_SolidPackFormat PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_compile_options(engine_SolidPackFormat PRIVATE ${MEKTO_WARNINGS})
set_target_properties(engine_SolidPackFormat PROPERTIES
    PREFIX "" OUTPUT_NAME SolidPack SUFFIX .dll
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testplugins/writejobs
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/writejobs-import)

add_executable(engine_ArchiveWriter ${CMAKE_CURRENT_SOURCE_DIR}/tests/writejobs/ArchiveWriter.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/EngineTestSupport.cpp)
target_link_libraries(engine_ArchiveWriter PRIVATE engine GTest::gmock mekto_test_main)
mekto_add_test_helper(engine_ArchiveWriter)
target_include_directories(engine_ArchiveWriter PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
add_dependencies(engine_ArchiveWriter plugin_formats_Zip engine_SolidPackFormat
    plugin_coders_Deflate plugin_coders_BZ2 plugin_coders_LZMA)
# One ctest entry runs every case, so no two runs write the same files at once.
add_test(NAME engine_write_jobs_write COMMAND engine_ArchiveWriter)
set_tests_properties(engine_write_jobs_write PROPERTIES LABELS engine TIMEOUT 600
    FIXTURES_REQUIRED write_jobs_tree FIXTURES_SETUP write_jobs_written)
add_test(NAME engine_write_jobs_check
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/writejobs/check_archives.py ${write_jobs_dir})
set_tests_properties(engine_write_jobs_check PROPERTIES LABELS engine FIXTURES_REQUIRED write_jobs_written)
