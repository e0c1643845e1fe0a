# The start-up host (StartHost.cpp): Mekto's start-up as the application
# object runs it, in a folder of its own with recording stand-ins of the
# programs it starts (Mekto.exe, Kestrix.exe, Hewel.exe) and of the service
# libraries it loads beside it.
set(start_host_dir ${CMAKE_BINARY_DIR}/test-data/start-host)
add_executable(app_start_host ${CMAKE_CURRENT_LIST_DIR}/StartHost.cpp ${CMAKE_CURRENT_LIST_DIR}/StartHost.rc
    ${CMAKE_CURRENT_LIST_DIR}/support/RedirectedRegistry.cpp)
target_link_libraries(app_start_host PRIVATE app resources)
target_include_directories(app_start_host PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(app_start_host PRIVATE ${MEKTO_WARNINGS})
set_target_properties(app_start_host PROPERTIES OUTPUT_NAME MektoStartHost RUNTIME_OUTPUT_DIRECTORY ${start_host_dir})
foreach(program Mekto Kestrix Hewel)
    app_add_recording_program(app_recording_${program} ${program} ${start_host_dir})
    add_dependencies(app_start_host app_recording_${program})
endforeach()
# The service libraries beside it are the recording stand-ins the other tests
# load (platform/CMakeLists.txt), copied rather than built a second time.
set(start_host_services)
foreach(name VyAd VySTS VyUpdate DrussC)
    add_custom_command(OUTPUT ${start_host_dir}/${name}.dll
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:recording_${name}> ${start_host_dir}/${name}.dll
        DEPENDS recording_${name}
        VERBATIM)
    list(APPEND start_host_services ${start_host_dir}/${name}.dll)
endforeach()
add_custom_target(app_start_host_services DEPENDS ${start_host_services})
add_dependencies(app_start_host app_start_host_services)

# The tests that start it read Kestrix's requests back with Kestrix's own reader.
if(TARGET app_StartHostTests)
    add_dependencies(app_StartHostTests app_start_host start_modes_fixture)
    target_link_libraries(app_StartHostTests PRIVATE kestrix_frontend)
endif()
