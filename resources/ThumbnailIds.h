#pragma once

// Ids of the thumbnail cache's picture (resources/Thumbnails.rc). The number
// is fixed: language libraries carry the same ids.

// The 300 x 300 picture shown for image entries that are empty, too large to
// extract or ran out of memory.
#define IDB_THUMBNAIL_PLACEHOLDER 61737
