#pragma once

// Ids of the extract-to chooser's options panel: its template, controls,
// strings and the Go button's pictures (resources/ExtractTo.rc). The
// numbers are fixed: language libraries carry the same ids.

// The panel embedded in the folder browser.
#define IDD_EXTRACT_TO 10020

// Controls of the panel.
#define IDC_ET_BOTTOM_BEVEL 12400
#define IDC_ET_GO 12402
#define IDC_ET_NEW_FOLDER 12403
#define IDC_ET_CREATE_FOLDER 12406
#define IDC_ET_DELETE_ORIGINAL 12407
#define IDC_ET_OPEN_FOLDER 12408
#define IDC_ET_LOCATION 12409
#define IDC_ET_ALL_FILES 12410
#define IDC_ET_SELECTED_FILES 12411
#define IDC_ET_LOCATION_LABEL 12412
#define IDC_ET_CANCEL_PLACE 12413
#define IDC_ET_OK_PLACE 12414
#define IDC_ET_STRIP 12415
#define IDC_ET_TREE_PLACE 12416
#define IDC_ET_TOOLBAR 12419
#define IDC_ET_DUPLICATES 3824
#define IDC_ET_MIDDLE_BEVEL 3828
#define IDC_ET_FILES_LABEL 3829
#define IDC_ET_DUPLICATES_LABEL 3830
#define IDC_ET_OTHER_LABEL 3831
#define IDC_ET_LANGUAGE 3961
#define IDC_ET_LANGUAGE_LABEL 3967
#define IDC_ET_GRIP_PLACE 3969

// Strings.
#define IDS_ET_EXTRACT_BUTTON 241
#define IDS_ET_CANCEL_BUTTON 242
#define IDS_ET_TITLE 40220
#define IDS_ET_TITLE_SAFE_FOLDER 40370
#define IDS_ET_DUPLICATE_ASK 40240
#define IDS_ET_DUPLICATE_SKIP 40241
#define IDS_ET_DUPLICATE_OVERWRITE 40242
#define IDS_ET_DUPLICATE_NEWER 40243
#define IDS_ET_DUPLICATE_OLDER 40244
#define IDS_ET_DUPLICATE_RENAME 40245
#define IDS_ET_AUTO_SELECT 40373
#define IDS_ET_NO_SAFE_FOLDER_HERE 61708
#define IDS_ET_INVALID_LOCATION 40086

// The Go button's four states.
#define IDB_ET_GO_PRESSED 268
#define IDB_ET_GO_DISABLED 269
#define IDB_ET_GO_HOT 270
#define IDB_ET_GO_NORMAL 271
