# The tests have Mekto's builder put self-extracting files together from the
# built stub and KOB archives the engine writes with the real Kob plug-in and coders (the
# engine tests' support), and start them under Wine with the window support
# of Kestrix's tests.
foreach(program IN ITEMS sfx_SfxInfoBlockTests sfx_SfxRunAfterTests sfx_SfxExtractionTests sfx_SfxProgramTests)
    if(TARGET ${program})
        target_sources(${program} PRIVATE ${CMAKE_SOURCE_DIR}/engine/tests/support/EngineTestSupport.cpp
            ${CMAKE_SOURCE_DIR}/kestrix/engine/tests/support/TestFrontEnd.cpp)
        target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/engine/tests)
        # Mekto's builder puts the self-extracting files together.
        target_link_libraries(${program} PRIVATE engine commands resources)
        add_dependencies(${program} sfx_program plugin_formats_Kob plugin_coders_Deflate)
    endif()
endforeach()
target_include_directories(sfx_SfxProgramTests PRIVATE ${CMAKE_SOURCE_DIR}/kestrix/frontend/tests)

# The program a run-after task starts: it records how it was started.
add_executable(sfx_record_start WIN32 tests/program/RecordStart.cpp)
target_compile_options(sfx_record_start PRIVATE ${MEKTO_WARNINGS})
add_dependencies(sfx_SfxProgramTests sfx_record_start)

# The window once more under a Korean interface language.
mekto_add_korean_cases(sfx_SfxProgramTests FILTER SfxProgram.TheWindowSpeaksTheUsersLanguage)

# The stub runs on a machine that has nothing of the suite: it may import
# from the system's own libraries only.
add_test(NAME sfx_StubImportsOnlySystemLibraries
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:sfx_program>
            -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/check-system-imports.cmake)
set_tests_properties(sfx_StubImportsOnlySystemLibraries PROPERTIES LABELS sfx)
