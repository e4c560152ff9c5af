#!/usr/bin/env bash
# Runs a test that needs the bridge's port (127.0.0.1:47651) or a Wine desktop (windows, the
# foreground, the keyboard hook, SendInput) in a place of its own, so that such tests run side by
# side. Usage: isolated.sh BUILD_DIR COMMAND [ARGUMENTS...]
#
# A place is a slot: a network namespace with only its loopback, a Wine prefix (BUILD_DIR/slots/N/
# wine32, a copy of BUILD_DIR/wine32 made on first use) and that prefix's own virtual display. A Wine
# server opens the sockets of every program of its prefix and is the one desktop of the prefix, so
# the prefix, its server and its display belong to one namespace: nothing in one slot sees the port
# or the keys of another. A slot is held (a lock file) while a test runs in it; a test takes the
# first free one, so there are as many slots as tests ever ran at once. The namespaces, servers and
# displays of the slots stay up between runs, as the build's own prefix does.
#
# Namespaces need root (CI runs as root). Otherwise, or with TAVRIN_ISOLATE=0, every such test runs
# in the build's own prefix and namespace and holds one lock for the port and the desktop, so they
# run one at a time (CTest knows it too: tests/CMakeLists.txt gives them the lock port47651 when
# the build is configured where namespaces cannot be made).
#
# By hand, anything that uses the port can run in a slot beside the tests, e.g.
#   scripts/isolated.sh build scripts/soak.sh
set -euo pipefail
build=$(cd "$1" && pwd)
shift
slots=$build/slots
mkdir -p "$slots"

can_isolate() {
  [ "${TAVRIN_ISOLATE:-1}" != 0 ] && [ "$(id -u)" = 0 ] && command -v unshare >/dev/null &&
    command -v nsenter >/dev/null && command -v ip >/dev/null
}

if ! can_isolate; then
  # Fd 7 stays open in the test and everything it starts: the lock is held until they have all ended
  # (the prefix's server and display close what they inherit, scripts/lib/wine-env.sh).
  exec 7>"$slots/shared.lock"
  flock 7
  export WINEPREFIX=${WINEPREFIX:-$build/wine32}
  exec "$@"
fi

slot=0
for n in $(seq 1 64); do
  exec 7>"$slots/$n.lock"
  if flock -n 7; then
    slot=$n
    break
  fi
  exec 7>&-
done
[ "$slot" != 0 ] || { echo "isolated: no free slot under $slots" >&2; exit 1; }

# The slot's namespace is held by a process that only sleeps in it (a named one, ip netns add, would
# vanish with the mount namespace of an "ip netns exec" this may run under). Its file records the
# process and the namespace, so that a process that took the number later is never mistaken for it.
holder_file=$slots/$slot.netns
holder="" holder_ns=""
[ -f "$holder_file" ] && read -r holder holder_ns <"$holder_file"
if [ -z "$holder" ] || [ "$(readlink "/proc/$holder/ns/net" 2>/dev/null)" != "$holder_ns" ]; then
  ( for fd in "/proc/$BASHPID/fd/"*; do fd=${fd##*/}; [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done
    exec setsid unshare -n sleep infinity </dev/null >/dev/null 2>&1 ) &
  holder=$!
  own_ns=$(readlink /proc/self/ns/net)
  for _ in $(seq 1 100); do
    holder_ns=$(readlink "/proc/$holder/ns/net" 2>/dev/null) || true
    [ -n "$holder_ns" ] && [ "$holder_ns" != "$own_ns" ] && break
    sleep 0.05
  done
  if [ -z "$holder_ns" ] || [ "$holder_ns" = "$own_ns" ]; then
    echo "isolated: no network namespace for slot $slot" >&2
    exit 1
  fi
  nsenter --net="/proc/$holder/ns/net" ip link set lo up
  echo "$holder $holder_ns" >"$holder_file"
fi
in_slot=(nsenter --net="/proc/$holder/ns/net" --)

prefix=$slots/$slot/wine32
main_prefix=$build/wine32
if [ ! -f "$prefix/system.reg" ] && [ -f "$main_prefix/system.reg" ]; then
  # Copying the build's prefix takes seconds; making one takes minutes under emulation.
  rm -rf "$prefix" "$prefix.state"
  mkdir -p "$slots/$slot"
  cp -a "$main_prefix" "$prefix.new"
  mv "$prefix.new" "$prefix"
fi

# A server of this prefix started in another namespace (by hand, or before the slot had one) would
# open the test's sockets there: it is ended, and the test's first Wine program starts it here.
server_pid=""
[ -f "$prefix.state/wineserver.pid" ] && read -r server_pid <"$prefix.state/wineserver.pid"
if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
  if [ "$(readlink "/proc/$server_pid/ns/net")" != "$holder_ns" ]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    rm -f "$prefix.state/wineserver.pid"
  fi
fi

# The slot's display is its own (scripts/lib/wine-env.sh starts one per prefix).
unset DISPLAY
export WINEPREFIX=$prefix
exec "${in_slot[@]}" "$@"
