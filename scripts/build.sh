#!/usr/bin/env bash
# Configures and builds everything into build/ (BUILD_DIR and BUILD_TYPE override).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build"
# The bridge simulator's WebAssembly module (npm run sim), from the same sources.
"$root/scripts/build-sim.sh" "$build/sim"
