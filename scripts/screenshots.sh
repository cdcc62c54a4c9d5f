#!/usr/bin/env bash
# `scripts/screenshots.sh [BUILD] [DIR]`: walks through the application against an in-process
# sandbox and writes a PNG of every screen, the alert, the toast, the loading overlay and the
# date picker popup, a receipt and the phone-sized screens into DIR (default docs/screenshots).
# Renders offscreen; the phone pictures on Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
out=${2:-$root/docs/screenshots}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
cmake --build "$build" --target tests_desktop >/dev/null
mkdir -p "$out"
FAREPAY_SCREENSHOTS="$out" QT_QPA_PLATFORM=offscreen "$build/tests/tests_desktop" --gtest_filter='Screenshots.*' \
  --gtest_brief=1
# The phone pictures on a 360 × 720 X display (Xvfb).
FAREPAY_SCREENSHOTS="$out" xvfb-run -a -s "-screen 0 360x720x24" env QT_QPA_PLATFORM=xcb \
  "$build/tests/tests_desktop" --gtest_filter='PhoneDisplay.*' --gtest_brief=1
ls "$out"/*.png
