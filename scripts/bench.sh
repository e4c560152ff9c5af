#!/usr/bin/env bash
# Benchmarks: builds in release mode, runs the plug-in's hot paths under Wine, each against a
# baseline in the same run, prints one table and writes the same figures as JSON
# (build-release/bench/results.json). Not part of the tests.
#   BENCH_REQUESTS=N     GET /state requests to each server (default 10000)
#   BENCH_PAGES_TRACE=1  also write DevTools traces of the pause page (build-release/bench/pages-trace-*.json)
#   BENCH_CROWD_REQUESTS=N  tool requests in each round of the crowd phase (default 150)
#   BENCH_CROWDS=a,b     which crowds the crowd phase runs (default slow,idle,bodies)
# ./scripts/bench.sh --crowd runs the build and the crowd phase alone (a few minutes): the bridge
# with 80 slow clients, with 200 idle ones and with 16 posting 50 MB bodies, each against the bridge alone.
set -euo pipefail
crowd_only=""
[ "${1:-}" = "--crowd" ] && crowd_only=1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build-release}
requests=${BENCH_REQUESTS:-10000}
OUR_PORT=47651   # the plug-in's bridge
BASE_PORT=47652  # the bare baseline server

"$root/scripts/setup.sh" >/dev/null
echo "bench: building (release) in $build" >&2
BUILD_DIR=$build BUILD_TYPE=Release "$root/scripts/build.sh" >/dev/null
export WINEPREFIX=${WINEPREFIX:-$build/wine32}
# shellcheck source=lib/wine-env.sh
source "$root/scripts/lib/wine-env.sh"

mkdir -p "$build/bench"

# A tool's GET /state with a crowd open (32 clients trickling one byte a second and 48 silent ones;
# 200 silent ones; 16 posting 50 MB bodies), each member connecting again as soon as it is closed,
# against the same with nothing else open: one row per crowd.
crowd_phase() {
  rm -f "$build/bench/crowd.json"
  TAVRIN_BUILD=$build node "$root/scripts/bench_crowd.js" "$build/bench/crowd.json"
}
if [ -n "$crowd_only" ]; then
  echo "bench: the bridge with crowds of slow, idle and posting clients (alone)" >&2
  status=0
  crowd_phase || status=1
  python3 "$root/scripts/bench_report.py" --crowd="$build/bench/crowd.json" --results="$build/bench/crowd_results.json"
  exit "$status"
fi

# The same pure code natively, to tell how much slower the emulated 32-bit process runs.
native_calibration=""
native_cxx=$(command -v g++ || command -v clang++ || true)
if [ -n "$native_cxx" ] && "$native_cxx" -std=c++17 -O3 -I"$root/src" "$root/tests/bench/emulation_calibration_native.cpp" \
  "$root/src/bridge/http_message.cpp" "$root/src/bridge/request_fields.cpp" -o "$build/bench/emulation_calibration_native"; then
  native_calibration=$("$build/bench/emulation_calibration_native")
fi

bench=$build/tests/bench
out=$build/bench
cd "$bench"
rm -f bridge.ready client.half client.done stop.flag state.json bare.log plugin_bench.json TavrinUI.log

port_busy() {
  if command -v ss >/dev/null; then
    ss -ltn | grep -q ":$1 "
  else
    python3 -c "import socket,sys; s=socket.socket(); s.settimeout(1); sys.exit(0 if s.connect_ex(('127.0.0.1',$1))==0 else 1)"
  fi
}
wait_port_free() {
  local waited=0
  while port_busy "$1"; do
    [ "$waited" = 0 ] && echo "bench: port $1 is in use; waiting until it is free" >&2
    waited=$((waited + 1))
    [ "$waited" -gt 600 ] && { echo "bench: port $1 stayed busy" >&2; exit 1; }
    sleep 1
  done
}

game="" bare=""
finish() {
  # Whatever happened, both servers are told to stop and nothing keeps a port.
  touch client.done stop.flag 2>/dev/null || true
  for pid in $bare $game; do
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill "$pid" 2>/dev/null || true
  done
}
trap finish EXIT

# The plug-in reports when another program took its port first; then it waits and tries again.
echo "bench: start-up, then $requests GET /state requests to the plug-in and to a bare server" >&2
for attempt in 1 2 3 4 5; do
  rm -f bridge.ready bridge.failed client.half client.done stop.flag
  wait_port_free "$OUR_PORT"
  wait_port_free "$BASE_PORT"
  wine gta_sa.exe --fresh plugin_bench.dll plugin_bench.json >"$out/plugin_bench.out" 2>&1 &
  game=$!
  while [ ! -f bridge.ready ] && [ ! -f bridge.failed ] && kill -0 "$game" 2>/dev/null; do sleep 0.2; done
  [ -f bridge.ready ] && break
  wait "$game" || true
  game=""
  [ -f bridge.failed ] || { cat "$out/plugin_bench.out" >&2; exit 1; }
  echo "bench: port $OUR_PORT was taken at start-up (attempt $attempt)" >&2
  sleep 2
done
[ -f bridge.ready ] || { echo "bench: the plug-in could not get its port" >&2; exit 1; }
status=0
wine bare_server.exe "$BASE_PORT" state.json >/dev/null 2>&1 &
bare=$!
python3 "$root/scripts/bench_client.py" "$requests" "$OUR_PORT" "$BASE_PORT" "$bench" >"$out/bridge.json" || status=1
touch stop.flag
wait "$bare" || true
bare=""
echo "bench: tick, state document and keyboard hook" >&2
wait "$game" || status=$?
game=""
[ "$status" = 0 ] || { echo "bench: the benchmark process failed ($status)" >&2; cat "$out/plugin_bench.out" >&2; }
[ -f plugin_bench.json ] && cp plugin_bench.json "$out/plugin_bench.json"

echo "bench: the bridge with crowds of slow, idle and posting clients" >&2
wait_port_free "$OUR_PORT"
crowd_phase || { echo "bench: the crowd phase failed" >&2; status=1; }

# The pages in the floor browser (Chromium 72) against the plug-in in the runnable host: what an
# open pause menu, the HUD and the loading screen cost the game's process.
echo "bench: the pages in Chromium 72 against the plug-in in the runnable host" >&2
rm -f "$out/pages.json"
wait_port_free "$OUR_PORT"
TAVRIN_BUILD=$build node "$root/scripts/bench-pages.js" "$out/pages.json" || {
  echo "bench: the pages' phase failed" >&2
  status=1
}

# The live dev loop (run.sh dev): the runnable host with the browser side, a saved page to the
# reloaded page in the game window.
echo "bench: the dev loop, a saved page to the reloaded page on screen" >&2
rm -f "$out/dev_reload.json"
wait_port_free "$OUR_PORT"
node "$root/scripts/bench_dev_reload.js" "$build" "$out/dev_reload.json" 10 >"$out/dev_reload.out" 2>&1 || {
  echo "bench: the dev loop benchmark failed" >&2; tail -20 "$out/dev_reload.out" >&2; status=1; }

python3 "$root/scripts/bench_report.py" "$out/plugin_bench.json" "$out/bridge.json" "$build/TavrinUI.dll" \
  "$out/results.json" "$native_calibration" --pages="$out/pages.json" --dev="$out/dev_reload.json" --crowd="$out/crowd.json"
exit "$status"
