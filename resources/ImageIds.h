#pragma once

// Ids of the image resources in resources/Images.rc.

#define IDR_ICON32_ARCHIVE 324 // type "ICON32": one 48 x 48 image of 32 bits
