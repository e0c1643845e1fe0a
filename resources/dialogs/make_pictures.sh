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

# The default-program prompt's button in its four states: a rounded bar on
# the magenta the image button treats as transparent, 225 by 49 pixels; the
# button writes its white caption over it.
button() {
    convert -size 225x49 xc:'#FF00FF' +antialias \
        -fill "$2" -draw 'roundrectangle 0,0 224,48 10,10' \
        -fill "$3" -draw 'roundrectangle 3,3 221,24 8,8' \
        -type TrueColor -depth 8 "BMP3:$1"
}
button AssocButtonNormal.bmp '#1E6FD9' '#3F88E6'
button AssocButtonHot.bmp '#2F82EE' '#5A9DF0'
button AssocButtonPressed.bmp '#1557AE' '#1E6FD9'
button AssocButtonDisabled.bmp '#9AA3AE' '#B2BAC4'

# The about box's picture, copied to the program folder as splash.png:
# 439 by 272 pixels, a band of blue over a pale gradient and the archive
# mark, a banded box; the page's labels write the texts over it.
convert -size 439x272 gradient:'#FFFFFF'-'#DCE8F7' \
    -fill '#1E6FD9' -draw 'rectangle 0,0 438,12' \
    -fill '#F2C14E' -draw 'roundrectangle 40,60 120,140 8,8' \
    -fill '#C9962B' -draw 'rectangle 40,95 120,103' \
    -fill '#1E6FD9' -draw 'roundrectangle 60,48 100,70 4,4' \
    -fill '#BFD3EE' -draw 'rectangle 140,150 400,152' \
    -depth 8 \
    ../splash.png
