#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang, ASan and UBSan in the tree of
# `scripts/sanitize.sh asan` (scripts/sanitizers/trees.sh: the libraries are compiled once for the
# sanitizer tests and the fuzz targets) and runs each for a fixed number of runs with a fixed seed
# over its committed corpus (fuzz/corpus/<target>/). Exits non-zero when a target crashes; skips
# when clang is missing.
# A target's own libFuzzer options (one per line, "#" starts a comment line), for example a lower
# run count for a slower target, live in fuzz/<target>.options and win over the defaults.
#   CORVANE_ASAN_BUILD_DIR  build tree (default build-asan/, shared with scripts/sanitize.sh asan)
#   CORVANE_FUZZ_RUNS       runs of every target (default 20000, about a minute for a fast target,
#                           or the target's own count)
#   CORVANE_JOBS            parallel compile jobs and targets run at once (default: every core)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/sanitizers/trees.sh"
source "$here/scripts/side_by_side.sh"
source "$here/scripts/phase_times.sh"

if ! require_clang fuzz 2>/dev/null; then
  echo "fuzz: clang is not installed, fuzz targets skipped"
  exit 0
fi

build="$asan_tree"
phase_begin "fuzz: the targets' build"
configure_asan_tree
targets=()
for source in "$here"/fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" --target "${targets[@]}" --parallel "${CORVANE_JOBS:-$(nproc)}"
phase_end

# The targets run side by side, as many at once as there are jobs (each is one process on one
# core); each one's output is shown whole when it ends.
jobs="${CORVANE_JOBS:-$(nproc)}"
logs="$build/fuzz-logs"
mkdir -p "$logs"

run_target() { # target
  local target="$1"
  local corpus="$here/fuzz/corpus/$target"
  # New inputs go to a scratch folder, so the committed corpus stays as it is.
  local scratch="$build/fuzz-work/$target"
  local artifacts="$build/fuzz-artifacts/$target"
  rm -rf "$scratch"
  mkdir -p "$scratch" "$artifacts"
  # An input takes well under a second even under load: one still running after two minutes is a
  # hang, reported then rather than after libFuzzer's default of twenty.
  local options=(-seed=1 -runs=20000 -max_len=1024 -timeout=120)
  if [ -f "$here/fuzz/$target.options" ]; then
    while IFS= read -r option || [ -n "$option" ]; do
      case "$option" in
        "" | "#"*) ;;
        *) options+=("$option") ;;
      esac
    done <"$here/fuzz/$target.options"
  fi
  if [ -n "${CORVANE_FUZZ_RUNS:-}" ]; then
    options+=(-runs="$CORVANE_FUZZ_RUNS")
  fi
  echo "== $target: ${options[*]}"
  "$build/fuzz/$target" "${options[@]}" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$scratch" "$corpus"
}

status=0
pool_jobs="$jobs"
pool_done() { # target log exit-code
  cat "$2"
  if [ "$3" -ne 0 ]; then
    echo "fuzz: $1 crashed; the input is in $build/fuzz-artifacts/$1" >&2
    status=1
  fi
}
phase_begin "fuzz: the targets' runs"
for target in "${targets[@]}"; do
  pool_run "$target" "$logs/$target.log" run_target "$target"
done
pool_wait
phase_end
exit "$status"
