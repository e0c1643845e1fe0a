# The KOB tests write and read archives with Kestrix's own KOB writer (from
# its tests) and reader, so each side reads what the other writes.
target_sources(plugin_formats_Kob_KobArchivesTests PRIVATE
    ${CMAKE_SOURCE_DIR}/kestrix/engine/tests/support/KobWriter.cpp
    ${CMAKE_SOURCE_DIR}/kestrix/engine/tests/support/EngineTestSupport.cpp)
target_link_libraries(plugin_formats_Kob_KobArchivesTests PRIVATE kestrix_engine crypto zlib bzip2 lzma_sdk)

# Archives written and extracted through the engine with the real coders.
target_sources(plugin_formats_Kob_KobEngineTests PRIVATE
    ${CMAKE_SOURCE_DIR}/engine/tests/support/EngineTestSupport.cpp
    ${CMAKE_SOURCE_DIR}/kestrix/engine/tests/support/EngineTestSupport.cpp
    ${CMAKE_SOURCE_DIR}/kestrix/engine/tests/support/TestFrontEnd.cpp)
target_include_directories(plugin_formats_Kob_KobEngineTests PRIVATE ${CMAKE_SOURCE_DIR}/engine/tests)
target_link_libraries(plugin_formats_Kob_KobEngineTests PRIVATE engine kestrix_engine crypto zlib bzip2 lzma_sdk)
add_dependencies(plugin_formats_Kob_KobEngineTests plugin_coders_Deflate plugin_coders_BZ2 plugin_coders_LZMA
    plugin_coders_Kerv sevenzip_library tembra32)
