#pragma once
// Strings the app tests put in their own program's string table.

#define IDS_TEST_HELP_FILE 60001
#define IDS_TEST_HELP_FILE_CAPITALS 60002
#define IDS_TEST_HELP_HTTP 60003
#define IDS_TEST_HELP_HTTPS 60004
#define IDS_TEST_HELP_TOPIC 60005
