#pragma once

// Ids of the drop-task dialog (resources/DropTask.rc): what to do with files
// dropped on the main window. The numbers are fixed: language libraries
// carry the same ids.

#define IDD_DROP_TASK 10018

#define IDC_DT_HEADING 12208
#define IDC_DT_OPEN 12205
#define IDC_DT_NEW_ARCHIVE 12206
#define IDC_DT_ADD 12207
#define IDC_DT_USE_PASSWORD 12202
#define IDC_DT_PASSWORD 12204
#define IDC_DT_METHOD 12203
#define IDC_DT_BEVEL 12200
