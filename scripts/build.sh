#!/usr/bin/env bash
# Configures and builds the program, its tests and benchmarks in build/ (one tree, ccache).
#   CORVANE_BUILD_DIR  build tree (default build/)
#   CORVANE_JOBS       parallel compile jobs (default: every core)
# The compiler cache lives outside the clone (~/.cache/corvane-ccache), so a fresh clone, another
# work tree of the same repository and CI all reuse it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$here/build}"
source "$here/scripts/ccache-env.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --parallel "${CORVANE_JOBS:-$(nproc)}"
