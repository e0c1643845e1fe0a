#pragma once
// Ids of Kestrix's string table. The ids of the error texts are the low words
// of the program's own result codes (facility 0x53), so they must not move.

#define IDS_KX_FACILITY_UNDEFINED 128
#define IDS_KX_CPU_ENVIRONMENT 129
#define IDS_KX_UNKNOWN_FORMAT 130
#define IDS_KX_INVALID_ARCHIVE 131
#define IDS_KX_WRONG_PASSWORD 142
#define IDS_KX_SAFE_FOLDER_TIP 148
#define IDS_KX_SAFE_FOLDER_PREFIX 149
#define IDS_KX_SWITCH_TO_SAFE_FOLDER 150
#define IDS_KX_EXCLUDE_UNKNOWN_FILES 153
#define IDS_KX_SKIPPED_NAME_CLASH 154
// An item whose file a later item of the same name replaced.
#define IDS_KX_REPLACED_BY_NAME_CLASH 159
// An encrypted item whose data fail their check.
#define IDS_KX_WRONG_PASSWORD_OR_DAMAGED 163
// Damage the archive's reader reported; the engine makes these codes itself.
#define IDS_KX_DAMAGED_UNEXPECTED_END 155
#define IDS_KX_DAMAGED_HEADERS 156
#define IDS_KX_DAMAGED_DATA_AFTER_END 157
#define IDS_KX_DAMAGED_ARCHIVE 158

// Texts of the shell progress dialog.
#define IDS_KX_EXTRACTING 120
#define IDS_KX_PLEASE_WAIT 121
#define IDS_KX_CANCELLING 122

// Texts of the dialogs and the about sheet.
#define IDS_KX_NAME 101
#define IDS_KX_ABOUT 125
#define IDS_KX_CLOSE 126
#define IDS_KX_VERSION 134
#define IDS_KX_NEW_FOLDER 138
#define IDS_KX_RENAME_TO 139 // "%s" stands for the proposed name
#define IDS_KX_NO_PASSWORD 141
#define IDS_KX_SUSPICIOUS_EXTENSION 143 // "%s" stands for the extension without its dot
#define IDS_KX_DOUBLE_EXTENSION 144
#define IDS_KX_ABNORMAL_PATTERN 145
#define IDS_KX_EXTRACT_TO_SAFE_FOLDER 151
#define IDS_KX_OVERWRITE_KIND_FIRST 160 // the conflict dialog's three overwrite kinds, 160 to 162
#define IDS_KX_APP_TITLE 57344

// Texts of the application object and the extraction window.
#define IDS_KX_OLE_FAILED 100
#define IDS_KX_COLUMN_RESULT 127        // the result list's second column (the first is the browse list's Path, 102)
#define IDS_KX_BAD_COMMAND_LINE 132
#define IDS_KX_PREPARING 133
#define IDS_KX_RESULT_SUMMARY 136       // "%d" items, succeeded, failed
#define IDS_KX_TOTAL_PERCENT 137        // "%d" percent
#define IDS_KX_SUCCEEDED 140
#define IDS_KX_STOP_QUESTION 146
#define IDS_KX_EXCLUDED_NOTICE 147      // "%s" stands for the excluded extensions
#define IDS_KX_DELETE_TIP 152
// The extraction window's document string (its first line is the product name).
#define IDR_KX_EXTRACT 1030
// A library of the program folder is missing; "%s" stands for its path.
#define IDS_KX_LIBRARY_MISSING 3052
// A request section refused by an elevated instance.
#define IDS_KX_REQUEST_REFUSED 170
// The result row of an item skipped at the user's request (a conflict
// answered Skip, an excluded extension), and the summary that counts them.
#define IDS_KX_SKIPPED 3053
#define IDS_KX_RESULT_SUMMARY_SKIPPED 3054 // "%d" items, succeeded, failed, skipped
// Added to the summary of a job that stopped before some of its archives:
// one archive, or "%d" archives, never begun.
#define IDS_KX_ONE_ARCHIVE_NEVER_REACHED 3055
#define IDS_KX_ARCHIVES_NEVER_REACHED 3056 // "%d" archives
