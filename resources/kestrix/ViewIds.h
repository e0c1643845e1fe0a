#pragma once
// Ids of the extraction window's templates, controls, pictures and texts. The
// numbers are fixed: language libraries carry the same templates.

#define IDD_KXV_TOP_BANNER 3013   // picture band, with the banner
#define IDD_KXV_CONTENT 3014      // the area holding the two pages
#define IDD_KXV_PROGRESS 3015     // progress page
#define IDD_KXV_RESULT 3016       // result page
#define IDD_KXV_VIEW_BANNER 3017  // the whole view, with the banner
#define IDD_KXV_VIEW 3024         // the whole view, without the banner
#define IDD_KXV_TOP 3025          // picture band, without the banner

// PNG pictures of the band, by banner, protection and state.
#define IDP_KXV_TOP_RUNNING 1031
#define IDP_KXV_TOP_DONE 1032
#define IDP_KXV_TOP_FAILED 1033
#define IDP_KXV_TOP_PARTIAL 1034
#define IDP_KXV_BANNER_RUNNING 1039
#define IDP_KXV_BANNER_DONE 1040
#define IDP_KXV_BANNER_FAILED 1041
#define IDP_KXV_BANNER_PARTIAL 1042
#define IDP_KXV_MARK 1043
#define IDP_KXV_PROTECTED_RUNNING 1044
#define IDP_KXV_PROTECTED_DONE 1045
#define IDP_KXV_PROTECTED_FAILED 1046
#define IDP_KXV_PROTECTED_PARTIAL 1047
#define IDP_KXV_BANNER_PROTECTED_RUNNING 1048
#define IDP_KXV_BANNER_PROTECTED_DONE 1049
#define IDP_KXV_BANNER_PROTECTED_FAILED 1050
#define IDP_KXV_BANNER_PROTECTED_PARTIAL 1051
// Icons of the result rows.
#define IDI_KXV_FAILURE 1035
#define IDI_KXV_SUCCESS 1036

#define IDC_KXV_LIST 10004
#define IDC_KXV_PROGRESS 10006
#define IDC_KXV_PAUSE 10012
#define IDC_KXV_RESTART 10013
#define IDC_KXV_PLACEHOLDER 10014
#define IDC_KXV_CURRENT_FILE 10016
#define IDC_KXV_SUMMARY 10017
#define IDC_KXV_TOP_AREA 10018
#define IDC_KXV_CONTENT_AREA 10019
#define IDC_KXV_OPEN_FOLDER 10020
#define IDC_KXV_TOTAL 10021
#define IDC_KXV_TIME 10022
#define IDC_KXV_BANNER 10042
#define IDC_KXV_DELETE 10054
#define IDC_KXV_CURRENT_FILE_LABEL 10056

// Texts of the views: Path is in Views.rc, the others in Kestrix's string
// table (KestrixStrings.rc).
#define IDS_KXV_PATH 102
#define IDS_KXV_RESULT 127
#define IDS_KXV_SUMMARY 136        // "%d" items, "%d" succeeded, "%d" failed
#define IDS_KXV_TOTAL_PERCENT 137  // "%d" percent
#define IDS_KXV_SUCCEEDED 140
#define IDS_KXV_DELETE_TIP 152
