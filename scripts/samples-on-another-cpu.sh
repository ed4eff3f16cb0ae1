#!/usr/bin/env bash
# Writes the sample cards as a machine with another x86-64 processor writes them, and runs test
# programs on them: ./scripts/samples-on-another-cpu.sh [CPU] [TEST PROGRAM [GTEST FILTER]].
#
# libx264 codes the samples' pictures with floating-point SIMD code chosen by the processor (its
# macroblock-tree rate control), so a machine with other vector units (with or without AVX2, FMA or
# AVX-512) writes frames of other sizes, and every frame lies at other sectors. A test that names a
# sector of a sample for a frame passes on one machine and fails on another; run the tests that name
# frames on these samples too. The sample writer runs under qemu's user-mode emulation of CPU
# (default Nehalem: SSE4.2, no AVX), the tests natively.
set -euo pipefail
cd "$(dirname "$0")/.."
cpu="${1:-Nehalem}"
program="${2:-}"
filter="${3:-*}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if ! command -v qemu-x86_64 >/dev/null; then
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends qemu-user
fi
build="${CORVANE_BUILD_DIR:-build}"
writer="$build/tests/fixtures/corvane_sample_card"
if [ ! -x "$writer" ]; then
  echo "build the tests first (bash scripts/build.sh): $writer is missing" >&2
  exit 1
fi
samples="${CORVANE_OTHER_SAMPLES:-${TMPDIR:-/tmp}/corvane-samples-$cpu}"
if [ ! -f "$samples/sample-wlm.img" ]; then
  echo "writing the samples as a $cpu writes them into $samples (slow: emulated)"
  qemu-x86_64 -cpu "$cpu" "$writer" "$samples"
fi
for image in "$samples"/*.img; do
  if cmp -s "$image" "$build/sample/$(basename "$image")"; then
    echo "$(basename "$image"): the same bytes as this machine's"
  else
    echo "$(basename "$image"): other bytes than this machine's"
  fi
done
if [ -n "$program" ]; then
  # The tests read the samples from the folder the fixtures were built with; point it here.
  CORVANE_SAMPLES="$samples" QT_QPA_PLATFORM=offscreen "$build/tests/$program" --gtest_filter="$filter"
fi
