# Test programs whose windows and dialogs come from resource templates get
# the compiled resources in their image.
target_sources(compat_afx_WindowTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/WindowTests.rc)
target_sources(compat_afx_StringTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/WindowTests.rc)
target_sources(compat_afx_DialogTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/DialogTests.rc)
target_sources(compat_afx_DocViewTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/DocViewTests.rc)
