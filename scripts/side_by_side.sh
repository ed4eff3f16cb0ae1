# Sourced by scripts/fuzz.sh and scripts/sanitizers/programs.sh: runs commands side by side, at most
# pool_jobs at once, each one's output into a log of its own. When one ends, the caller's
# pool_done <name> <log> <exit code> is called (in this shell, so that it may count and report).
#   pool_run <name> <log> <command>...   starts a command, first waiting for a free place
#   pool_wait                            waits for every command still running
# Each command leaves its exit code in <log>.rc as it ends, and that file, not the shell's table of
# jobs, says which one ended: bash 5.2 drops a job killed by a signal (and now and then one that
# ends beside another) from its table as soon as it ends, `wait -n` over a list of jobs then answers
# "no such job" for it, and the pool waited for it for ever (scripts/checks/side_by_side.sh).
pool_jobs=1
declare -A pool_names=() pool_logs=()

# Sets pool_rc to the exit code of the job's command, or to nothing while it runs (builtins only:
# the loop below asks this of every running job each time one ends).
pool_exit_code() { # pid log
  local pid="$1" log="$2"
  pool_rc=""
  if [ -s "$log.rc" ]; then
    read -r pool_rc <"$log.rc" || true
  elif ! kill -0 "$pid" 2>/dev/null; then
    # Gone: its code was written just now, or the job was killed before it could write one.
    if [ -s "$log.rc" ]; then read -r pool_rc <"$log.rc" || true; else pool_rc=255; fi
  fi
}

pool_finish_one() {
  local pid
  while :; do
    for pid in "${!pool_names[@]}"; do
      pool_exit_code "$pid" "${pool_logs[$pid]}"
      if [ -n "$pool_rc" ]; then
        local name="${pool_names[$pid]}" log="${pool_logs[$pid]}" rc="$pool_rc"
        unset "pool_names[$pid]" "pool_logs[$pid]"
        wait "$pid" 2>/dev/null || true
        pool_done "$name" "$log" "$rc"
        return
      fi
    done
    # Until a job ends; at once when the shell has already taken the end of every job, hence the
    # short sleep that keeps the loop from spinning.
    wait -n 2>/dev/null || sleep 0.1
  done
}

pool_run() {
  local name="$1" log="$2"
  shift 2
  while [ "${#pool_names[@]}" -ge "$pool_jobs" ]; do
    pool_finish_one
  done
  if [ -e "$log.rc" ]; then
    rm -f "$log.rc"
  fi
  # The command runs as a job of its own (errexit stays on inside it); the job around it waits
  # for it and writes its code, in one write, so that a reader sees all of it or an empty file.
  (
    "$@" >"$log" 2>&1 &
    rc=0
    wait "$!" || rc=$?
    echo "$rc" >"$log.rc"
  ) &
  pool_names[$!]="$name"
  pool_logs[$!]="$log"
}

pool_wait() {
  while [ "${#pool_names[@]}" -gt 0 ]; do
    pool_finish_one
  done
}
