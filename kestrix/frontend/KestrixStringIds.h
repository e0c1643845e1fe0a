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
