#pragma once
// Ids of the browse window: its menu, toolbar, accelerators and document
// string share one resource id; the commands of its own; the texts of its
// column headers and messages. Plain defines, read by the resource compiler
// and the program alike.

#define IDR_KX_BROWSE 1028

// The framework's standard commands the window uses, with the framework's values.
#ifndef ID_FILE_NEW
#define ID_FILE_NEW 0xE100
#endif
#ifndef ID_FILE_OPEN
#define ID_FILE_OPEN 0xE101
#endif
#ifndef ID_FILE_CLOSE
#define ID_FILE_CLOSE 0xE102
#endif
#ifndef ID_FILE_SAVE
#define ID_FILE_SAVE 0xE103
#endif
#ifndef ID_FILE_SAVE_AS
#define ID_FILE_SAVE_AS 0xE104
#endif
#ifndef ID_FILE_MRU_FILE1
#define ID_FILE_MRU_FILE1 0xE110
#endif
#ifndef ID_EDIT_COPY
#define ID_EDIT_COPY 0xE122
#endif
#ifndef ID_EDIT_CUT
#define ID_EDIT_CUT 0xE123
#endif
#ifndef ID_EDIT_PASTE
#define ID_EDIT_PASTE 0xE125
#endif
#ifndef ID_EDIT_UNDO
#define ID_EDIT_UNDO 0xE12B
#endif
#ifndef ID_APP_ABOUT
#define ID_APP_ABOUT 0xE140
#endif
#ifndef ID_APP_EXIT
#define ID_APP_EXIT 0xE141
#endif
#ifndef ID_NEXT_PANE
#define ID_NEXT_PANE 0xE150
#endif
#ifndef ID_PREV_PANE
#define ID_PREV_PANE 0xE151
#endif
#ifndef ID_INDICATOR_CAPS
#define ID_INDICATOR_CAPS 0xE701
#endif
#ifndef ID_INDICATOR_NUM
#define ID_INDICATOR_NUM 0xE702
#endif
#ifndef ID_INDICATOR_SCRL
#define ID_INDICATOR_SCRL 0xE703
#endif
#ifndef ID_VIEW_TOOLBAR
#define ID_VIEW_TOOLBAR 0xE800
#endif
#ifndef ID_VIEW_STATUS_BAR
#define ID_VIEW_STATUS_BAR 0xE801
#endif
#ifndef ID_VIEW_SMALLICON
#define ID_VIEW_SMALLICON 0xE810
#endif
#ifndef ID_VIEW_LARGEICON
#define ID_VIEW_LARGEICON 0xE811
#endif
#ifndef ID_VIEW_LIST
#define ID_VIEW_LIST 0xE812
#endif
#ifndef ID_VIEW_DETAILS
#define ID_VIEW_DETAILS 0xE813
#endif

// The window's own commands.
#define ID_KX_GO_BACK 32771
#define ID_KX_GO_FORWARD 32772
#define ID_KX_GO_UP 32773
#define ID_KX_SWITCH_PANE 32774
#define ID_KX_EXTRACTION 32775
#define ID_KX_RENAME 32776
#define ID_KX_DELETE 32777
#define ID_KX_PREVIEW 32778

// Column headers of the list; the Name header (101) is the dialogs' IDS_KX_NAME.
#define IDS_KX_COLUMN_PATH 102 // the text the result list's Path column shows too
#define IDS_KX_COLUMN_SIZE 103
#define IDS_KX_COLUMN_ATTRIBUTES 104
#define IDS_KX_COLUMN_CREATED 105
#define IDS_KX_COLUMN_ACCESSED 106
#define IDS_KX_COLUMN_MODIFIED 107
#define IDS_KX_COLUMN_ENCRYPTED 108
#define IDS_KX_COLUMN_COMMENT 109
#define IDS_KX_COLUMN_FLAGS 110
#define IDS_KX_COLUMN_PACKED 111
#define IDS_KX_COLUMN_CRC 112
#define IDS_KX_COLUMN_OFFSET 113
#define IDS_KX_COLUMN_HOST_OS 114
#define IDS_KX_COLUMN_INDEX 115
#define IDS_KX_COLUMN_RATE 116
#define IDS_KX_COLUMN_TYPE 117
#define IDS_KX_FOLDER_TYPE 118
#define IDS_KX_CANNOT_EXIT 123
#define IDS_KX_OPERATION_RUNNING 124
