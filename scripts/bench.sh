#!/usr/bin/env bash
# Runs every benchmark of the build folder given, one after another. The capture benchmark
# compares with the current zxing-cpp release, zxing-wasm under node: it is installed here into a
# cache folder outside the tree (once), and skipped, with the reason, when node or npm is missing.
set -euo pipefail
build=${1:-build}
shopt -s nullglob
benches=("$build"/bench/bench_*)
[ ${#benches[@]} -eq 0 ] && { echo "no benchmarks built"; exit 0; }

reference=${XDG_CACHE_HOME:-$HOME/.cache}/farepay/zxing-wasm
if command -v node >/dev/null && command -v npm >/dev/null; then
  if [ ! -d "$reference/node_modules/zxing-wasm" ]; then
    mkdir -p "$reference"
    npm install --prefix "$reference" --no-audit --no-fund --silent zxing-wasm@3.1.8 >/dev/null \
      || echo "zxing-wasm could not be installed: the capture benchmark skips the current release"
  fi
  export FAREPAY_ZXING_WASM=$reference
else
  echo "node or npm is not installed: the capture benchmark skips the current zxing-cpp release"
fi

for b in "${benches[@]}"; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
