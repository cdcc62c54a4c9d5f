#!/usr/bin/env bash
# `scripts/screenshots.sh [BUILD] [DIR]`: walks through the application against an in-process
# sandbox and writes a PNG of every screen, the alert, the toast, the loading overlay and the
# date picker popup into DIR (default docs/screenshots). Renders offscreen: no display needed.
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
ls "$out"/*.png
