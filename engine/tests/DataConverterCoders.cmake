# The data converter tests load the coder libraries from the program's
# Coders folder, so those are built first.
if(TARGET engine_DataConverterTests)
    add_dependencies(engine_DataConverterTests
        plugin_coders_Deflate plugin_coders_BZ2 plugin_coders_LZMA plugin_coders_Kerv)
endif()
if(TARGET engine_DataConverterSolidTests)
    add_dependencies(engine_DataConverterSolidTests
        plugin_coders_Deflate plugin_coders_BZ2 plugin_coders_LZMA plugin_coders_Kerv)
endif()
