#pragma once

// Ids of the main window: the frame's resource id, the templates of its
// sections and their controls, and the controller's message texts
// (resources/MainWindow.rc, resources/MainWindowStrings.rc). The numbers are
// fixed: language libraries carry the same ids.

// The frame: its icon and title share the id.
#define IDR_MAINFRAME 10

// The sections of the frame.
#define IDD_BOTTOM_SECTION 10042
#define IDD_LEFT_SECTION 10043
#define IDD_RIGHT_SECTION 10044
#define IDD_FOLDER_PAGE 10048

// Controls of the left section and its folder page.
#define IDC_LS_CLOSE 12800
#define IDC_LS_TABS 12801
#define IDC_LS_PAGES 3893
#define IDC_FP_TREE 12700

// The main list of the right section.
#define IDC_RS_LIST 14300

// Controls of the bottom section.
#define IDC_BS_CLOSE 11100
#define IDC_BS_COMMENT 11101
#define IDC_BS_CAPTION 11102

// Texts of the controller (383, "Task failed.", is IDS_RESULT_TASK_FAILED).
#define IDS_MW_RECOMPRESS_CHANGED 40145
#define IDS_MW_EDIT_NOT_SAVED 61487
#define IDS_MW_CANNOT_ADD 61508
