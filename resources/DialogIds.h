#pragma once

// Ids of Mekto's dialog templates (resources/Dialogs.rc), their controls and
// their pictures. The numbers are fixed: language libraries carry the same
// templates with the same control ids.

// Templates.
#define IDD_CREATE_PASSWORD 10017
#define IDD_SET_PASSWORD 10045
#define IDD_QUERY_PASSWORD 10037
#define IDD_REPLACE 10039
#define IDD_CANCEL_MSGBOX 332
#define IDD_FOUR_WAY_MSGBOX 10024
#define IDD_CONFIRM 61576
#define IDD_EXECUTE_NOTIFY 118
#define IDD_FIND_ARCHIVE 267
#define IDD_VERSION_UPDATE 61529
#define IDD_USER_SELECTION_PROGRAM 336
#define IDD_SUSPICION_WARNING 117
#define IDD_FORMAT_WARNING 61729

// Pictures (drawn by resources/dialogs/make_pictures.sh).
#define IDB_BROWSE_BUTTON 1021 // the "..." button of the program chooser
#define IDB_SAFE_FOLDER 61739  // the safe-folder picture of the suspicious-file warning

// Controls shared by several templates.
#define IDC_PASSWORD_ADVICE 4037   // "Recommend to set at least 8-character..."
#define IDC_WARNING_ICON 4027      // a system icon beside a warning or notice
#define IDC_WARNING_TITLE 4032     // the bold title of a warning
#define IDC_WARNING_FILE 4029      // the file a warning is about
#define IDC_WARNING_LINK 4057      // the "Learn more" link of a warning
#define IDC_NOTICE_BEVEL 14005     // the separator of a notice
#define IDC_DIALOG_BEVEL 14000     // the separator above the buttons

// Password entry (new archive).
#define IDC_CPW_METHOD_NOTE_BEVEL 12100
#define IDC_CPW_MASK 12101
#define IDC_CPW_METHOD 12102
#define IDC_CPW_CONFIRM 12103
#define IDC_CPW_PASSWORD 12104
#define IDC_CPW_TITLE 12106
#define IDC_CPW_PASSWORD_LABEL 12107
#define IDC_CPW_CONFIRM_LABEL 12108
#define IDC_CPW_METHOD_TITLE 12109
#define IDC_CPW_HELP 3855
#define IDC_CPW_NOTE 3858

// Password entry (existing archive).
#define IDC_SPW_MASK 14700
#define IDC_SPW_METHOD 14701
#define IDC_SPW_PASSWORD 14702
#define IDC_SPW_CONFIRM 14703
#define IDC_SPW_ALL_FILES 14704
#define IDC_SPW_SELECTED_FILES 14705
#define IDC_SPW_FILES_TO_ADD 14706
#define IDC_SPW_SCOPE_TITLE 14707
#define IDC_SPW_PASSWORD_TITLE 14708
#define IDC_SPW_PASSWORD_LABEL 14709
#define IDC_SPW_CONFIRM_LABEL 14710
#define IDC_SPW_METHOD_TITLE 14711
#define IDC_SPW_BEVEL 14800
#define IDC_SPW_HELP 3857
#define IDC_SPW_NOTE 3856

// Password query.
#define IDC_QPW_MASK 14001
#define IDC_QPW_PASSWORD 14002
#define IDC_QPW_PASSWORD_LABEL 14003
#define IDC_QPW_FILE_NAME 14004
#define IDC_QPW_WRONG 4085

// Overwrite prompt.
#define IDC_RPL_BEVEL 14200
#define IDC_RPL_APPLY_TO_ALL 14201
#define IDC_RPL_OVERWRITE_TYPE 14202
#define IDC_RPL_LEFT_GROUP 14203
#define IDC_RPL_ICON 14204
#define IDC_RPL_SKIP 14206
#define IDC_RPL_OVERWRITE 14207
#define IDC_RPL_RENAME 14208
#define IDC_RPL_TITLE 14209
#define IDC_RPL_FILE_LINK 14210
#define IDC_RPL_ORIGINAL_TITLE 14211
#define IDC_RPL_EXISTING_SIZE 14212
#define IDC_RPL_EXISTING_DATE 14213
#define IDC_RPL_INCOMING_TITLE 14214
#define IDC_RPL_INCOMING_SIZE 14215
#define IDC_RPL_INCOMING_DATE 14216
#define IDC_RPL_ACTION_TITLE 14217
#define IDC_RPL_RIGHT_GROUP 3832
#define IDC_RPL_FOLDER 3833
#define IDC_RPL_EXISTING_DATE_LABEL 3834
#define IDC_RPL_INCOMING_DATE_LABEL 3835

// Yes / Yes to All / No box.
#define IDC_CMB_MESSAGE 331
#define IDC_CMB_YES_TO_ALL 3847
#define IDC_CMB_DETAIL 3894
#define IDC_CMB_ICON 3895
#define IDC_CMB_YES 3896
#define IDC_CMB_NO 3897

// Four-answer box.
#define IDC_FWB_YES 13000
#define IDC_FWB_NO 13001
#define IDC_FWB_ALL 13002
#define IDC_FWB_CANCEL 13003
#define IDC_FWB_ICON 13004
#define IDC_FWB_MESSAGE 13005

// Confirmation with "Don't show this again".
#define IDC_CNF_DONT_SHOW 3995
#define IDC_CNF_MESSAGE 3996

// Execute notice.
#define IDC_EXN_DONT_SHOW 4076
#define IDC_EXN_TEXT 4028

// Missing-file prompt.
#define IDC_FND_LABEL 3842
#define IDC_FND_PATH 3843
#define IDC_FND_BROWSE 3850
#define IDC_FND_BEVEL 3953

// Version prompt.
#define IDC_VER_MESSAGE 3984
#define IDC_VER_DETAILS 3987
#define IDC_VER_CONTINUE 3989

// Temporary program chooser.
#define IDC_USP_BROWSE 3848
#define IDC_USP_PROGRAM 3889
#define IDC_USP_LABEL 3898

// Suspicious-file warning.
#define IDC_SUS_REPORT 4063
#define IDC_SUS_PICTURE 4064
#define IDC_SUS_SAFE_FOLDER 4065

// The progress windows of the mode controller and the output log.
#define IDD_PROCESSING 367
#define IDD_PROCESSING_PROGRESS 349
#define IDD_SIMPLE_PROGRESS 10046
#define IDD_OUTPUT 10027
#define IDC_PRC_HEADER 3927
#define IDC_PRC_MIDDLE 3929
#define IDC_PRC_PREFERENCES 3935
#define IDC_PRC_BANNER_LABEL 413
#define IDC_PRP_TOTAL_LABEL 3930
#define IDC_PRP_TIME 3932
#define IDC_PRP_TOTAL_GAUGE 3938
#define IDC_PRP_FILE_LABEL 3934
#define IDC_PRP_FILE_NAME 3936
#define IDC_PRP_FILE_GAUGE 3940
#define IDC_PRP_PRIORITY_LABEL 3937
#define IDC_PRP_PRIORITY 3826
#define IDC_SPG_GAUGE 15000
#define IDC_SPG_TEXT 15001
#define IDC_OUT_LIST 13303
#define IDC_OUT_PREVIOUS 13301
#define IDC_OUT_NEXT 13302
