#pragma once
// String ids of the main window's extraction, extract-and-run and
// temporary-archive operations (resources/ExtractMainStrings.rc).

#define IDS_XM_ONE_ENCRYPTED_FILE 40160
#define IDS_XM_WARNING_CAPTION 40229
#define IDS_XM_LARGER_THAN_FORMAT 40280
#define IDS_XM_SELECTED_EXCLUDED 40371   // %s stands for the exclusion list
#define IDS_XM_ARCHIVE_EXCLUDED 40372    // %s stands for the exclusion list
