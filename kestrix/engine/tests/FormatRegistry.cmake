# The format registry tests load 7za.dll from the program folder.
add_dependencies(kestrix_engine_FormatRegistryTests sevenzip_library)
