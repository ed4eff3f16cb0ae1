#!/usr/bin/env bash
# Builds and runs every benchmark program under bench/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
CORVANE_BENCH=ON bash "$here/scripts/build.sh"
build="${CORVANE_BUILD_DIR:-$here/build}"
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
