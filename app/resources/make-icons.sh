#!/bin/sh
# Renders the program's pictures from their SVG sources; the PNGs are kept in the tree, so this
# runs only after an SVG changes. Needs rsvg-convert (Debian: librsvg2-bin).
set -eu
cd "$(dirname "$0")"
render() { rsvg-convert -w "$2" -h "$2" "$1" -o "$3"; }

render tavrine-16.svg 16 tavrine-16.png # the small face keeps its lines on whole pixels
for size in 32 48 64 128 256; do
    render tavrine.svg "$size" "tavrine-$size.png"
done
render radio-clock.svg 100 radio-clock-100.png
render check-mark.svg 16 check-mark-16.png
render check-mark.svg 32 check-mark-32.png
