#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Re-makes the window's pictures and the program icon with ImageMagick 6
# (apt-get install imagemagick fonts-dejavu-core). The results are committed, so
# building the program does not need this script.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# The window's pictures at 1x and, named @2x, the banner at twice that for
# high DPI, where the window takes the larger one.
for s in 1 2; do
  suffix=$([ "$s" = 2 ] && echo '@2x' || true)

  # Banner, 334 x 168: a dusk gradient with the program's name and a row of notes.
  convert -size $((334 * s))x$((168 * s)) gradient:'#1d2b53'-'#7e2553' \
    \( -size $((334 * s))x$((168 * s)) xc:none -fill '#ffffff22' \
      -draw "circle $((270 * s)),$((40 * s)) $((330 * s)),$((40 * s))" \
      -draw "circle $((60 * s)),$((150 * s)) $((110 * s)),$((150 * s))" \) \
    -composite \
    -font "$font" -fill white -pointsize $((34 * s)) -gravity center -annotate +0-$((18 * s)) 'Tessaroon' \
    -pointsize $((14 * s)) -fill '#ffccaa' -annotate +0+$((22 * s)) 'game music track replacer' \
    -fill '#ffffffaa' -pointsize $((22 * s)) -gravity south -annotate +0+$((8 * s)) '♪  ♫  ♪  ♫  ♪' \
    -quality 88 "banner$suffix.jpg"

  # Badge, 88 x 31, animated and looping without end: a level meter that
  # bounces. At 1x only: a movie's frames carry no scale for Qt to draw at.
  [ "$s" = 1 ] || continue
  frames=()
  for heights in "6 14 22 10 18" "14 22 10 18 6" "22 10 18 6 14" "10 18 6 14 22" "18 6 14 22 10"; do
    draw=()
    x=6
    for h in $heights; do
      draw+=(-draw "rectangle $((x * s)),$(((27 - h) * s)) $(((x + 4) * s + s - 1)),$((27 * s + s - 1))")
      x=$((x + 7))
    done
    frame=$(mktemp --suffix=.png)
    convert -size $((88 * s))x$((31 * s)) xc:'#1d2b53' -fill '#ff77a8' "${draw[@]}" \
      -font "$font" -fill white -pointsize $((11 * s)) -annotate +$((44 * s))+$((20 * s)) 'MP3' "$frame"
    frames+=("$frame")
  done
  convert -delay 15 -loop 0 "${frames[@]}" "badge$suffix.gif"
  rm -f "${frames[@]}"
done

# Program icon, 256 x 256: a note on a rounded square.
convert -size 256x256 xc:none -fill '#7e2553' -draw 'roundrectangle 8,8 248,248 40,40' \
  -font "$font" -fill white -pointsize 170 -gravity center -annotate +0+10 '♫' tessaroon.png

# The icon at the sizes desktops ask for, for the package's hicolor theme.
for size in 16 24 32 48 64 128 256; do
  mkdir -p "../packaging/icons/${size}x${size}"
  convert tessaroon.png -resize "${size}x${size}" -depth 8 "../packaging/icons/${size}x${size}/tessaroon.png"
done

# The Windows icon: the same sizes in one .ico, for the program and its installer.
convert tessaroon.png -define icon:auto-resize=256,64,48,32,24,16 ../packaging/windows/tessaroon.ico

# The marks of the lists, 16 x 16 and twice that for high DPI, drawn for the
# white the lists always have (a desktop theme's icons are drawn for its own
# background, and a dark theme's vanish on white): a warning triangle, the
# circular arrow of a replaced track, and the crossed arrows of a track with
# a pool of songs.
for scale in 1 2; do
  suffix=$([ "$scale" = 2 ] && echo '@2x' || true)
  s=$((16 * scale))
  convert -size ${s}x${s} xc:none -fill '#e8a317' -stroke '#7a4f00' -strokewidth "$scale" \
    -draw "polygon $((8 * scale)),$scale $((15 * scale)),$((15 * scale)) $scale,$((15 * scale))" \
    -stroke none -fill black -font "$font" -pointsize $((11 * scale)) -gravity center \
    -annotate +0+$((2 * scale)) '!' "warning$suffix.png"
  convert -size ${s}x${s} xc:none -font "$font" -fill '#1f5fbf' -pointsize $((15 * scale)) \
    -gravity center -annotate +0+0 '↻' "replaced$suffix.png"
  convert -size ${s}x${s} xc:none -font "$font" -fill '#1e8a3c' -pointsize $((13 * scale)) \
    -gravity center -annotate +0+0 '⇄' "pool$suffix.png"
done
