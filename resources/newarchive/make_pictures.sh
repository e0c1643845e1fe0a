#!/bin/sh
# Draws the pictures of the new-archive dialog with ImageMagick, as the
# prompt dialogs' pictures are drawn (resources/dialogs/make_pictures.sh).
# The results are committed; run again only to change the pictures.
set -e
cd "$(dirname "$0")"

# The Up button: a folder with an arrow pointing up, on the magenta the image
# button treats as transparent (drawn without smoothing, so that no edge
# pixel blends with it), 16 by 16 pixels; grey when disabled.
up() {
    convert -size 16x16 xc:'#FF00FF' +antialias \
        -fill "$2" -draw 'rectangle 0,4 5,6' -draw 'rectangle 0,6 12,14' \
        -fill "$3" -draw 'polygon 10,1 15,6 12,6 12,11 8,11 8,6 5,6' \
        -type TrueColor -depth 8 "BMP3:$1"
}
up UpFolder.bmp '#E0A82E' '#1E6FD9'
up UpFolderDisabled.bmp '#B9B9B9' '#8C8C8C'
