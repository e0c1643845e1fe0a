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
#define IDS_APP_TITLE 57344
