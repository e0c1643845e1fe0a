# The options dialog's test programs carry the program's strings, dialogs and
# pictures, write their settings to a redirected registry, send their usage
# events to the recording statistics stand-in and find a recording Drevel.dll
# in the program folder they are given.
add_library(ui_mainwindow_recording_drevel SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/RecordingDrevel.cpp)
target_include_directories(ui_mainwindow_recording_drevel PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(ui_mainwindow_recording_drevel PRIVATE ${MEKTO_WARNINGS})
target_link_options(ui_mainwindow_recording_drevel PRIVATE -Wl,--kill-at)
set_target_properties(ui_mainwindow_recording_drevel PROPERTIES PREFIX "" OUTPUT_NAME Drevel
    RUNTIME_OUTPUT_DIRECTORY ${MEKTO_RECORDING_SERVICES_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${MEKTO_RECORDING_SERVICES_DIR}/lib)

file(GLOB ui_mainwindow_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Tests.cpp)
foreach(test_source IN LISTS ui_mainwindow_test_sources)
    get_filename_component(stem ${test_source} NAME_WE)
    target_link_libraries(ui_mainwindow_${stem} PRIVATE resources)
    target_sources(ui_mainwindow_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/app/tests/support/RedirectedRegistry.cpp
        ${CMAKE_SOURCE_DIR}/ui/dialogs/tests/support/DialogTestSupport.cpp)
    target_include_directories(ui_mainwindow_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/app/tests
        ${CMAKE_SOURCE_DIR}/ui/dialogs/tests)
    add_dependencies(ui_mainwindow_${stem} recording_VySTS ui_mainwindow_recording_drevel)
    # The screenshots once more under a Korean interface language, with
    # the cases a program's own file names beside them
    # (ui_mainwindow_korean_cases_<File>).
    set(korean_filter *Screenshot*)
    if(DEFINED ui_mainwindow_korean_cases_${stem})
        string(APPEND korean_filter ":${ui_mainwindow_korean_cases_${stem}}")
    endif()
    mekto_add_korean_cases(ui_mainwindow_${stem} FILTER ${korean_filter})
endforeach()

# The screenshots picture the whole screen, and the test at 144 DPI changes
# the prefix's desktop DPI while its child starts.
set(ui_mainwindow_shot_properties ${CMAKE_CURRENT_BINARY_DIR}/ui_mainwindow_shot_properties.cmake)
file(WRITE ${ui_mainwindow_shot_properties} "
foreach(test IN LISTS ui_mainwindow_ConfigDlgTests_TESTS)
    # Every OK raises the one named event that other processes' dialogs wait on.
    set_tests_properties(\${test} PROPERTIES RESOURCE_LOCK mekto_notifier)
    if(test MATCHES \"Screenshot\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(test MATCHES \"Dpi\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK \"wine_prefix_registry;mekto_notifier\")
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ui_mainwindow_shot_properties})
