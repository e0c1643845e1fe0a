# tembra32.dll stand-in: the maker's archive engine, serving KOB archives
# through the engine's exports with Kestrix's own KOB reader, for the Tembra
# adapter, the extractor pool and the programs run in tests. Built into the
# program folder (no "lib" prefix, no import library).
add_library(tembra32 SHARED ${CMAKE_CURRENT_LIST_DIR}/tembra/Tembra.cpp)
target_compile_options(tembra32 PRIVATE ${MEKTO_WARNINGS})
target_link_libraries(tembra32 PRIVATE kestrix_engine)
set_target_properties(tembra32 PROPERTIES PREFIX "" OUTPUT_NAME tembra32)
