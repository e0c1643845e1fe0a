# Archives converted and repaired through the work space with the real ZIP
# plug-in (and the solid and external test format plug-ins as sources): the
# host makes the sources with Debian's zip and 7z, one Wine program converts
# and repairs them, and the host checks the results with unzip, 7z, zip and
# zipfile.
set(convert_jobs_dir ${CMAKE_BINARY_DIR}/convert-jobs)

add_test(NAME engine_convert_jobs_make_sources
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/convertjobs/make_sources.py ${convert_jobs_dir})
set_tests_properties(engine_convert_jobs_make_sources PROPERTIES LABELS engine FIXTURES_SETUP convert_jobs_sources)

add_executable(engine_ArchiveConverter ${CMAKE_CURRENT_SOURCE_DIR}/tests/convertjobs/ArchiveConverter.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/EngineTestSupport.cpp)
target_link_libraries(engine_ArchiveConverter PRIVATE engine GTest::gmock mekto_test_main)
mekto_add_test_helper(engine_ArchiveConverter)
target_include_directories(engine_ArchiveConverter PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
add_dependencies(engine_ArchiveConverter plugin_formats_Zip plugin_formats_Kob plugin_formats_7z plugin_coders_Deflate plugin_coders_BZ2 plugin_coders_LZMA
    engine_SolidTestFormat engine_ExternalTestFormat)
# The split conversions run one source per entry, beside the rest.
add_test(NAME engine_convert_jobs_run COMMAND engine_ArchiveConverter --gtest_filter=-Sources/SplitVolumes.*)
set_tests_properties(engine_convert_jobs_run PROPERTIES LABELS engine TIMEOUT 300
    FIXTURES_REQUIRED convert_jobs_sources FIXTURES_SETUP convert_jobs_written)
foreach(source RANGE 5)
    add_test(NAME engine_convert_jobs_split_${source}
        COMMAND engine_ArchiveConverter --gtest_filter=Sources/SplitVolumes.AreNeverLargerThanAsked/${source})
    set_tests_properties(engine_convert_jobs_split_${source} PROPERTIES LABELS engine TIMEOUT 300
        FIXTURES_REQUIRED convert_jobs_sources)
endforeach()
add_test(NAME engine_convert_jobs_check
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/convertjobs/check_results.py ${convert_jobs_dir})
set_tests_properties(engine_convert_jobs_check PROPERTIES LABELS engine FIXTURES_REQUIRED convert_jobs_written)
