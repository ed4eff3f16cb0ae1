#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
build="${CORVANE_BUILD_DIR:-$here/build}"
cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --parallel "${CORVANE_JOBS:-$(nproc)}" --timeout 600
