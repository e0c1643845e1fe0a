# The dialog tests read the usage events through the recording copy of the
# statistics library, and the about sheet lists the libraries of the program
# folder.
add_dependencies(kestrix_frontend_PromptDialogTests recording_VySTS)
add_dependencies(kestrix_frontend_AboutSheetTests sevenzip_library VyAd VySTS VyUpdate)
target_sources(kestrix_frontend_AboutSheetTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/TestVersion.rc)
