#pragma once

// Ids of the image resources in resources/Images.rc.

#define IDR_ICON32_ARCHIVE 324 // type "ICON32": one 48 x 48 image of 32 bits

// The toolkit's pictures (drawn by make_toolkit_images.py).
#define IDB_GAUGE_BAR 384            // 1 x 18: bar fill, bar right edge, marquee highlight
#define IDB_GAUGE_FRAME 385          // 1 x 18: frame middle
#define IDB_GAUGE_FRAME_LEFT 386     // 2 x 18
#define IDB_GAUGE_FRAME_RIGHT 387    // 2 x 18
#define IDB_GAUGE_BAR_LEFT 389       // 1 x 18
#define IDB_NOTIFICATION_CLOSE 1004  // 8 x 7 on magenta
#define IDB_IMAGE_RESOURCE 61660     // the notification strip's picture
#define IDB_CHECKER 61661            // 16 x 16 checker behind transparent pictures
#define IDR_ANIMATION_GIF 61722      // type "GIF": the help dialog's animation
#define IDB_NO_PICTURE 61738         // an image view without a picture
