#pragma once
// Strings of the shell-command mode (resources/ContextStrings.rc). The tip of
// a safe folder's desktop.ini and the suspicious-entry reasons are shared
// ids of resources/StringIds.h.

// The name part that marks a safe folder ("[Safe Folder]a"). 40363, where
// this text belongs, is held by the new-archive dialog's help page.
#define IDS_CONTEXT_SAFE_FOLDER_MARKER 40364
// The question before safe folders are turned into normal folders, and the
// count of the further folders it adds.
#define IDS_CONTEXT_CONVERT_QUESTION 40368
#define IDS_CONTEXT_CONVERT_OTHERS 40369
// The notice that entries on the exclusion list are left out is the main
// window's, IDS_XM_ARCHIVE_EXCLUDED of resources/ExtractMainIds.h.
// Why a request was not run (the activity line of the request).
#define IDS_CONTEXT_REQUEST_REFUSED 40365
#define IDS_CONTEXT_REQUEST_UNREADABLE 40374
