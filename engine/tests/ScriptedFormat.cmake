# The scripted test format plug-in. It goes into testplugins/engine/ of the
# build, never into the program folder's Formats/; the tests load it by path.

set(MEKTO_ENGINE_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/testplugins/engine)

add_library(engine_ScriptedFormat SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/plugin/ScriptedFormatPlugin.cpp)
target_link_libraries(engine_ScriptedFormat PRIVATE common)
target_include_directories(engine_ScriptedFormat PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_compile_options(engine_ScriptedFormat PRIVATE ${MEKTO_WARNINGS})
set_target_properties(engine_ScriptedFormat PROPERTIES
    PREFIX "" OUTPUT_NAME Scripted SUFFIX .dll
    RUNTIME_OUTPUT_DIRECTORY ${MEKTO_ENGINE_TEST_PLUGIN_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/testplugin-import)

if(TARGET engine_ScriptedFormatTests)
    add_dependencies(engine_ScriptedFormatTests engine_ScriptedFormat)
endif()
