# Sourced by the CI scripts: says when each phase of a run begins and how long it took, so that the
# output of a CI run shows where its time goes (on a two-core machine the run must fit CI's limit).
#   phase_begin <name>   notes the start of a phase and says so
#   phase_end            says how long the phase begun last took (it ends the phase)
# When CORVANE_PHASE_LOG names a file, each ended phase is also added to it as a line
# "<seconds> <name>", from which .ci/run prints the table of the whole run. A phase that a failure
# ends (errexit) is reported as such when the script exits.
phase_name=""
phase_start=0

phase_begin() { # name
  phase_name="$1"
  phase_start="$SECONDS"
  echo "phase: $phase_name begins at $(date +%T) (load $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown))"
}

phase_end() {
  local took=$((SECONDS - phase_start))
  echo "phase: $phase_name took $took s (load $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown))"
  if [ -n "${CORVANE_PHASE_LOG:-}" ]; then
    echo "$took $phase_name" >>"$CORVANE_PHASE_LOG"
  fi
  phase_name=""
}

phase_exit() {
  if [ -n "$phase_name" ]; then
    echo "phase: $phase_name failed after $((SECONDS - phase_start)) s" >&2
  fi
}
trap phase_exit EXIT
