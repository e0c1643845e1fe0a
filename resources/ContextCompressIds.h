#pragma once
// Strings of the shell-command mode's compression words
// (resources/ContextCompressStrings.rc).

// The warnings before a compression is switched to KOB: the size limit in
// GiB ({1d}) and the entry limit with thousands separators ({1s}).
#define IDS_CONTEXT_KOB_FOR_SIZE 40349
#define IDS_CONTEXT_KOB_FOR_ENTRIES 61654
