# Trindle.dll stand-in, built into the program folder beside the programs
# that load it (no "lib" prefix, no import library).
add_library(Trindle SHARED ${CMAKE_CURRENT_LIST_DIR}/trindle/Trindle.cpp)
target_compile_options(Trindle PRIVATE ${MEKTO_WARNINGS})
set_target_properties(Trindle PROPERTIES PREFIX "" OUTPUT_NAME Trindle)
