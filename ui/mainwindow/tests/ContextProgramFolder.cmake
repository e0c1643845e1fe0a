# The program folder as the tests that start Mekto.exe through the shell
# extension see it: every entry of the program folder linked in, except the
# statistics library and the mount stack's connector, which are their
# program-test copies (compat/services, built with MEKTO_SERVICE_PROGRAM_RECORD):
# they list what the started programs counted and asked for in the files named
# by MEKTO_STATISTICS_RECORD and MEKTO_MOUNT_RECORD. The shipped libraries read
# no such variable.
set(ui_test_program_dir ${CMAKE_BINARY_DIR}/test-data/test-program)
set(ui_test_program_services_dir ${CMAKE_BINARY_DIR}/test-data/test-program-services)
foreach(entry VySTS:VySTS.cpp VyMountConn:VyMountConn.cpp)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 name)
    list(GET parts 1 source)
    mekto_add_service_library(ui_program_record_${name} ${name} ${source} ${ui_test_program_services_dir})
    target_compile_definitions(ui_program_record_${name} PRIVATE MEKTO_SERVICE_PROGRAM_RECORD)
endforeach()
add_custom_target(ui_test_program_folder
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_test_program_folder.sh ${MEKTO_PROGRAM_DIR}
        ${ui_test_program_dir} ${ui_test_program_services_dir}
    COMMENT "Linking the test program folder"
    VERBATIM)
add_dependencies(ui_test_program_folder mekto_program vorlick_library sfx_program ui_program_record_VySTS
    ui_program_record_VyMountConn)
foreach(test ui_mainwindow_ContextModeTests ui_mainwindow_ContextCompressTests)
    if(TARGET ${test})
        add_dependencies(${test} ui_test_program_folder)
    endif()
endforeach()
