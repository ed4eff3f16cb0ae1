#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it. Without arguments it opens the bundled
# sample card that the build writes into build/sample/ (sample-card.img, a sparse card image of a
# size the recorders take). A bundled sample is also named by its short name: wlm (the extraction
# and the file output), px (the AVI backup), vt26 (the folder-layout backup), raw, card or file
# (bash scripts/run.sh wlm). Other arguments (a card image, a device or a folder) are passed to
# the program as they are. Without a display the program says so (and how to get one:
# xvfb-run -a bash scripts/run.sh) and ends with a non-zero exit code.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
build="${CORVANE_BUILD_DIR:-$here/build}"
if [ "$#" -eq 0 ]; then
  exec "$build/app/corvane" "$build/sample/sample-card.img"
fi
if [ "$#" -eq 1 ] && [ ! -e "$1" ]; then
  case "$1" in
    wlm | px | vt26 | raw | card) exec "$build/app/corvane" "$build/sample/sample-$1.img" ;;
    file) exec "$build/app/corvane" "$build/sample/sample-file" ;;
  esac
fi
exec "$build/app/corvane" "$@"
