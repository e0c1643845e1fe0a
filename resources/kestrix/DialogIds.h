#pragma once
// Ids of Kestrix's dialog templates, their controls and its pictures. The
// numbers are fixed: language libraries carry the same templates.

#define IDD_KX_PASSWORD 3010
#define IDD_KX_ABOUT_GENERAL 3011
#define IDD_KX_ABOUT_FILE 3012
#define IDD_KX_CONFLICT 3019
#define IDD_KX_SUSPICION 3020
#define IDD_KX_SELECT_FIRST_FILE 3022
#define IDD_KX_EXTRACT_TO 3023

#define IDI_KX_PROGRAM 1028       // the program's icon, also the about sheet's
#define IDI_KX_PROGRAM_SMALL 1030 // the small window icon of the extract-to dialog
#define IDP_KX_SAFE_FOLDER 1037   // PNG: the safe-folder picture of the suspicious-file warning

#define IDC_KX_ICON 10000
#define IDC_KX_NAME 10001 // item name, product path, destination path
#define IDC_KX_PRODUCT 10002
#define IDC_KX_FILE_LIST 10004
#define IDC_KX_PASSWORD 10005
#define IDC_KX_HOMEPAGE 10007
#define IDC_KX_VERSION 10008
#define IDC_KX_COMPANY 10009
#define IDC_KX_UPDATED 10010
#define IDC_KX_FILE_COUNT 10011
#define IDC_KX_PICTURE 10014
#define IDC_KX_OPEN_FOLDER 10023
#define IDC_KX_CREATE_FOLDER 10025
#define IDC_KX_NEW_FOLDER 10026
#define IDC_KX_DELETE_ARCHIVE 10029
#define IDC_KX_CONFLICT_NAME 10030
#define IDC_KX_CONFLICT_FOLDER 10031
#define IDC_KX_EXISTING_SIZE 10032
#define IDC_KX_EXISTING_TIME 10033
#define IDC_KX_ITEM_SIZE 10034
#define IDC_KX_ITEM_TIME 10035
#define IDC_KX_ACTION_SKIP 10036
#define IDC_KX_ACTION_OVERWRITE 10037
#define IDC_KX_ACTION_RENAME 10038
#define IDC_KX_APPLY_TO_ALL 10039
#define IDC_KX_OVERWRITE_KIND 10040
#define IDC_KX_MASK_PASSWORD 10043
#define IDC_KX_WARNING_ICON 10044
#define IDC_KX_LEARN_MORE 10045
#define IDC_KX_SUSPICION_TITLE 10046
#define IDC_KX_SUSPICION_TEXT 10047
#define IDC_KX_REPORT_LINK 10048
#define IDC_KX_SAFE_FOLDER 10052
#define IDC_KX_FOLDER_TREE 10053
#define IDC_KX_WRONG_PASSWORD 10055
