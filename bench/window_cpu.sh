#!/usr/bin/env bash
# The main window's share of a core over 15 s at rest and playing the bundled sample card at x1,
# beside the decoding alone (bench_window_cpu), on a virtual X display as on a desktop. Prints the
# machine's load before and after. Run after scripts/build.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$here/build}"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bench/bench_window_cpu" "$@"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
