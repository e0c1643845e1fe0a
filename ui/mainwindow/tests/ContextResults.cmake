# The real Mekto.exe's results in the shell-command mode: requests written by
# the vorlick library, archives made by Python's zipfile when the test runs,
# and the history database read straight through SQLite.
if(TARGET ui_mainwindow_ContextResultsTests)
    target_include_directories(ui_mainwindow_ContextResultsTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    target_link_libraries(ui_mainwindow_ContextResultsTests PRIVATE vorlick sqlite3)
    # The runs start Mekto.exe of the test program folder.
    add_dependencies(ui_mainwindow_ContextResultsTests mekto_program ui_test_program_folder)
endif()
# What the user is told at each ending is in the user's language: each ending
# runs in Korean too, pictured or not.
set(ui_mainwindow_korean_cases_ContextResultsTests "ContextEnding.*:ContextResults.SkippedDuplicates*")
