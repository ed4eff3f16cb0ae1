#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
#   CORVANE_JOBS       parallel compile jobs (default: every core)
#   CORVANE_TEST_JOBS  tests at once (default: one more than CORVANE_JOBS: the window's shards that
#                      play a card wait on its clock part of the time, and the one more takes up
#                      what they leave)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
build="${CORVANE_BUILD_DIR:-$here/build}"
cd "$build"
export QT_QPA_PLATFORM=offscreen
jobs="${CORVANE_JOBS:-$(nproc)}"
ctest --output-on-failure --parallel "${CORVANE_TEST_JOBS:-$((jobs + 1))}" --timeout 600
