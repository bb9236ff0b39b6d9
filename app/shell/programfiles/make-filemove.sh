#!/usr/bin/env bash
# Draws the copy animation (a sheet flying from a folder onto a disk) with
# ImageMagick and writes it as filemove.avi, an animated GIF that loops.
# Run by hand when the picture changes; the build only copies the result.
set -euo pipefail
out=${1:-$(dirname "$0")/filemove.avi}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in $(seq 0 11); do
  x=$((70 + i * 20))
  y=$(awk -v i="$i" 'BEGIN { printf "%d", 52 - 30 * sin(3.14159265 * i / 11) }')
  convert -size 300x90 xc:'#f0f0f0' \
    -fill '#e8c050' -stroke '#8a6a10' -draw "roundrectangle 10,30 70,80 4,4" \
    -draw "polygon 10,30 10,24 32,24 38,30" \
    -fill '#3050a0' -stroke '#102050' -draw "rectangle 232,28 286,82" \
    -fill '#c0c8d8' -draw "rectangle 242,28 276,46" -fill '#ffffff' -draw "rectangle 240,58 278,82" \
    -fill white -stroke '#404040' \
    -draw "polygon $x,$y $((x + 18)),$y $((x + 24)),$((y + 6)) $((x + 24)),$((y + 28)) $x,$((y + 28))" \
    -stroke '#8080a0' -draw "line $((x + 4)),$((y + 10)) $((x + 20)),$((y + 10))" \
    -draw "line $((x + 4)),$((y + 16)) $((x + 20)),$((y + 16))" \
    -draw "line $((x + 4)),$((y + 22)) $((x + 20)),$((y + 22))" \
    "$work/f$(printf %02d "$i").png"
done
convert -delay 8 -loop 0 "$work"/f*.png -layers Optimize "gif:$out"
