#!/usr/bin/env bash
# Benchmarks: builds in release mode, runs the plug-in's hot paths under Wine, each against a
# baseline in the same run, prints one table, writes the same figures as JSON
# (build-release/bench/results.json) and the tables of docs/benchmarks.md with the commit
# they were measured on. Not part of the tests.
#
#   ./scripts/bench.sh [--built] [PHASE...]     every phase unless some are named, in this order:
#     plugin  the tick, the state document, the keyboard hook, memory and GET /state (gta_sa.exe plugin_bench.dll)
#     crowd   a tool's GET /state among crowds of slow, idle and posting clients (scripts/bench_crowd.js)
#     pages   the pages in Chromium 72 (scripts/bench-pages.js)
#     esc     ESC to the menu in the runnable host, Chromium 72 and Debian's Chromium (scripts/bench_esc.js)
#     dev     the dev loop, a saved page to the reloaded page on screen (scripts/bench_dev_reload.js)
#   --built   take BUILD_DIR as it is: no setup, no build (a test's build, or one made just before)
#   --crowd   the same as "crowd" (older notes)
#   BENCH_REQUESTS=N     GET /state requests to each server (default 10000)
#   BENCH_PAGES_TRACE=1  also write DevTools traces of the pause page (build-release/bench/pages-trace-*.json)
#   BENCH_CROWD_REQUESTS=N  tool requests in each round of the crowd phase (default 150)
#   BENCH_CROWDS=a,b     which crowds the crowd phase runs (default slow,idle,bodies)
#   BENCH_ESC_RUNS=N     openings and closings in each browser (default 20)
#
# A phase is one command that writes one JSON file into build-release/bench; its rows go to the
# tables of docs/benchmarks.md (scripts/bench_report.py says how a phase gives its rows).
#
# Ended from outside (Ctrl-C, SIGTERM, a time-out) it ends what it started: the game-shaped
# processes, their Wine programs and the browsers, and the bridge's port is free (lib/ending.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build-release}
requests=${BENCH_REQUESTS:-10000}
OUR_PORT=47651   # the plug-in's bridge
BASE_PORT=47652  # the bare baseline server
ALL_PHASES=(plugin crowd pages esc dev)

built=""
phases=()
for argument in "$@"; do
  case "$argument" in
    --built) built=1 ;;
    --crowd) phases+=(crowd) ;;
    plugin|crowd|pages|esc|dev) phases+=("$argument") ;;
    *) echo "usage: scripts/bench.sh [--built] [${ALL_PHASES[*]}]..." >&2; exit 2 ;;
  esac
