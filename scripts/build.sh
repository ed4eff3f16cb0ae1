#!/usr/bin/env bash
# Configures and builds the program, its tests and benchmarks in build/ (one tree, ccache).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$here/build}"
export CCACHE_DIR="${CCACHE_DIR:-$here/.ccache}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --parallel "$(nproc)"
