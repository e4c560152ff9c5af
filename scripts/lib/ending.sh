# Sourced by scripts whose runs are long (the benchmarks): when they are ended from outside (Ctrl-C,
# SIGTERM, a time-out) they end everything they started, and the bridge's port is free, within a
# few seconds.
#
#   tavrin_end_on_signals       marks the run and traps SIGINT, SIGTERM and SIGHUP
#   tavrin_run CMD...           runs CMD as in the foreground, but so that a signal ends it at once
#   tavrin_start VAR CMD...     starts CMD in the background; its pid goes into VAR
#   tavrin_forget PID           a started command that has ended by itself
#
# The run's mark is TAVRIN_RUN_ID in the environment, which everything it starts inherits: the Wine
# programs, the Node scripts, the browsers they start (each in a process group of its own). The
# Node scripts end their own games and browsers on the same signals (gamehost/runner/ending.js);
# whatever still carries the mark a few seconds later is killed.

TAVRIN_ENDING_GRACE_S=${TAVRIN_ENDING_GRACE_S:-5}
tavrin_started=()

tavrin_start() {
  local var=$1
  shift
  "$@" &
  printf -v "$var" '%s' "$!"
  tavrin_started+=("$!")
}

tavrin_forget() {
  local kept=() pid
  for pid in "${tavrin_started[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  tavrin_started=("${kept[@]}")
}

# The exit status of CMD. A signal during `wait` runs the trap at once, where a command in the
# foreground would first have to end by itself.
tavrin_run() {
  local pid status=0
  tavrin_start pid "$@"
  wait "$pid" || status=$?
  tavrin_forget "$pid"
  return "$status"
}

# This shell and its ancestors: the mark may have come from further up.
tavrin_ancestors() {
  local pid=$$ list=" $$ "
  while [ "$pid" -gt 1 ] 2>/dev/null; do
    pid=$(awk '{print $4}' "/proc/$pid/stat" 2>/dev/null) || break
    list+="$pid "
  done
  echo "$list"
}

# Processes that carry this run's mark, less those in $1 (tavrin_ancestors) and the shell that looks. Wine's server, its own
# programs (the desktop, its services: started by a run's first window, shared by every Wine
# program of the prefix) and the virtual display live on between runs: they are not the run's.
tavrin_marked_processes() {
  local keep="$1 $$ $BASHPID " entry pid name
  for entry in $(grep -lzxF "TAVRIN_RUN_ID=$TAVRIN_RUN_ID" /proc/[0-9]*/environ 2>/dev/null); do
    entry=${entry%/environ}
    pid=${entry#/proc/}
    case "$keep" in *" $pid "*) continue ;; esac
    name=$(cat "$entry/comm" 2>/dev/null) || continue
    case "$name" in wineserver*|Xvfb) continue ;; esac
    tr '\0' ' ' <"$entry/cmdline" 2>/dev/null | grep -qi 'C:\\windows\\system32\\' && continue
    echo "$pid"
  done
}

tavrin_port_busy() {
  python3 -c "import socket,sys; s=socket.socket(); s.settimeout(1); sys.exit(0 if s.connect_ex(('127.0.0.1',$1))==0 else 1)"
}

tavrin_end_run() {
  local signal=$1 code=$2 pid port keep deadline
  trap '' INT TERM HUP
  trap - EXIT
  echo "${0##*/}: ended by SIG$signal; ending what it started" >&2
  for pid in "${tavrin_started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  # The Node scripts end their games and browsers themselves; whatever is left after the grace is killed.
  keep=$tavrin_keep
  deadline=$((SECONDS + TAVRIN_ENDING_GRACE_S))
  while [ -n "$(tavrin_marked_processes "$keep")" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
  for pid in $(tavrin_marked_processes "$keep"); do kill -KILL "$pid" 2>/dev/null || true; done
  deadline=$((SECONDS + 5))
  for port in 47651 47652; do
    while tavrin_port_busy "$port" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  done
  exit "$code"
}

# However the script ends otherwise (an error), what it started and has not waited for is ended.
tavrin_end_started() {
  local pid
  for pid in "${tavrin_started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
}

tavrin_end_on_signals() {
  export TAVRIN_RUN_ID=${TAVRIN_RUN_ID:-"${0##*/}-$$-$RANDOM"}
  tavrin_keep=$(tavrin_ancestors)
  trap tavrin_end_started EXIT
  trap 'tavrin_end_run INT 130' INT
  trap 'tavrin_end_run TERM 143' TERM
  trap 'tavrin_end_run HUP 129' HUP
}
