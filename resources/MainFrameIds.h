#pragma once

// Ids of the main frame and the application object: the accelerator table,
// the banner close button's pictures and the status and start-up texts
// (resources/MainFrame.rc, resources/MainFrameStrings.rc). The frame's icon
// group, title and accelerator table share IDR_MAINFRAME (10).

#include "resources/MainWindowIds.h"

#define IDR_MAIN_ACCELERATORS IDR_MAINFRAME

// The close button over the bottom banner: normal, hot, pressed, disabled.
#define IDB_BANNER_CLOSE_NORMAL 414
#define IDB_BANNER_CLOSE_HOT 415
#define IDB_BANNER_CLOSE_PRESSED 416
#define IDB_BANNER_CLOSE_DISABLED 417

// The two stretching status panes.
#define ID_STATUS_SELECTION 329
#define ID_STATUS_ARCHIVE 330

#define IDS_STATUS_HINT 333
#define IDS_STATUS_SELECTION 334
#define IDS_STATUS_TOTAL 335
#define IDS_OLE_INIT_FAILED 50002
#define IDS_MOUNT_CAPTION 61659
#define IDS_EJECT_CAPTION 61660
#define IDS_START_ACTION 61707

// Commands of the accelerator table that the ribbon does not name.
#define ID_RUN_WITH_PROGRAM 30003
#define ID_ADD_FROM_FOLDER 30101
#define ID_RENAME 30107
#define ID_RECENT_FIRST 30500
#define ID_COMMAND_39000 39000
#define ID_COMMAND_39001 39001
#define ID_COMMAND_30800 30800
#define ID_REFRESH 30905
