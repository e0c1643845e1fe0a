# The mount tests' stand-ins of the VyMount stack, in a folder of their own:
# the recording copy of the connector library (compat/services) and recording
# copies of the service and tray programs. Nothing of them ships.
set(app_mount_stack_dir ${CMAKE_BINARY_DIR}/test-data/mount-stack)
mekto_add_service_library(app_recording_VyMountConn VyMountConn VyMountConn.cpp ${app_mount_stack_dir})
target_compile_definitions(app_recording_VyMountConn PRIVATE MEKTO_SERVICE_RECORDING)
foreach(program VyMountService VyMountTray)
    app_add_recording_program(app_recording_${program} ${program} ${app_mount_stack_dir})
endforeach()
if(TARGET app_MountConnectorTests)
    add_dependencies(app_MountConnectorTests app_recording_VyMountConn app_recording_VyMountService
        app_recording_VyMountTray)
endif()
if(TARGET app_DefaultProgramsTests)
    add_dependencies(app_DefaultProgramsTests app_recording_VyMountConn)
endif()
