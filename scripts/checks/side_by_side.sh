#!/usr/bin/env bash
# Checks the pool of scripts/side_by_side.sh that runs the fuzz targets and the sanitizer shards:
# jobs that end together are each reported once with their own exit code, a job killed by a signal
# is reported failed, a command that fails half way stops there (errexit stays on inside a job), and
# the pool's wait comes back. Run by CTest (tests/CMakeLists.txt).
set -euo pipefail
source "$(dirname "$0")/../side_by_side.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

declare -A reported=()
pool_done() { # name log exit-code
  reported[$1]="${reported[$1]:-}$3 "
}

# Every batch of eight ends at the same moment: they sleep until the next tenth of a second. The
# pause is worked out by the shell itself: date and cut for it were a subshell and two processes
# more a job, near half the test's time on a busy machine.
ends_together() { # exit-code
  # The clock's microseconds, whatever character the locale puts before them.
  local now="${EPOCHREALTIME//[!0-9]/}" pause
  printf -v pause '0.%06d' $((100000 - 10#${now: -6} % 100000))
  sleep "$pause"
  exit "$1"
}
killed() {
  kill -KILL "$BASHPID"
}
half_way() { # marker
  false
  echo "ran on" >"$1"
}

pool_jobs=8
expected=()
for i in $(seq 0 159); do
  case $((i % 40)) in
    7) pool_run "job$i" "$work/job$i.log" killed; expected[i]=137 ;;
    13) pool_run "job$i" "$work/job$i.log" half_way "$work/marker$i"; expected[i]=1 ;;
    *) pool_run "job$i" "$work/job$i.log" ends_together $((i % 5)); expected[i]=$((i % 5)) ;;
  esac
done
pool_wait

status=0
for i in $(seq 0 159); do
  if [ "${reported[job$i]:-}" != "${expected[i]} " ]; then
    echo "job$i: reported \"${reported[job$i]:-nothing}\", expected \"${expected[i]}\"" >&2
    status=1
  fi
done
if [ "${#reported[@]}" -ne 160 ]; then
  echo "reported ${#reported[@]} jobs of 160" >&2
  status=1
fi
if compgen -G "$work/marker*" >/dev/null; then
  echo "a command went on after a failed step" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "side by side: 160 jobs, each reported once with its exit code"
exit "$status"
