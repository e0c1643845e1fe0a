# The MKT tests share the format drive of the KOB tests and check their
# fixtures against Kestrix's own MKT reader.
target_sources(plugin_formats_Mkt_MktArchivesTests PRIVATE
    ${CMAKE_SOURCE_DIR}/plugins/formats/Kob/tests/support/FormatDrive.cpp
    ${CMAKE_SOURCE_DIR}/kestrix/engine/tests/support/EngineTestSupport.cpp)
target_include_directories(plugin_formats_Mkt_MktArchivesTests PRIVATE ${CMAKE_SOURCE_DIR}/plugins/formats/Kob/tests)
target_link_libraries(plugin_formats_Mkt_MktArchivesTests PRIVATE kestrix_engine crypto zlib bzip2 lzma_sdk)

# ScanAndTest through the engine's work space with the real coders.
target_sources(plugin_formats_Mkt_MktArchivesTests PRIVATE ${CMAKE_SOURCE_DIR}/engine/tests/support/EngineTestSupport.cpp)
target_include_directories(plugin_formats_Mkt_MktArchivesTests PRIVATE ${CMAKE_SOURCE_DIR}/engine/tests)
target_link_libraries(plugin_formats_Mkt_MktArchivesTests PRIVATE engine)
add_dependencies(plugin_formats_Mkt_MktArchivesTests plugin_formats_Mkt plugin_coders_Deflate)
