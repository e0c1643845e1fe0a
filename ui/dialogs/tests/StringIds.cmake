# The string ids of the resource headers, read on the host: one number, one name.
add_test(NAME ui_dialogs_StringIds.EveryNameHasANumberOfItsOwn
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_string_ids.py ${CMAKE_SOURCE_DIR}/resources)
set_tests_properties(ui_dialogs_StringIds.EveryNameHasANumberOfItsOwn PROPERTIES LABELS ui)
