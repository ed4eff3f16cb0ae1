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
#   CORVANE_TEST_SHARDS ON: CTest runs each test program in shards of about a dozen cases, a
#                       process a shard (cmake/corvane.cmake, corvane_register_tests); OFF: a test
#                       and a process per case, so that `ctest -R Suite.Case` picks one. CI (CI=true)
#                       takes ON unless this says otherwise: the suite takes half the time on two
#                       cores. Elsewhere OFF by default.
#   CORVANE_BENCH       ON: the benchmarks under bench/ are built too (scripts/bench.sh runs them);
#                       OFF: they are left out. CI (CI=true) takes OFF unless this says otherwise:
#                       it never runs them, and they are about a tenth of the tree's compile time.
#                       Elsewhere ON by default.
# The compiler cache lives outside the clone (~/.cache/corvane-ccache), so a fresh clone, another
# work tree of the same repository and CI all reuse it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$here/build}"
source "$here/scripts/ccache-env.sh"

if [ "${CI:-}" = true ]; then
  debug_info="${CORVANE_DEBUG_INFO:-lines}"
  shards="${CORVANE_TEST_SHARDS:-ON}"
  bench="${CORVANE_BENCH:-OFF}"
else
  debug_info="${CORVANE_DEBUG_INFO:-full}"
  shards="${CORVANE_TEST_SHARDS:-OFF}"
  bench="${CORVANE_BENCH:-ON}"
fi
case "$shards" in
  ON | OFF) ;;
  *) echo "build: CORVANE_TEST_SHARDS is ON or OFF, not \"$shards\"" >&2; exit 2 ;;
esac
case "$bench" in
  ON | OFF) ;;
  *) echo "build: CORVANE_BENCH is ON or OFF, not \"$bench\"" >&2; exit 2 ;;
esac
case "$debug_info" in
  full) flags="-O2 -g -DNDEBUG" ;;
  lines) flags="-O2 -g1 -DNDEBUG" ;;
  *) echo "build: CORVANE_DEBUG_INFO is \"full\" or \"lines\", not \"$debug_info\"" >&2; exit 2 ;;
esac
echo "build: debug information $debug_info ($flags), test shards $shards, benchmarks $bench"

# A tree configured with the other kind is configured again (a change of debug information then
# rebuilds its objects; a change of shards only registers the tests anew, of benchmarks adds or
# leaves out their programs).
if [ ! -f "$build/build.ninja" ] ||
   ! grep -qxF "CMAKE_CXX_FLAGS_RELWITHDEBINFO:STRING=$flags" "$build/CMakeCache.txt" ||
   ! grep -qxF "CORVANE_TEST_SHARDS:BOOL=$shards" "$build/CMakeCache.txt" ||
   ! grep -qxF "CORVANE_BENCH:BOOL=$bench" "$build/CMakeCache.txt"; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DCORVANE_TEST_SHARDS="$shards" -DCORVANE_BENCH="$bench"
fi
cmake --build "$build" --parallel "${CORVANE_JOBS:-$(nproc)}"
