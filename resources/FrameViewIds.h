#pragma once

// Texts of the main frame's view, help and other commands
// (resources/FrameViewStrings.rc). The numbers are fixed: language libraries
// carry the same ids.

// The maker's web pages and help: placeholder addresses that lead nowhere.
#define IDS_PRODUCT_FAMILY_ADDRESS 40121
#define IDS_COMPANY_ADDRESS 40123
#define IDS_CUSTOMER_SERVICE_ADDRESS 40124
#define IDS_HELP_ADDRESS 40125
#define IDS_README_ADDRESS 40126
#define IDS_FORUM_ADDRESS 40127

// The question before an archive is opened again with another code page.
#define IDS_CODE_PAGE_RELOAD 40177
#define IDS_CODE_PAGE_CHANGED 40017
