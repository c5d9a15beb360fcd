#!/bin/sh
# Packs the program's pictures (rendered by app/resources/make-icons.sh) into the icon files of
# the Windows resources; run after those pictures change. Needs ImageMagick.
set -eu
cd "$(dirname "$0")"
pictures=../../resources
convert "$pictures/tavrine-16.png" "$pictures/tavrine-32.png" "$pictures/tavrine-48.png" \
    "$pictures/tavrine-64.png" "$pictures/tavrine-128.png" "$pictures/tavrine-256.png" tavrine.ico
convert "$pictures/radio-clock-100.png" radio-clock.ico
convert "$pictures/check-mark-16.png" check-mark.ico
