# The tree-adding command adds trees the host makes (tree/make_tree_sources.py,
# with a link made by os.symlink) and writes archives into results\, which
# the host checks afterwards with unzip -t and Python's zipfile.
set(commands_tree_dir ${CMAKE_BINARY_DIR}/test-data/commands-tree)
add_test(NAME commands_MakeTreeSources
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/tree/make_tree_sources.py ${commands_tree_dir})
set_tests_properties(commands_MakeTreeSources PROPERTIES LABELS commands FIXTURES_SETUP commands_tree_sources)

# Two programs' tree helpers and the adding tests' write helpers: compiled once.
mekto_add_test_support(commands ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/tree/TreeTestSupport.cpp)
target_include_directories(commands_support_TreeTestSupport PRIVATE ${CMAKE_SOURCE_DIR}/platform/tests)

foreach(program commands_TreeAddingTests commands_NamespaceAdderTests)
    if(TARGET ${program})
        target_sources(${program} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/tree/TreeTestSupport.cpp)
        target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/platform/tests)
        target_link_libraries(${program} PRIVATE resources)
    endif()
endforeach()
if(TARGET commands_TreeAddingTests)
    target_sources(commands_TreeAddingTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/writing/WriteCommandSupport.cpp
        ${CMAKE_SOURCE_DIR}/engine/tests/support/EngineTestSupport.cpp)
    target_include_directories(commands_TreeAddingTests PRIVATE ${CMAKE_SOURCE_DIR}/engine/tests)
    add_dependencies(commands_TreeAddingTests plugin_formats_Zip plugin_coders_Deflate)
    # The long-name question once more under a Korean interface language,
    # for its screenshot.
    mekto_add_korean_cases(commands_TreeAddingTests FILTER LongNameTest.*)
endif()

add_test(NAME commands_CheckTreeResults
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/tree/check_tree_results.py ${commands_tree_dir})
set_tests_properties(commands_CheckTreeResults PROPERTIES LABELS commands FIXTURES_REQUIRED commands_tree_results)
