# The 21 taskbar and jump-list functions are exports of the program file;
# until that program is built, a test library exports them from the same
# source, and the host's objdump reads its export table.
add_library(app_taskbar_exports SHARED ${CMAKE_SOURCE_DIR}/app/TaskControl.cpp)
target_include_directories(app_taskbar_exports PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(app_taskbar_exports PRIVATE ${MEKTO_WARNINGS})
target_compile_definitions(app_taskbar_exports PRIVATE MEKTO_TASKBAR_EXPORTS)
target_link_libraries(app_taskbar_exports PRIVATE ole32 shell32 uuid)
set_target_properties(app_taskbar_exports PROPERTIES PREFIX "" OUTPUT_NAME MektoTaskbar
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-data/taskbar ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-data/taskbar/lib)
if(TARGET app_TaskbarTests)
    add_dependencies(app_TaskbarTests app_taskbar_exports)
endif()
string(REGEX REPLACE "gcc(-posix)?$|g\\+\\+(-posix)?$" "objdump" app_objdump "${CMAKE_CXX_COMPILER}")
add_test(NAME app_TaskbarExports.InTheExportTable
    COMMAND sh -c "table=$(\"$0\" -p \"$1\") || exit 1; for name in GetApplicationID TaskbarButtonGroupingByProcess TaskbarButtonGroupingByWindow AddToRecentDestination ClearRecentDestination CreateTaskInfo AppendToRecentDestinationCategory AppendToFrequentDestinationCategory AppendToTask AppendToTaskSeperator CommitToTask ReleaseTaskInfo CreateTaskControl SetOverlayIcon SetProgressValue SetProgressNothing SetProgressGreenMarquee SetProgressGreen SetProgressRed SetProgressYellow ReleaseTaskControl; do len=$(printf %s $name | wc -c); printf '%s\\n' \"$table\" | grep -q \"_Z$len$name\" || { echo \"missing export $name\"; exit 1; }; done; echo 21 exports found"
        ${app_objdump} $<TARGET_FILE:app_taskbar_exports>)
set_tests_properties(app_TaskbarExports.InTheExportTable PROPERTIES LABELS app)
