#!/bin/sh
# Draws Kestrix's program icons and the safe-folder picture with ImageMagick.
# The results are committed; run again only to change the pictures.
set -e
cd "$(dirname "$0")"

# A kestrel-orange rounded square with a white arrow leaving an open box.
draw_icon() {
    size=$1 out=$2
    convert -size 256x256 xc:none \
        -fill '#E4572E' -draw 'roundrectangle 16,16 240,240 40,40' \
        -fill white -draw 'polygon 128,40 196,112 152,112 152,168 104,168 104,112 60,112' \
        -fill '#FFE0B2' -draw 'rectangle 56,184 200,212' \
        -resize ${size}x${size} "$out"
}
for s in 16 32 48; do draw_icon $s k$s.png; done
convert k16.png k32.png k48.png -depth 8 Kestrix.ico
convert k16.png k32.png -depth 8 KestrixSmall.ico
rm -f k16.png k32.png k48.png

# The safe-folder picture of the suspicious-file warning: a shield over a
# folder on a pale band, 300 by 60 pixels.
convert -size 300x60 xc:'#EAF2FB' \
    -fill '#F2C14E' -draw 'roundrectangle 14,18 58,50 4,4' -draw 'rectangle 14,14 30,20' \
    -fill '#2E7D32' -draw 'polygon 44,22 60,28 60,40 44,52 28,40 28,28' \
    -fill white -draw 'polygon 37,36 42,42 52,31 54,33 42,46 35,38' \
    -fill '#1F3A5F' -draw 'rectangle 76,22 280,26' -draw 'rectangle 76,34 230,38' \
    -depth 8 -strip -define png:compression-level=9 SafeFolder.png
