#pragma once

// Ids of the main window's panels that the section templates in
// resources/MainWindowIds.h do not name: the preview notice of the file list,
// the list's context menu and its commands, and the panels' texts
// (resources/MainPanels.rc, resources/MainPanelsStrings.rc). The numbers are
// fixed: language libraries carry the same ids.

// The preview notice above the bottom of the file list.
#define IDC_RS_PREVIEW_NOTICE 14301

// The file list's context menu; its first submenu is shown.
#define IDR_LIST_MENU 11
// Commands of the context menu that the ribbon ids do not name.
#define ID_LIST_EXECUTE 30002
#define ID_LIST_EXTRACT_HERE 30005
#define ID_LIST_EXTRACT_NAMED 30006
#define ID_LIST_VIRUS_CHECK 33030
#define ID_LIST_EXTRACT_DIALOG 33010

// Texts of the panels.
#define IDS_RS_ASK_DELETE_ARCHIVE 40061
#define IDS_RS_EXTRACT_TO 40144
#define IDS_RS_PREVIEW_DETAILS 40191
#define IDS_LS_TAB_FOLDER 40212
#define IDS_LS_TAB_FILTER 40213
#define IDS_LS_TAB_SEARCH 40214
#define IDS_RS_PREVIEW_AVAILABLE 61670
#define IDS_RS_PREVIEW_ADDRESS 61674
