#pragma once

// Ids of the left section's filter and search pages and of the filter page's
// two option pages (resources/LeftPages.rc, resources/LeftPagesStrings.rc).
// The numbers are fixed: language libraries carry the same ids.

// Templates.
#define IDD_FILTER_DATE_OPTIONS 10022
#define IDD_FILTER_NAME_OPTIONS 10023
#define IDD_SEARCH_PAGE 10040
#define IDD_FILTER_PAGE 10047

// The filter page.
#define IDC_FLT_BEVEL 12600
#define IDC_FLT_KIND 12601
#define IDC_FLT_GROUPS 12610
#define IDC_FLT_SUBPAGE 12612
#define IDC_FLT_TITLE 3955
// Its date option page.
#define IDC_FLTD_GROUP 12602
#define IDC_FLTD_DAY 12603
#define IDC_FLTD_MONTH 12604
#define IDC_FLTD_YEAR 12605
// Its file-name option page.
#define IDC_FLTN_NUMBER 12606
#define IDC_FLTN_SYMBOL 12607
#define IDC_FLTN_GROUP 12608

// The search page.
#define IDC_SRCH_TITLE 3954
#define IDC_SRCH_RESULT 3869
#define IDC_SRCH_KEYWORD 14412
#define IDC_SRCH_GO 14402
#define IDC_SRCH_IGNORE_CASE 14406
#define IDC_SRCH_WITHIN 3868
#define IDC_SRCH_KEYWORD_FRAME 14400
#define IDC_SRCH_DATE_LABEL 14417
#define IDC_SRCH_USE_START 14404
#define IDC_SRCH_START 14409
#define IDC_SRCH_USE_END 14407
#define IDC_SRCH_END 14410
#define IDC_SRCH_SEPARATOR 14401
#define IDC_SRCH_SIZE_LABEL 14418
#define IDC_SRCH_USE_FROM 14405
#define IDC_SRCH_FROM 14411
#define IDC_SRCH_FROM_UNIT 3823
#define IDC_SRCH_USE_TO 14408
#define IDC_SRCH_TO 14413
#define IDC_SRCH_TO_UNIT 3821
#define IDC_SRCH_CONFIG_GROUP 14414
#define IDC_SRCH_TOGGLE 14403

// The search button's pictures, 80 x 70 (the disabled one 81 x 70).
#define IDB_SEARCH_NORMAL 272
#define IDB_SEARCH_PRESSED 273
#define IDB_SEARCH_DISABLED 274
#define IDB_SEARCH_HOT 275

// Texts.
#define IDS_NO_FORMAT_GROUP 240
#define IDS_FLT_FORMAT_COLUMN 40100
#define IDS_FLT_FORMAT_COUNT 40101
#define IDS_FLT_NAME_COLUMN 40102
#define IDS_FLT_NAME_COUNT 40103
#define IDS_FLT_DATE_COLUMN 40104
#define IDS_FLT_DATE_COUNT 40105
#define IDS_FLT_KIND_FIRST 40106 // "All Files" ... "Format", five consecutive ids
#define IDS_FLT_SIZE_COLUMN 40111
#define IDS_FLT_SIZE_COUNT 40112
#define IDS_SRCH_MATCHES 40190 // "[d1]" stands for the number of hits
#define IDS_SRCH_BASIC 40236
#define IDS_SRCH_ADVANCED 40237
#define IDS_SRCH_INSERT_KEYWORD 40271
