#!/bin/sh
# Draws the pictures of Mekto's prompt dialogs with ImageMagick. The results
# are committed; run again only to change the pictures.
set -e
cd "$(dirname "$0")"

# The "..." button of the program chooser: an open folder on the magenta the
# image button treats as transparent, 16 by 16 pixels.
convert -size 16x16 xc:'#FF00FF' \
    -fill '#C9962B' -draw 'rectangle 1,3 6,5' -draw 'rectangle 1,5 13,13' \
    -fill '#F2C14E' -draw 'polygon 3,7 15,7 13,13 1,13' \
    -type TrueColor -depth 8 BMP3:BrowseButton.bmp

# The safe-folder picture of the suspicious-file warning: a shield over a
# folder on a pale square, 64 by 48 pixels.
convert -size 64x48 xc:'#EAF2FB' \
    -fill '#F2C14E' -draw 'roundrectangle 6,12 50,42 4,4' -draw 'rectangle 6,8 22,14' \
    -fill '#2E7D32' -draw 'polygon 42,14 58,20 58,32 42,44 26,32 26,20' \
    -fill white -draw 'polygon 35,28 40,34 50,23 52,25 40,38 33,30' \
    -type TrueColor -depth 8 BMP3:SafeFolder.bmp
