# The history writer cross-checked with Python's own sqlite3: the host makes the
# database and the archives, the Wine test records them, and the host reads
# every column back and recomputes the sizes, dates and key checksums.
set(commands_history_host_dir ${CMAKE_BINARY_DIR}/test-data/history-host)
mekto_windows_path(commands_history_host_dir_w ${commands_history_host_dir})

add_test(NAME commands_HistoryHost.Make
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/history_host.py make ${commands_history_host_dir})
add_test(NAME commands_HistoryHost.Record
    COMMAND commands_HistoryWriterTests "--gtest_filter=HistoryHost.*")
add_test(NAME commands_HistoryHost.Check
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/history_host.py check ${commands_history_host_dir})
set_tests_properties(commands_HistoryHost.Make PROPERTIES
    LABELS commands FIXTURES_SETUP commands_history_host_db)
set_tests_properties(commands_HistoryHost.Record PROPERTIES
    LABELS commands FIXTURES_REQUIRED commands_history_host_db FIXTURES_SETUP commands_history_host_rows
    ENVIRONMENT "MEKTO_HISTORY_HOST_DIR=${commands_history_host_dir_w}")
set_tests_properties(commands_HistoryHost.Check PROPERTIES
    LABELS commands FIXTURES_REQUIRED "commands_history_host_db;commands_history_host_rows")
