#pragma once

// Ids of the string tables in resources/Strings.rc. The numbers are fixed:
// language libraries carry the same ids.

#define IDS_SIZE_RANGE_FIRST 40113 // "-100KB" ... "1GB-", six consecutive ids
#define IDS_SIZE_RANGE_COUNT 40119
#define IDS_SIZE_AT_LEAST 40120    // "[d1]" stands for the bound
#define IDS_SIZE_BELOW 40195
#define IDS_FOLDER_TOKEN_COUNT 40323
#define IDS_FOLDER_TOKEN_FIRST 40324 // "%WINDIR%" ... "%DESKTOP%", seven consecutive ids
#define IDS_PROTECTED_FOLDER_TIP 40362 // the info tip desktop.ini points at
#define IDS_FORMAT_NAME_FIRST 40029 // "ZIP", "KOB", "MKT", "LZH": default archive formats 0 to 3
#define IDS_RECENT_EMPTY 40146      // the only item of an empty recent-files menu
#define IDS_ENGINE_START_FAILED 40083 // the engine registry did not start
#define IDS_FILTER_ALL_FILES 40215    // file-dialog filter item of every file
#define IDS_FILTER_ALL_ARCHIVES 40216 // file-dialog filter item of every archive format
#define IDS_FILTER_FILE 40218         // "ZIP File": the word after a format's name
#define IDS_SFX_STUB_NAME 40012       // the self-extractor stub in the program folder
#define IDS_APP_TITLE 57344
// Names of the entry encryption methods by crypt type, for the method lists
// and the property pages; AES-192 and LEA-192 carry names of their own.
#define IDS_CRYPT_NONE 40064
#define IDS_CRYPT_ZIP 40065
#define IDS_CRYPT_AES128 40066
#define IDS_CRYPT_AES256 40067
#define IDS_CRYPT_LEA128 40355
#define IDS_CRYPT_LEA256 40356
#define IDS_CRYPT_AES192 40390
#define IDS_CRYPT_LEA192 40391
#define IDS_WRONG_FILENAME 327        // an entry name the system refuses
#define IDS_FILENAME_TOO_LONG 338
#define IDS_KOREAN_PASSWORD 392       // the password box refuses input-method composition
#define IDS_OPEN_FILE 40158
#define IDS_OPEN_FOLDER_TO_VIEW 61661
#define IDS_WINDOWS_EXPLORER 61666
#define IDS_DECIMAL_REFUSED_TITLE 61701 // balloon tip of the decimal-number filter
#define IDS_DECIMAL_REFUSED_TEXT 61702
#define IDS_VIRTUAL_ROOT 40152        // the root of the tree of files gathered for a new archive
#define IDS_ACCESS_DENIED_SKIP 40352  // a disk folder that may not be read
#define IDS_CODEPAGE_OS_LANGUAGE 61578 // caption of the system code page
#define IDS_CODEPAGE_FIRST 61579       // captions of the listed code pages, -3 and 65001: 36 ids
#define IDS_CODEPAGE_UNICODE 61615
// The background jobs of the command layer.
#define IDS_LONG_NAME_QUESTION 326    // names longer than the system allows: go on?
#define IDS_ERASING_SOURCES 61566     // progress text of the source eraser
#define IDS_DRIVE_FIXED 61492         // drive-root names of the virtual folder tree, "{1s}" the root
#define IDS_DRIVE_REMOVABLE 61493
#define IDS_DRIVE_NETWORK 61494
#define IDS_DRIVE_OPTICAL 61495
#define IDS_DRIVE_RAM 61496
// Titles of the operations, and the statistics library's load error.
#define IDS_TITLE_COMPRESS 40001
#define IDS_TITLE_CONVERT 40002
#define IDS_TITLE_EXTRACT 40005
#define IDS_TITLE_RESTORE 40007
#define IDS_TITLE_OPEN_FILE 40009
#define IDS_TITLE_ERROR_TEST 40010
#define IDS_FILE_NOT_FOUND 40081
// The password, overwrite, small-prompt and warning dialogs.
#define IDS_PASSWORD_HELP_PAGE 40264   // the address the password dialogs' Help links open
#define IDS_NOTE_AES 40265
#define IDS_NOTE_LEA 40357
#define IDS_PASSWORD_TOO_LONG 40347    // {1d} stands for the longest password
#define IDS_PASSWORD_EMPTY 40085
#define IDS_PASSWORD_MISMATCH 233
#define IDS_PASSWORD_NOT_ENGLISH 61650
#define IDS_PASSWORD_INCORRECT 40381
#define IDS_PASSWORD_QUERY_EMPTY 315
#define IDS_FILE_TO_BE_COMPRESSED 61568
#define IDS_OVERWRITE_ALWAYS 40185
#define IDS_OVERWRITE_WHEN_NEWER 40186
#define IDS_OVERWRITE_WHEN_OLDER 40187
#define IDS_RENAME_TO 40178            // {1s} stands for the new name
#define IDS_ASK_CHANGE 319
#define IDS_ASK_LONG_ARCHIVE_NAME 321
#define IDS_ASK_OVERWRITE_FILE 368
#define IDS_ASK_MERGE_FOLDERS 40235
#define IDS_CONFIRM_DELETE_TEMP_FILES 61669
#define IDS_MAIL_CLIENT_OPENED 61575
#define IDS_VERSION_DETAILS_PAGE 61530
#define IDS_VERSION_UPDATE_PAGE 61531
#define IDS_NO_TEMP_PROGRAM 337
#define IDS_SUSPICION_DOUBLE_EXTENSION 40378
#define IDS_SUSPICION_ABNORMAL_PATTERN 40379
#define IDS_SUSPICION_CONTAINS 40380   // %s stands for the matched pattern
