#!/usr/bin/env bash
# Builds the bridge simulator's WebAssembly module (build/sim/tavrin_sim.wasm): the plug-in's own
# bridge, settings, bindings, state document, menu, ESC and capture code from src/, with the
# simulated game and platform of sim/native/, for Node on any desktop (npm run sim).
# Needs clang with the wasm32-wasi C++ library (scripts/setup.sh installs it). Usage: build-sim.sh [out dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-${BUILD_DIR:-$root/build}/sim}
mkdir -p "$out"

# Every file of the plug-in runs as it is, except those that talk to Windows themselves: the
# simulator's platform (sim/native) takes their place. Named by file, wherever in src/ they live.
windows_only=(bridge_listener.cpp keyboard_thread.cpp game_window.cpp page_locations.cpp preferences_file.cpp
              game_access.cpp fault_guard.cpp log_file.cpp log_handoff.cpp text_paths.cpp dll_main.cpp quiet_terminate.cpp)
sources=()
while IFS= read -r file; do
  name=$(basename "$file")
  skip=0
  for other in "${windows_only[@]}"; do [ "$name" = "$other" ] && skip=1; done
  [ "$skip" = 0 ] && sources+=("$file")
done < <(find "$root/src" -name '*.cpp' | sort)
sources+=("$root"/sim/native/*.cpp)

# Nothing to do when the module is newer than every source it is made of.
wasm="$out/tavrin_sim.wasm"
if [ -f "$wasm" ] && [ -z "$(find "$root/src" "$root/sim/native" "${BASH_SOURCE[0]}" -newer "$wasm" -print -quit)" ]; then
  exit 0
fi

if [ ! -d /usr/include/wasm32-wasi ] || ! command -v wasm-ld >/dev/null; then
  echo "build-sim: clang's wasm32-wasi libraries or wasm-ld are missing: run scripts/setup.sh" >&2
  exit 1
fi

# The game's memory takes the module's addresses below 0xD00000 (13 MiB), as in the game's
# process; the module's own data, stack and heap start above it.
game_top=13631488
clang++ --target=wasm32-wasi -std=c++17 -O2 -fno-exceptions -fno-rtti -Wall -Wextra -Wno-unused-parameter \
  -Wno-unknown-attributes -Wno-ignored-attributes \
  -mexec-model=reactor -I"$root/sim/native/windows" -I"$root/src" -I"$root/sim/native" \
  "${sources[@]}" \
  -Wl,--global-base=$game_top \
  -Wl,--export=cef_samp_mainloop,--export=cef_browser_created,--export=cef_connect,--export=cef_disconnect,--export=cef_quit \
  -o "$wasm.new"
mv "$wasm.new" "$wasm"
echo "build-sim: $wasm"