done
[ ${#phases[@]} -gt 0 ] || phases=("${ALL_PHASES[@]}")
wanted() { [[ " ${phases[*]} " == *" $1 "* ]]; }

# shellcheck source=lib/ending.sh
source "$root/scripts/lib/ending.sh"
if [ -z "$built" ]; then
  "$root/scripts/setup.sh" >/dev/null
  echo "bench: building (release) in $build" >&2
  BUILD_DIR=$build BUILD_TYPE=Release "$root/scripts/build.sh" >/dev/null
fi
export WINEPREFIX=${WINEPREFIX:-$build/wine32}
# shellcheck source=lib/wine-env.sh
source "$root/scripts/lib/wine-env.sh"
# Marked from here on: Wine's server and display above live on between runs.
tavrin_end_on_signals
export TAVRIN_BUILD=$build

out=$build/bench
mkdir -p "$out"
status=0

wait_port_free() {
  local waited=0
  while tavrin_port_busy "$1"; do
    [ "$waited" = 0 ] && echo "bench: port $1 is in use; waiting until it is free" >&2
    waited=$((waited + 1))
    [ "$waited" -gt 600 ] && { echo "bench: port $1 stayed busy" >&2; return 1; }
    sleep 1
  done
}

# ---- plugin: gta_sa.exe plugin_bench.dll, with GET /state from outside during its bridge phase ----
phase_plugin() {
  # The same pure code natively, to tell how much slower the emulated 32-bit process runs.
  local native_calibration="" native_cxx
  native_cxx=$(command -v g++ || command -v clang++ || true)
  if [ -n "$native_cxx" ] && "$native_cxx" -std=c++17 -O3 -I"$root/src" "$root/tests/bench/emulation_calibration_native.cpp" \
    "$root/src/bridge/http_message.cpp" "$root/src/bridge/request_fields.cpp" -o "$out/emulation_calibration_native"; then
    native_calibration=$("$out/emulation_calibration_native")
  fi
  echo "{\"native_calibration_us\": ${native_calibration:-null}}" >"$out/calibration.json"

  local result=0
  cd "$build/tests/bench"
  plugin_runs || result=$?
  cd "$root"
  return "$result"
}

# In the benchmark's folder (the plug-in's log and flags are written beside gta_sa.exe).
plugin_runs() {
  local bench=$build/tests/bench game="" bare="" attempt result=0
  rm -f bridge.ready bridge.failed client.half client.done stop.flag state.json bare.log plugin_bench.json TavrinUI.log
  rm -f "$out/plugin_bench.json" "$out/bridge.json"
  # The plug-in reports when another program took its port first; then it waits and tries again.
  echo "bench: plugin: start-up, then $requests GET /state requests to the plug-in and to a bare server" >&2
  for attempt in 1 2 3 4 5; do
    rm -f bridge.ready bridge.failed client.half client.done stop.flag
    wait_port_free "$OUR_PORT" && wait_port_free "$BASE_PORT" || return 1
    tavrin_start game wine gta_sa.exe --fresh plugin_bench.dll plugin_bench.json >"$out/plugin_bench.out" 2>&1
    while [ ! -f bridge.ready ] && [ ! -f bridge.failed ] && kill -0 "$game" 2>/dev/null; do sleep 0.2; done
    [ -f bridge.ready ] && break
    wait "$game" || true
    tavrin_forget "$game"
    game=""
    [ -f bridge.failed ] || { cat "$out/plugin_bench.out" >&2; return 1; }
    echo "bench: plugin: port $OUR_PORT was taken at start-up (attempt $attempt)" >&2
    sleep 2
  done
  [ -f bridge.ready ] || { echo "bench: plugin: the plug-in could not get its port" >&2; return 1; }
  tavrin_start bare wine bare_server.exe "$BASE_PORT" state.json >/dev/null 2>&1
  tavrin_run python3 "$root/scripts/bench_client.py" "$requests" "$OUR_PORT" "$BASE_PORT" "$bench" >"$out/bridge.json" || result=1
  touch client.done stop.flag
  wait "$bare" || true
  tavrin_forget "$bare"
  echo "bench: plugin: tick, state document and keyboard hook" >&2
  wait "$game" || result=$?
  tavrin_forget "$game"
  [ "$result" = 0 ] || { echo "bench: plugin: the benchmark process failed ($result)" >&2; cat "$out/plugin_bench.out" >&2; }
  [ -f plugin_bench.json ] && cp plugin_bench.json "$out/plugin_bench.json"
  return "$result"
}

# ---- the Node phases: each writes its JSON, with the game on the bridge's port ----
node_phase() {
  local name=$1 file=$2
  shift 2
  rm -f "$out/$file"
  wait_port_free "$OUR_PORT" || return 1
  tavrin_run "$@" || { echo "bench: the $name phase failed" >&2; return 1; }
}
phase_crowd() {
  echo "bench: crowd: the bridge with crowds of slow, idle and posting clients" >&2
  node_phase crowd crowd.json node "$root/scripts/bench_crowd.js" "$out/crowd.json"
}
phase_pages() {
  # The pages in the floor browser (Chromium 72) against the plug-in in the runnable host: what an
  # open pause menu, the HUD and the loading screen cost the game's process.
  echo "bench: pages: the pages in Chromium 72 against the plug-in in the runnable host" >&2
  node_phase pages pages.json node "$root/scripts/bench-pages.js" "$out/pages.json"
}
phase_esc() {
  echo "bench: esc: ESC to the menu in the runnable host, Chromium 72 and Debian's Chromium" >&2
  node_phase esc esc.json node "$root/scripts/bench_esc.js" "$out/esc.json"
}
phase_dev() {
  # The live dev loop (run.sh dev): the runnable host with the browser side, a saved page to the
  # reloaded page in the game window.
  echo "bench: dev: the dev loop, a saved page to the reloaded page on screen" >&2
  node_phase dev dev_reload.json node "$root/scripts/bench_dev_reload.js" "$build" "$out/dev_reload.json" 10 \
    >"$out/dev_reload.out" 2>&1 || { tail -20 "$out/dev_reload.out" >&2; return 1; }
}

ran=()
for phase in "${ALL_PHASES[@]}"; do
  wanted "$phase" || continue
  "phase_$phase" || status=1
  ran+=("$phase")
done

python3 "$root/scripts/bench_report.py" --out="$out" --dll="$build/TavrinUI.dll" --phases="${ran[*]}" \
  --readme-tables="$root/docs/benchmarks.md" || status=1
exit "$status"
