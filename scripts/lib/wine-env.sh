# Sourced by the scripts that run Windows programs: sets up the 32-bit Wine prefix and a virtual
# display once, and reuses them afterwards. Honours WINEPREFIX and DISPLAY when they are set.

export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win32
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/tavrin/wine32}
# No prompt for Mono or Gecko when the prefix is created.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

tavrin_state_dir="${WINEPREFIX%/}.state"
mkdir -p "$tavrin_state_dir"

# One Xvfb per prefix: a Wine server is one desktop.
tavrin_ensure_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local state="$tavrin_state_dir/display" num pid
  exec 8>"$tavrin_state_dir/display.lock"
  flock 8
  if [ -f "$state" ]; then
    read -r num pid <"$state" || true
    if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
      export DISPLAY=":$num"
      flock -u 8
      return 0
    fi
  fi
  local out="$tavrin_state_dir/display.out"
  : >"$out"
  tavrin_keep_fds=3 tavrin_start_without_inherited_fds setsid Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$out" </dev/null >/dev/null 2>&1
  pid=$!
  for _ in $(seq 1 100); do
    [ -s "$out" ] && break
    sleep 0.1
  done
  num=$(tr -dc '0-9' <"$out")
  [ -n "$num" ] || { echo "Xvfb did not start" >&2; flock -u 8; return 1; }
  echo "$num $pid" >"$state"
  export DISPLAY=":$num"
  flock -u 8
}

# Runs a command with no open file but standard input, output and error (and the descriptors named
# in tavrin_keep_fds, e.g. "3" for Xvfb's -displayfd). What outlives the script
# (the persistent wineserver and Wine's services, Xvfb) must not keep a descriptor it inherited: a
# held lock (the bridge port's flock, whose command started this script) would be held for as long
# as the server lives, and every later run would wait for it.
tavrin_close_inherited_fds() {
  local fd
  for fd in /proc/$BASHPID/fd/*; do
    fd=${fd##*/}
    case " ${tavrin_keep_fds:-} " in *" $fd "*) continue ;; esac
    [ "$fd" -gt 2 ] 2>/dev/null && eval "exec $fd>&-"
  done
}

tavrin_without_inherited_fds() {
  ( tavrin_close_inherited_fds; exec "$@" )
}

# The same in the background ($! is its process). Not "tavrin_without_inherited_fds ... &": that
# runs the function in a shell of its own, which keeps every descriptor while it waits for the
# command, for as long as the command lives.
tavrin_start_without_inherited_fds() {
  ( tavrin_close_inherited_fds; exec "$@" ) &
}

# The prefix is made once, quietly. A persistent wineserver and Wine's own services are started
# here with their output detached, so that test runners never wait on a service that inherited
# their output pipes, and later starts are fast.
tavrin_ensure_prefix() {
  exec 9>"$tavrin_state_dir/prefix.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix in $WINEPREFIX (once; this takes a minute)..." >&2
    tavrin_without_inherited_fds wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
  local pid=""
  [ -f "$tavrin_state_dir/wineserver.pid" ] && read -r pid <"$tavrin_state_dir/wineserver.pid"
  if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then
    tavrin_start_without_inherited_fds setsid wineserver -f -p </dev/null >/dev/null 2>&1
    echo $! >"$tavrin_state_dir/wineserver.pid"
    sleep 0.5
    tavrin_without_inherited_fds wineboot </dev/null >/dev/null 2>&1 || true
  fi
  flock -u 9
}

tavrin_ensure_display
tavrin_ensure_prefix
