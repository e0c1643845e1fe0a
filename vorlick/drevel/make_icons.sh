#!/bin/sh
# Draws the three menu icons of the Drevel64.dll stand-in with ImageMagick.
# The results are committed; run again only to change the pictures.
#   Admin.ico     426  compress with administrator rights: a box under a shield
#   SafeFolder.ico 427 extract to a safe folder: a folder with a green shield
#   Fast.ico      430  fast extraction: a box with a lightning bolt
set -e
cd "$(dirname "$0")"

icon() { # name, then the drawing of a 256x256 picture
    name=$1; shift
    for s in 16 24 32 48; do
        convert -size 256x256 xc:none "$@" -resize ${s}x${s} "i$s.png"
    done
    convert i16.png i24.png i32.png i48.png -depth 8 "$name"
    rm -f i16.png i24.png i32.png i48.png
}

icon Admin.ico \
    -fill '#8D6E63' -draw 'rectangle 24,96 176,232' \
    -fill '#D7CCC8' -draw 'rectangle 24,96 176,124' \
    -fill '#1E88E5' -draw 'polygon 184,40 244,64 244,140 184,212 124,140 124,64' \
    -fill '#FDD835' -draw 'polygon 184,64 222,80 222,136 184,180'

icon SafeFolder.ico \
    -fill '#F2C14E' -draw 'roundrectangle 16,72 208,220 16,16' -draw 'rectangle 16,52 96,84' \
    -fill '#2E7D32' -draw 'polygon 188,100 248,124 248,184 188,244 128,184 128,124' \
    -fill white -draw 'polygon 160,170 180,192 222,146 230,154 180,208 152,178'

icon Fast.ico \
    -fill '#E4572E' -draw 'roundrectangle 16,56 240,232 24,24' \
    -fill '#FFE0B2' -draw 'rectangle 16,56 240,92' \
    -fill '#FFEB3B' -stroke '#5D4037' -strokewidth 6 \
    -draw 'polygon 150,16 80,140 124,140 100,248 184,108 138,108 176,16'
