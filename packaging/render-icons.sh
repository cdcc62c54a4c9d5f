#!/usr/bin/env bash
# Renders the application icon (resources/images/app_icon.svg) into packaging/icons at the
# hicolor sizes launchers and software centres ask for. The PNGs are kept in git, so a package
# build needs no SVG renderer; run this again after changing the icon (needs rsvg-convert, from
# librsvg2-bin, and a DejaVu font for the dong sign).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
svg=$root/resources/images/app_icon.svg
for size in 16 22 24 32 48 64 128 256 512; do
  dir=$root/packaging/icons/hicolor/${size}x${size}/apps
  mkdir -p "$dir"
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$dir/vn.farepay.farepay.png"
done
