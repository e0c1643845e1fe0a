# The binding is tested against the stand-in Trindle.dll of the program folder
# and against two probes: one that records its calls, one without Stop.
add_dependencies(platform_TrindleLibraryTests Trindle)
foreach(probe IN ITEMS TrindleProbe TrindleStartOnly)
    add_library(${probe} SHARED ${CMAKE_CURRENT_LIST_DIR}/trindle/TrindleProbe.cpp)
    target_compile_options(${probe} PRIVATE ${MEKTO_WARNINGS})
    set_target_properties(${probe} PROPERTIES PREFIX "")
    add_dependencies(platform_TrindleLibraryTests ${probe})
endforeach()
target_compile_definitions(TrindleStartOnly PRIVATE TRINDLE_PROBE_WITHOUT_STOP)
