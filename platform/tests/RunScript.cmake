# scripts/run.sh as a user runs it, twice at once on the build's own prefix:
# the first program's end leaves the second running. A host test (bash): it
# starts Kestrix.exe of the program folder through the script, which then
# sets up and builds nothing (MEKTO_RUN_BUILT).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(run_script_arch x86_64)
else()
    set(run_script_arch i686)
endif()
add_test(NAME platform_RunScriptLeavesTheOtherProgramsRunning
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-script-test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${run_script_arch})
set_tests_properties(platform_RunScriptLeavesTheOtherProgramsRunning PROPERTIES LABELS platform TIMEOUT 120)
