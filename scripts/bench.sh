#!/usr/bin/env bash
# Runs every benchmark of the build folder given, one after another.
set -euo pipefail
build=${1:-build}
shopt -s nullglob
benches=("$build"/bench/bench_*)
[ ${#benches[@]} -eq 0 ] && { echo "no benchmarks built"; exit 0; }
for b in "${benches[@]}"; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
