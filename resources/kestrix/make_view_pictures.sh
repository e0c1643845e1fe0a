#!/bin/sh
# Draws the extraction window's pictures with ImageMagick: the sixteen state
# bands of its top (with and without the banner, each with and without the
# protection shield), the mark beside the banner and the two result icons.
# The results are committed; run again only to change the pictures.
set -e
cd "$(dirname "$0")"

# A band at twice the window's size: 80 px high at 96 dpi, as wide as the
# window's client area (402 px without the banner, 714 px with it).
# draw_band <width> <from colour> <to colour> <symbol> <shield 0|1> <out>
draw_band() {
    width=$1 from=$2 to=$3 symbol=$4 shield=$5 out=$6
    case $symbol in
        run) mark='polygon 78,44 102,44 102,80 118,80 90,108 62,80 78,80 rectangle 56,112 124,120' ;;
        done) mark='polygon 62,82 72,72 84,86 110,56 120,66 84,104' ;;
        partial) mark='roundrectangle 83,46 97,92 5,5 circle 90,108 90,100' ;;
        fail) mark='polygon 66,58 74,50 90,66 106,50 114,58 98,74 114,90 106,98 90,82 74,98 66,90 82,74' ;;
    esac
    shieldColour=none tickColour=none
    if [ "$shield" = 1 ]; then shieldColour='#F2C14E' tickColour=white; fi
    lines=$((width - 40))
    convert -size 160x${width} gradient:"$to-$from" -rotate 90 \
        -fill '#FFFFFF22' -draw "circle $((width - 120)),30 $((width - 20)),30" \
        -draw "circle $((width - 260)),170 $((width - 170)),170" \
        -fill white -draw 'circle 90,80 90,28' -fill "$from" -draw "$mark" \
        -fill "$shieldColour" -stroke "$tickColour" -strokewidth 3 \
        -draw 'polygon 132,28 156,36 156,58 132,76 108,58 108,36' -stroke none \
        -fill "$tickColour" -draw 'polygon 124,52 130,58 142,44 146,48 130,64 120,56' \
        -fill '#FFFFFFDD' -draw "roundrectangle 180,56 $((lines * 5 / 10)),68 6,6" \
        -fill '#FFFFFF99' -draw "roundrectangle 180,88 $((lines * 7 / 20)),98 5,5" \
        -depth 8 -strip -define png:compression-level=9 "$out"
}

# Ids: without banner 1031-1034 (1044-1047 protected), with banner 1039-1042
# (1048-1051 protected); in each group running, all done, failed, partial.
band_set() {
    width=$1 first=$2 shield=$3
    draw_band $width '#2F6FB3' '#5B9BE0' run $shield Top$first.png
    draw_band $width '#2E7D32' '#5CB860' done $shield Top$((first + 1)).png
    draw_band $width '#B23A3A' '#E0605C' fail $shield Top$((first + 2)).png
    draw_band $width '#C77C0A' '#F2B14A' partial $shield Top$((first + 3)).png
}
band_set 804 1031 0
band_set 804 1044 1
band_set 1428 1039 0
band_set 1428 1048 1

# The mark beside the banner, 24 x 18 px at 96 dpi: a grey tag with an "i".
convert -size 48x36 xc:none -fill '#8A8F98' -draw 'roundrectangle 1,1 46,34 8,8' \
    -fill white -draw 'circle 24,10 24,7' -draw 'roundrectangle 21,15 27,29 2,2' \
    -depth 8 -strip -define png:compression-level=9 Mark1043.png

# Result icons: a green disc with a check (success), a red one with a cross.
draw_result_icon() {
    colour=$1 shape=$2 out=$3
    for s in 16 20 24 32 48; do
        convert -size 256x256 xc:none -fill "$colour" -draw 'circle 128,128 128,12' \
            -fill white -draw "$shape" -resize ${s}x${s} r$s.png
    done
    convert r16.png r20.png r24.png r32.png r48.png -depth 8 "$out"
    rm -f r16.png r20.png r24.png r32.png r48.png
}
draw_result_icon '#2E9E44' 'polygon 62,132 86,108 112,134 172,74 196,98 112,182' ResultSuccess.ico
draw_result_icon '#D23B3B' 'polygon 70,94 94,70 128,104 162,70 186,94 152,128 186,162 162,186 128,152 94,186 70,162 104,128' ResultFailure.ico

# The icons go into the program as raw icon-image and icon-group resources
# with image ids of their own: the resource compiler numbers the images of
# every ICON statement from 1 in each file it compiles, so two resource files
# with icons would hand the linker the same image ids.
python3 - <<'PY'
import struct

def split_icon(ico, first_id, stem):
    data = open(ico, 'rb').read()
    _, kind, count = struct.unpack_from('<HHH', data, 0)
    assert kind == 1
    group = struct.pack('<HHH', 0, 1, count)
    for index in range(count):
        width, height, colours, _, planes, bits, size, offset = struct.unpack_from('<BBBBHHII', data, 6 + 16 * index)
        image_id = first_id + index
        open('%s-%d.icon' % (stem, index), 'wb').write(data[offset:offset + size])
        group += struct.pack('<BBBBHHIH', width, height, colours, 0, planes, bits, size, image_id)
    open(stem + '.group', 'wb').write(group)

split_icon('ResultFailure.ico', 10350, 'ResultFailure')
split_icon('ResultSuccess.ico', 10360, 'ResultSuccess')
PY
rm -f ResultFailure.ico ResultSuccess.ico
