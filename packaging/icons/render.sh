#!/usr/bin/env bash
# Draws the PNG sizes of the icon from norvane.svg into hicolor/ (the files are kept in the
# repository, so building needs no SVG renderer). Run after changing the SVG.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$here/hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$here/norvane.svg" -o "$here/hicolor/${size}x${size}/apps/norvane.png"
done
