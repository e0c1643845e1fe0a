#pragma once

// Templates and controls of the toolkit's test dialogs.

#define IDD_TB_RESIZABLE 100
#define IDD_TB_FIXED 101
#define IDD_TB_PROGRESS 102
#define IDD_TB_EDITS 103

#define IDC_TB_NAME 1001      // single-line edit, taller than the standard height
#define IDC_TB_NOTES 1002     // multi-line edit
#define IDC_TB_RICH 1003      // rich edit
#define IDC_TB_KIND 1004      // combo box brought to the standard height
#define IDC_TB_LEVEL 1005     // combo box at whatever height it takes
#define IDC_TB_LINK 1006      // SysLink
#define IDC_TB_COUNT 1007     // a number from 1 to 10
#define IDC_TB_CENTRE 1008
#define IDC_TB_MIDDLE 1009
#define IDC_TB_CUSTOM 1010
#define IDC_TB_SKIPPED 1011
#define IDC_TB_REFUSED 1012
#define IDC_TB_LABEL 1013
#define IDC_TB_LEFT 1014

#define IDC_TB_COMMENT 1101
#define IDC_TB_SELECTING 1102
#define IDC_TB_PASSWORD 1103
#define IDC_TB_DECIMAL 1104
#define IDC_TB_RUN_FOLDER 1105
#define IDC_TB_RUN_PROGRAM 1106
#define IDC_TB_RUN_PLAIN 1107
#define IDC_TB_ONE_LINE 1108

#define IDR_TB_DROP_MENU 104
#define ID_TB_FIRST_CHOICE 2001
#define ID_TB_SECOND_CHOICE 2002

// A 3 x 2 palette PNG: a kind of PNG the program's own decoder leaves to GDI+.
#define IDP_TB_PALETTE 300
