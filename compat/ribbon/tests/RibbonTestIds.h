/*
 * Command and resource numbers for the test frame's ribbon; its message map handles commands by
 * first-to-last ranges, so values within a range must stay contiguous.
 */
#pragma once

// Tabs and groups (their captions are strings of the same ids).
#define IDS_TAB_HOME 150
#define IDS_TAB_TOOLS 151
#define IDS_GROUP_ARCHIVE 500
#define IDS_GROUP_OPTIONS 510
#define IDS_GROUP_TOOLS 520

// Commands of the ribbon.
#define ID_PACK 1001
#define ID_UNPACK 1002
#define ID_SORT 1003
#define ID_VIEW 1004
#define ID_KEEP_PATHS 1005
#define ID_FAST 1006
#define ID_BEST 1007
#define ID_CAPTION_ONLY 1008
// In none of the frame's command ranges, so a test expects it disabled.
#define ID_WIDE 1009
// Saved bar state is compared with the text "1001,1010", ID_PACK then this.
#define ID_TEST 1010
#define ID_LOCK 1011
#define ID_UNPACK_HERE 1101
#define ID_UNPACK_ELSEWHERE 1102
#define ID_SORT_NAME 1201
#define ID_SORT_SIZE 1202
#define ID_SORT_DATE 1203
#define ID_VIEW_TREE 1301
#define ID_VIEW_STATUS 1302
#define ID_APP_NEW 1020
#define ID_APP_OPEN 1021
#define ID_APP_QUIT 1022
#define ID_RECENT_FILES 30409
#define ID_CLEAR_LIST 30301
#define ID_COLLAPSE 450
#define ID_EXPAND 451
#define IDS_SYSTEM_BUTTON 61695
#define IDR_APP_MENU 61696

// PNG strips.
#define IDB_HOME32 200
// Cut with the same command order as IDB_HOME32.
#define IDB_HOME48 201
#define IDB_TOOLS32 202
#define IDB_TABROW16 203
#define IDB_TABROW24 204
#define IDB_MENU32 205
