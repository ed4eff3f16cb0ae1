#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
#   CORVANE_JOBS       parallel compile jobs (default: every core)
#   CORVANE_TEST_JOBS  tests at once (default: one more than CORVANE_JOBS: the window's shards that
#                      play a card wait on its clock part of the time, and the one more takes up
#                      what they leave)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/phase_times.sh"
bash "$here/scripts/install-deps.sh"
phase_begin "test: the program's build"
bash "$here/scripts/build.sh"
phase_end
build="${CORVANE_BUILD_DIR:-$here/build}"
cd "$build"
export QT_QPA_PLATFORM=offscreen
jobs="${CORVANE_JOBS:-$(nproc)}"
# The tests' own time closes the output: CTest's summary gives it ("Total Test time").
echo "phase: test: the tests begin at $(date +%T)"
ctest --output-on-failure --parallel "${CORVANE_TEST_JOBS:-$((jobs + 1))}" --timeout 600
