# The folder tokens come from the program's string tables.
target_link_libraries(platform_ProgramPathsTests PRIVATE resources)
