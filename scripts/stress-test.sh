#!/usr/bin/env bash
# Runs the built test suite several times on a busy machine: stress-ng keeps every
# core busy meanwhile, as on a loaded workstation or CI machine. A test that fails
# here but passes alone waits for time instead of a condition, or has found a race.
#
#   scripts/stress-test.sh [RUNS] [-- CTEST-ARGS...]
#
# RUNS defaults to 5; BUILD_DIR names the build (default build, built by
# scripts/test.sh first). Each run's output goes to BUILD_DIR/stress-N.log; the
# script ends with a line per run and exits 1 when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
build="${BUILD_DIR:-build}"
command -v stress-ng >/dev/null || { echo "stress-ng is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "no build in $build: run scripts/test.sh first" >&2; exit 1; }

stress-ng --cpu "$(nproc)" --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null || true' EXIT

failed=0
summary=()
for i in $(seq 1 "$runs"); do
  log="$build/stress-$i.log"
  start=$(date +%s)
  if (cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@") >"$log" 2>&1; then
    summary+=("run $i: passed in $(( $(date +%s) - start )) s")
  else
    failed=1
    summary+=("run $i: FAILED in $(( $(date +%s) - start )) s: $(grep -E '^\s+[0-9]+ - ' "$log" | tr -s ' ' | tr '\n' ';')")
  fi
  echo "${summary[-1]}"
done
printf '%s\n' "${summary[@]}" >"$build/stress-summary.txt"
exit "$failed"
