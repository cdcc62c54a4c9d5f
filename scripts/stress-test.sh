#!/usr/bin/env bash
# Runs a build's test suite RUNS times the way a small, busy CI machine runs it: ctest pinned to
# the cores STRESS_CPUS (default 0,1) while a busy loop keeps every other core at work. Stops at
# the first failing run and prints one line per run; the busy loops end with the script.
#
#   scripts/stress-test.sh BUILD_DIR RUNS [ctest arguments...]
#   STRESS_CPUS=all scripts/stress-test.sh build 10 -j 15   # unpinned, with every core busy too
#
# STRESS_SPARE lists cores that get no busy loop (another pinned job's). The environment (the
# sanitizers' options) is passed on to ctest. Each run's output is kept in BUILD_DIR/stress-run-K.log.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 BUILD_DIR RUNS [ctest arguments...]" >&2; exit 2; }
build=$1 runs=$2
shift 2
cpus=${STRESS_CPUS:-0,1}

# The cores of a list such as "0,1" or "0-3,8", one a line.
expand() {
  local part
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}

online=$(expand "$(cat /sys/devices/system/cpu/online)")
spare=$(expand "${STRESS_SPARE:-}")
if [ "$cpus" = all ]; then
  pin=()
else
  pin=(taskset -c "$cpus")
  spare=$(printf '%s\n' $spare $(expand "$cpus"))
fi
busy=$(comm -23 <(sort -u <<<"$online") <(sort -u <<<"$spare"))

loops=()
stop_loops() {
  [ ${#loops[@]} -eq 0 ] && return
  kill "${loops[@]}" 2>/dev/null || true
  wait "${loops[@]}" 2>/dev/null || true
  loops=()
}
trap stop_loops EXIT
trap 'exit 130' INT TERM
for c in $busy; do
  taskset -c "$c" bash -c 'while :; do :; done' &
  loops+=($!)
done
echo "stress: ${runs} runs of ctest $* on cores ${cpus}, a busy loop on each of ${#loops[@]} cores"

for ((k = 1; k <= runs; k++)); do
  log=$build/stress-run-$k.log
  start=$(date +%s.%N)
  if (cd "$build" && "${pin[@]}" ctest "$@") >"$log" 2>&1; then result=passed; else result=failed; fi
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')
  counts=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  total=${counts##* }
  failed=${counts%% *}
  echo "run $k: $result, ${total:-?} tests (${failed:-?} failed), ${seconds} s"
  if [ "$result" = failed ]; then
    grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)' "$log" || tail -n 40 "$log"
    echo "stress: run $k failed (log: $log)"
    exit 1
  fi
done
echo "stress: ${runs} of ${runs} runs passed"
