#!/usr/bin/env bash
# The main window's share of a core over 15 s at rest and playing the bundled sample card at x1,
# beside the decoding alone (bench_window_cpu), on a virtual X display as on a desktop. Prints the
# machine's load before and after. Run after scripts/build.sh.
#   bench/window_cpu.sh [benchmark options]
#   bench/window_cpu.sh --against OLD_BENCH_BINARY [--runs N] [benchmark options]
# The second form alternates the given (older) binary and this build's N times each (default 3),
# each run on its own display, and prints each run's share with the load it ran at: a change is
# only seen against its baseline measured back to back at the same load.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$here/build}"
current="$build/bench/bench_window_cpu"
against=""
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --against) against="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) break ;;
  esac
done
run() {
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
}
if [ -z "$against" ]; then
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  run "$current" "$@"
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi
for i in $(seq 1 "$runs"); do
  for which in baseline current; do
    binary="$current"
    [ "$which" = baseline ] && binary="$against"
    load="$(cut -d' ' -f1 /proc/loadavg)"
    # Counters print with a unit suffix (m: thousandths).
    result="$(run "$binary" "$@" 2>/dev/null | { grep -o 'core_share=[^ ]* frames=[^ ]*.*' || true; } | tr '\n' ' ')"
    echo "run $i $which load $load: $result"
  done
done
