#pragma once
// Ids of the extraction window's own strings and of the program icon.

#define IDS_KXA_NO_FILE 3040          // the request names no file to extract
#define IDS_KXA_PRODUCT 3041          // the title's product name
#define IDS_KXA_PAUSE 3042
#define IDS_KXA_RESUME 3043
#define IDS_KXA_CANCEL 3044
#define IDS_KXA_CLOSE 3045
#define IDS_KXA_CANCEL_QUESTION 3046
#define IDS_KXA_TOTAL 3047            // "%1" items, "%2" succeeded, "%3" failed
#define IDS_KXA_PREPARING 3048
#define IDS_KXA_DONE_TITLE 3049
#define IDS_KXA_START_FAILED 3050     // "%1" stands for the system's error text
#define IDS_KXA_ARCHIVE_FAILED 3051   // a failure row for an archive without a failed item
