# Sourced by scripts/fuzz.sh and scripts/sanitizers/programs.sh: runs commands side by side, at most
# pool_jobs at once, each one's output into a log of its own. When one ends, the caller's
# pool_done <name> <log> <exit code> is called (in this shell, so that it may count and report).
#   pool_run <name> <log> <command>...   starts a command, first waiting for a free place
#   pool_wait                            waits for every command still running
pool_jobs=1
declare -A pool_names=() pool_logs=()

pool_finish_one() {
  local pid rc=0
  wait -n -p pid "${!pool_names[@]}" || rc=$?
  local name="${pool_names[$pid]}" log="${pool_logs[$pid]}"
  unset "pool_names[$pid]" "pool_logs[$pid]"
  pool_done "$name" "$log" "$rc"
}

pool_run() {
  local name="$1" log="$2"
  shift 2
  while [ "${#pool_names[@]}" -ge "$pool_jobs" ]; do
    pool_finish_one
  done
  "$@" >"$log" 2>&1 &
  pool_names[$!]="$name"
  pool_logs[$!]="$log"
}

pool_wait() {
  while [ "${#pool_names[@]}" -gt 0 ]; do
    pool_finish_one
  done
}
