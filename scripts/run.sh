#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it. Without a display the program says
# so (and how to get one: xvfb-run -a bash scripts/run.sh) and ends with a non-zero exit code.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
build="${CORVANE_BUILD_DIR:-$here/build}"
exec "$build/app/corvane" "$@"
