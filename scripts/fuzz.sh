#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang, ASan and UBSan in their own tree and
# runs each for a fixed number of runs with a fixed seed over its committed corpus
# (fuzz/corpus/<target>/). Exits non-zero when a target crashes; skips when clang is missing.
#   CORVANE_FUZZ_BUILD_DIR  build tree (default build-fuzz/)
#   CORVANE_FUZZ_RUNS       runs per target (default 20000, about a minute)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang is not installed, fuzz targets skipped"
  exit 0
fi

build="${CORVANE_FUZZ_BUILD_DIR:-$here/build-fuzz}"
runs="${CORVANE_FUZZ_RUNS:-20000}"
export CCACHE_DIR="${CCACHE_DIR:-$here/.ccache}"

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON
fi

status=0
for source in "$here"/fuzz/fuzz_*.cpp; do
  target="$(basename "$source" .cpp)"
  cmake --build "$build" --target "$target" --parallel "$(nproc)"
  corpus="$here/fuzz/corpus/$target"
  # New inputs go to a scratch folder, so the committed corpus stays as it is.
  scratch="$build/fuzz-work/$target"
  artifacts="$build/fuzz-artifacts/$target"
  rm -rf "$scratch"
  mkdir -p "$scratch" "$artifacts"
  echo "== $target: $runs runs"
  if ! "$build/fuzz/$target" -seed=1 -runs="$runs" -max_len=1024 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$scratch" "$corpus"; then
    echo "fuzz: $target crashed; the input is in $artifacts" >&2
    status=1
  fi
done
exit "$status"
