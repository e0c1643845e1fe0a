#pragma once

// Ids of the main window's repair command texts (resources/EditRepairStrings.rc).
// The numbers are fixed: language libraries carry the same ids.

// The question before a damaged archive is restored.
#define IDS_RESTORE_OFFER 40188
