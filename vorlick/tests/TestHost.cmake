# The test program folder of the library tests: stub Mekto.exe and Kestrix.exe
# that record their command lines, with a copy of Vorlick.dll one folder below.
# Its name holds a space, as "Program Files" does.
set(VORLICK_HOST_DIR "${CMAKE_BINARY_DIR}/vorlick host")
foreach(program IN ITEMS Mekto Kestrix)
    string(TOLOWER ${program} lower)
    add_executable(vorlick_stub_${lower} WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/tests/stubs/RecordingStub.cpp)
    target_compile_options(vorlick_stub_${lower} PRIVATE ${MEKTO_WARNINGS})
    set_target_properties(vorlick_stub_${lower} PROPERTIES
        OUTPUT_NAME ${program} RUNTIME_OUTPUT_DIRECTORY "${VORLICK_HOST_DIR}")
endforeach()

add_custom_command(OUTPUT "${VORLICK_HOST_DIR}/Shell/Vorlick.dll"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VORLICK_HOST_DIR}/Shell"
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vorlick_library> "${VORLICK_HOST_DIR}/Shell/Vorlick.dll"
    DEPENDS vorlick_library $<TARGET_FILE:vorlick_library>
    COMMENT "Placing Vorlick.dll below the test program folder")
# The icon library the menu names lies in the program folder, as installed.
add_custom_command(OUTPUT "${VORLICK_HOST_DIR}/Drevel64.dll"
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:drevel_library> "${VORLICK_HOST_DIR}/Drevel64.dll"
    DEPENDS drevel_library $<TARGET_FILE:drevel_library>
    COMMENT "Placing Drevel64.dll in the test program folder")
# A program folder that lacks Mekto.exe and Kestrix.exe: a command chosen
# there cannot start its program.
set(VORLICK_EMPTY_HOST_DIR "${CMAKE_BINARY_DIR}/vorlick host without programs")
add_custom_command(OUTPUT "${VORLICK_EMPTY_HOST_DIR}/Shell/Vorlick.dll"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VORLICK_EMPTY_HOST_DIR}/Shell"
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vorlick_library> "${VORLICK_EMPTY_HOST_DIR}/Shell/Vorlick.dll"
    DEPENDS vorlick_library $<TARGET_FILE:vorlick_library>
    COMMENT "Placing Vorlick.dll below a program folder without programs")
add_custom_target(vorlick_test_host DEPENDS "${VORLICK_HOST_DIR}/Shell/Vorlick.dll" "${VORLICK_HOST_DIR}/Drevel64.dll"
    "${VORLICK_EMPTY_HOST_DIR}/Shell/Vorlick.dll")
add_dependencies(vorlick_test_host vorlick_stub_mekto vorlick_stub_kestrix)

mekto_windows_path(VORLICK_HOST_DIR_W "${VORLICK_HOST_DIR}")
mekto_windows_path(VORLICK_EMPTY_HOST_DIR_W "${VORLICK_EMPTY_HOST_DIR}")
foreach(test IN ITEMS vorlick_LibraryTests vorlick_CommandTests vorlick_KestrixHandOverTests)
    if(TARGET ${test})
        add_dependencies(${test} vorlick_test_host)
        target_compile_definitions(${test} PRIVATE "VORLICK_HOST_DIR=L\"${VORLICK_HOST_DIR_W}\""
            "VORLICK_EMPTY_HOST_DIR=L\"${VORLICK_EMPTY_HOST_DIR_W}\"")
        target_link_libraries(${test} PRIVATE runtimeobject)
    endif()
endforeach()
