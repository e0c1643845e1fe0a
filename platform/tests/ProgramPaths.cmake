# The folder-token strings live in the program's string table; the test
# program carries its own copy.
target_sources(platform_ProgramPathsTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FolderTokens.rc)
