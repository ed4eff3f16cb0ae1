# Runs test programs whole under a sanitizer, in shards side by side, for scripts/sanitize.sh.
# A sanitizer makes every process start cost about half a second (shadow memory, the runtime's own
# start, the loading of Qt's and FFmpeg's libraries), as much as a typical test: one process per
# shard of a program instead of one per test, as CTest would start them, takes the ASan run to a
# third of its processor time.
#   run_test_programs <build tree> <jobs> <gtest filter> <repeats> <program under the tree>...
# Fails when a shard fails (its output is shown whole: the failed tests and any sanitizer report),
# and when the filter matches no test in any program.
tests_per_shard=12
source "$(dirname "${BASH_SOURCE[0]}")/../side_by_side.sh"

# One shard of a program, as CTest would run its tests: from the program's folder, offscreen, with
# the folder's config folder.
run_shard() { # build filter repeats program index total
  local build="$1" filter="$2" repeats="$3" program="$4" k="$5" total="$6"
  local dir
  dir="$(dirname "$build/$program")"
  cd "$dir"
  local begun="$SECONDS" status=0
  QT_QPA_PLATFORM=offscreen CORVANE_CONFIG_DIR="$dir/config" GTEST_TOTAL_SHARDS="$total" \
    GTEST_SHARD_INDEX="$k" timeout 1800 "$build/$program" --gtest_filter="$filter" \
    --gtest_repeat="$repeats" --gtest_brief=1 || status=$?
  # The shard's time, the last line of its log: the run names its slowest shards.
  echo "shard time: $((SECONDS - begun)) s"
  return "$status"
}

run_test_programs() {
  local build="$1" jobs="$2" filter="$3" repeats="$4"
  shift 4
  local logs="$build/test-logs"
  rm -rf "$logs"
  mkdir -p "$logs"
  local shards=() program listed count total k all=0
  for program in "$@"; do
    # A program that cannot even list its tests fails the run; it is never passed over as empty.
    if ! listed="$("$build/$program" --gtest_filter="$filter" --gtest_list_tests)"; then
      echo "sanitize: $program could not list its tests" >&2
      return 1
    fi
    count="$(grep -c '^  ' <<<"$listed" || true)"
    all=$((all + count))
    total=$(((count + tests_per_shard - 1) / tests_per_shard))
    for ((k = 0; k < total; ++k)); do
      shards+=("$program $k $total")
    done
  done
  if [ "$all" -eq 0 ]; then
    echo "sanitize: the filter $filter matches no test" >&2
    return 1
  fi
  echo "sanitize: $all tests in ${#shards[@]} shards, $jobs at once, $repeats run(s) each"

  local status=0 failed=0 shard
  local times=()
  pool_jobs="$jobs"
  pool_done() { # shard log exit-code
    local took
    took="$(sed -n 's/^shard time: \([0-9]*\) s$/\1/p' "$2" | tail -n 1)"
    times+=("${took:-?} s  $1")
    if [ "$3" -ne 0 ]; then
      echo "sanitize: shard $1 failed (exit $3):" >&2
      cat "$2" >&2
      failed=$((failed + 1))
      status=1
    fi
  }
  for shard in "${shards[@]}"; do
    pool_run "$shard" "$logs/${shard//[\/ ]/_}.log" run_shard "$build" "$filter" "$repeats" $shard
  done
  pool_wait
  echo "sanitize: the slowest shards (a shard is a program, its index and its count of shards):"
  printf '%s\n' "${times[@]}" | sort -rn | head -n 8 | sed 's/^/sanitize:   /'
  if [ "$status" -ne 0 ]; then
    echo "sanitize: $failed of ${#shards[@]} shards failed; the failed tests:" >&2
    grep -h '^\[  FAILED  \] [A-Za-z]' "$logs"/*.log | sed 's/ ([0-9]* ms)$//' | sort -u >&2 || true
  else
    echo "sanitize: all ${#shards[@]} shards passed ($all tests)"
  fi
  return "$status"
}
