# The 21 taskbar and jump-list functions are exports of the program file
# Mekto.exe: the host's objdump reads its export table.
string(REGEX REPLACE "gcc(-posix)?$|g\\+\\+(-posix)?$" "objdump" app_objdump "${CMAKE_CXX_COMPILER}")
add_test(NAME app_TaskbarExports.InMektoExportTable
    COMMAND sh -c "table=$(\"$0\" -p \"$1\") || exit 1; for name in GetApplicationID TaskbarButtonGroupingByProcess TaskbarButtonGroupingByWindow AddToRecentDestination ClearRecentDestination CreateTaskInfo AppendToRecentDestinationCategory AppendToFrequentDestinationCategory AppendToTask AppendToTaskSeperator CommitToTask ReleaseTaskInfo CreateTaskControl SetOverlayIcon SetProgressValue SetProgressNothing SetProgressGreenMarquee SetProgressGreen SetProgressRed SetProgressYellow ReleaseTaskControl; do len=$(printf %s $name | wc -c); printf '%s\\n' \"$table\" | grep -q \"_Z$len$name\" || { echo \"missing export $name\"; exit 1; }; done; echo 21 exports found"
        ${app_objdump} $<TARGET_FILE:mekto_program>)
set_tests_properties(app_TaskbarExports.InMektoExportTable PROPERTIES LABELS app)
