#!/bin/sh
# The same cover as one ImageMagick 6 `convert` command, for comparing speed (bench/comparar).
# usage: portada_im.sh FONTDIR PICTURE ANSWERS OUT
#   FONTDIR holds Roboto.ttf, Sketch.ttf, Bebas.ttf; ANSWERS five lines
#   (title, subtitle, author, publisher, colour letter).
# Text: caption: (ImageMagick's own word wrap at a 2180 px width) for the title
# and subtitle, -annotate for publisher and author, same fonts and pixel sizes
# (-pointsize at the default 72 dpi is the em in pixels). Line spacing set with
# -interline-spacing to the program's 1.5 x (size x 72/96) baseline step.
# Output: PNG24 (8-bit RGB, colour type 2), -quality 65 = zlib level 6 +
# adaptive filtering, ancillary chunks stripped.
# Threads: ImageMagick uses OpenMP; set MAGICK_THREAD_LIMIT=1 for one thread.
set -eu
[ $# -eq 4 ] || { echo "usage: $0 FONTDIR PICTURE ANSWERS OUT" >&2; exit 2; }
F=$1 PIC=$2 ANS=$3 OUT=$4
TITLE=$(sed -n 1p "$ANS"); SUB=$(sed -n 2p "$ANS")
AUTHOR=$(sed -n 3p "$ANS"); PUB=$(sed -n 4p "$ANS"); LETTER=$(sed -n 5p "$ANS")
case $LETTER in
  N) THEME='rgb(0,0,0)' ;; R) THEME='rgb(202,31,0)' ;; V) THEME='rgb(29,149,27)' ;;
  M) THEME='rgb(223,217,26)' ;; *) THEME='rgb(60,92,153)' ;;
esac
AUTHCOL=$THEME; [ "$LETTER" = M ] && AUTHCOL='rgb(0,0,0)'
# caption tops: first baseline (634.7 title, 66.5 subtitle) minus the font ascent
exec convert -size 2480x3508 xc:white \
  -fill "$THEME" -draw 'rectangle 0,200 2479,1119' \
  "$PIC" -geometry +200+1320 -composite \
  \( -size 2180x -background none -font "$F/Roboto.ttf" -pointsize 135 \
     -interline-spacing -7 -fill 'rgba(255,255,255,0.902)' caption:"$TITLE" \) \
  -geometry +150+509 -composite \
  \( -size 2180x -background none -font "$F/Roboto.ttf" -pointsize 72 \
     -interline-spacing -4 -fill 'rgba(0,0,0,0.902)' caption:"$SUB" \) \
  -geometry +150+0 -composite \
  -font "$F/Sketch.ttf" -pointsize 100 -fill "$THEME" -annotate +140+3378 "$PUB" \
  -font "$F/Bebas.ttf" -pointsize 72 -fill "$AUTHCOL" -annotate +1652+3378 "$AUTHOR" \
  -fill "$THEME" -draw 'rectangle 60,0 2419,19' -draw 'rectangle 60,3488 2419,3507' \
  -strip -define png:exclude-chunks=all -quality 65 "PNG24:$OUT"
