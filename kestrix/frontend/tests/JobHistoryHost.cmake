# Kestrix's item rows cross-checked with Python's own sqlite3: the host makes
# the database from the installer's schema, the Wine test records one archive
# with its items, and the host reads the rows back.
set(kestrix_job_history_dir ${CMAKE_BINARY_DIR}/test-data/kestrix-job-history)
mekto_windows_path(kestrix_job_history_dir_w ${kestrix_job_history_dir})

add_test(NAME kestrix_JobHistoryHost.Make
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/job_history_host.py make ${kestrix_job_history_dir})
add_test(NAME kestrix_JobHistoryHost.Record
    COMMAND kestrix_frontend_JobHistoryTests "--gtest_filter=JobHistoryHost.*")
add_test(NAME kestrix_JobHistoryHost.Check
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/job_history_host.py check ${kestrix_job_history_dir})
set_tests_properties(kestrix_JobHistoryHost.Make PROPERTIES
    LABELS kestrix FIXTURES_SETUP kestrix_job_history_db)
set_tests_properties(kestrix_JobHistoryHost.Record PROPERTIES
    LABELS kestrix FIXTURES_REQUIRED kestrix_job_history_db FIXTURES_SETUP kestrix_job_history_rows
    ENVIRONMENT "MEKTO_JOB_HISTORY_DIR=${kestrix_job_history_dir_w}")
set_tests_properties(kestrix_JobHistoryHost.Check PROPERTIES
    LABELS kestrix FIXTURES_REQUIRED "kestrix_job_history_db;kestrix_job_history_rows")
