#pragma once

// Ids of the new-archive dialog: its template, controls, pictures, context
// menu, accelerators and strings (resources/NewArchive.rc). The numbers are
// fixed: language libraries carry the same ids.

#define IDD_NEW_ARCHIVE 10003

// The file area.
#define IDC_NA_FILES_HEADING 13218
#define IDC_NA_TOTAL_LABEL 13219
#define IDC_NA_TOTAL_SIZE 13225
#define IDC_NA_PATH_COMBO 13212
#define IDC_NA_UP 13208
#define IDC_NA_LIST 13217
#define IDC_NA_ADD_FILES 13201
#define IDC_NA_DELETE 13203
#define IDC_NA_NEW_FOLDER 13206
// The settings area.
#define IDC_NA_SETTINGS_HEADING 13226
#define IDC_NA_NAME_LABEL 13220
#define IDC_NA_NAME 13216
#define IDC_NA_SAVE_AS 13205
#define IDC_NA_FORMAT_LABEL 13221
#define IDC_NA_FORMAT 13211
#define IDC_NA_NOTE 4038
#define IDC_NA_SPLIT_LABEL 13223
#define IDC_NA_SPLIT_PRESET 3962
#define IDC_NA_SPLIT_CUSTOM 3959
#define IDC_NA_SPLIT_UNIT 13214
#define IDC_NA_TYPE_LABEL 13222
#define IDC_NA_TYPE 13213
#define IDC_NA_SOLID 13210
#define IDC_NA_LANGUAGE_LABEL 3837
#define IDC_NA_LANGUAGE 3825
#define IDC_NA_OTHERS_LABEL 13224
#define IDC_NA_DELETE_ORIGINALS 13209
#define IDC_NA_TOGGLE 13204
#define IDC_NA_BEVEL 13200
#define IDC_NA_HELP 4039
#define IDC_NA_PASSWORD 13207

// The Up button's pictures: normal, hot and pressed share one.
#define IDB_NA_UP 1023
#define IDB_NA_UP_DISABLED 61484

// The file list's context menu (first submenu) and its accelerators.
#define IDR_NEW_ARCHIVE_MENU 12
#define IDR_NEW_ARCHIVE_ACCELERATORS 15
#define ID_NA_ADD 38000
#define ID_NA_DELETE 38001
#define ID_NA_NEW_FOLDER 38002
#define ID_NA_RENAME 38003
#define ID_NA_SELECT_ALL 38004
#define ID_NA_INVERT_SELECTION 38005
#define ID_NA_COPY 33020
#define ID_NA_CUT 33021
#define ID_NA_PASTE 33022

// Strings.
#define IDS_NEW_ARCHIVE 40153
#define IDS_ADD_FILES 40154
#define IDS_SETTINGS_SHOW 40358
#define IDS_SETTINGS_HIDE 40359
#define IDS_ONLY_KOB_SOLID 61572
#define IDS_SOLID_TYPE_ONLY 40297
#define IDS_SOLID_NO_SPLIT 61521
#define IDS_SOLID_KOB_CONFLICT 61509
#define IDS_SOLID_ONLY_KOB 61559
#define IDS_ENCRYPT_NEEDS_KOB 61511
#define IDS_SOLID_NO_PASSWORD 40296
#define IDS_NA_COLUMN_TYPE 40227
#define IDS_NA_COLUMN_SIZE 40192
#define IDS_NA_COLUMN_LOCATION 40161
#define IDS_NEW_ARCHIVE_HELP_PAGE 40363
