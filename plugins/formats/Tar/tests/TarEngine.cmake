# TAR, gzip and bzip2 through the engine's work space: the host makes archives
# with Debian's tar, gzip, bzip2 and Python's tarfile (and what `tar -x` makes
# of them), one Wine program reads them and writes new ones (one ctest entry,
# as the cases share a folder), and the host checks what it wrote.
set(tar_engine_fixtures ${CMAKE_BINARY_DIR}/tar-engine-fixtures)
set(tar_engine_written ${CMAKE_BINARY_DIR}/tar-engine-written)

add_test(NAME plugins_tar_engine_make_fixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/engine/make_fixtures.py ${tar_engine_fixtures})
set_tests_properties(plugins_tar_engine_make_fixtures PROPERTIES LABELS plugins FIXTURES_SETUP tar_engine_fixtures)

add_executable(plugin_formats_Tar_EngineRun ${CMAKE_CURRENT_SOURCE_DIR}/tests/engine/StreamEngineRun.cpp
    ${CMAKE_SOURCE_DIR}/engine/tests/support/EngineTestSupport.cpp)
target_link_libraries(plugin_formats_Tar_EngineRun PRIVATE engine GTest::gtest_main)
target_include_directories(plugin_formats_Tar_EngineRun PRIVATE ${CMAKE_SOURCE_DIR}/engine/tests)
mekto_add_test_helper(plugin_formats_Tar_EngineRun)
add_dependencies(plugin_formats_Tar_EngineRun plugin_formats_Tar plugin_formats_GZip plugin_formats_BZip
    plugin_coders_Deflate plugin_coders_BZ2)
add_test(NAME plugins_tar_engine COMMAND plugin_formats_Tar_EngineRun)
set_tests_properties(plugins_tar_engine PROPERTIES LABELS plugins TIMEOUT 600
    FIXTURES_REQUIRED tar_engine_fixtures FIXTURES_SETUP tar_engine_written)
add_test(NAME plugins_tar_engine_check_written
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/engine/check_written.py ${tar_engine_written})
set_tests_properties(plugins_tar_engine_check_written PROPERTIES LABELS plugins FIXTURES_REQUIRED tar_engine_written)
