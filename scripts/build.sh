#!/usr/bin/env bash
# Configures and builds the program, its tests and benchmarks in build/ (one tree, ccache).
#   CORVANE_BUILD_DIR   build tree (default build/)
#   CORVANE_JOBS        parallel compile jobs (default: every core)
#   CORVANE_DEBUG_INFO  debug information of the libraries and the program: "full" (-g, the
#                       default: a debugger sees variables and types) or "lines" (-g1: function,
#                       file and line, all a failure's backtrace or a profile needs). CI (CI=true)
#                       takes "lines" unless this says otherwise: a CI run never starts a debugger,
#                       and full information costs about a sixth more compile time on the libraries
#                       and objects five to ten times larger for the linker and the cache. The tests
#                       and benchmarks keep line tables either way (cmake/corvane.cmake).
# The compiler cache lives outside the clone (~/.cache/corvane-ccache), so a fresh clone, another
# work tree of the same repository and CI all reuse it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$here/build}"
source "$here/scripts/ccache-env.sh"

if [ "${CI:-}" = true ]; then
  debug_info="${CORVANE_DEBUG_INFO:-lines}"
else
  debug_info="${CORVANE_DEBUG_INFO:-full}"
fi
case "$debug_info" in
  full) flags="-O2 -g -DNDEBUG" ;;
  lines) flags="-O2 -g1 -DNDEBUG" ;;
  *) echo "build: CORVANE_DEBUG_INFO is \"full\" or \"lines\", not \"$debug_info\"" >&2; exit 2 ;;
esac
echo "build: debug information $debug_info ($flags)"

# A tree configured with the other kind is configured again (its objects are then rebuilt).
if [ ! -f "$build/build.ninja" ] ||
   ! grep -qxF "CMAKE_CXX_FLAGS_RELWITHDEBINFO:STRING=$flags" "$build/CMakeCache.txt"; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags"
fi
cmake --build "$build" --parallel "${CORVANE_JOBS:-$(nproc)}"
