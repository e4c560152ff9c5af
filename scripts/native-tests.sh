#!/usr/bin/env bash
# Builds the bridge's Windows-free message, field and route tests natively (host g++, ASan and
# UBSan; cmake/native) and runs them. The main build builds them too (--build-only), so that the
# test only runs them. Usage: native-tests.sh [--build-only] [build dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_only=0
[ "${1:-}" = --build-only ] && { build_only=1; shift; }
out=${1:-$root/build/native}
if [ ! -f "$out/build.ninja" ]; then
  cmake -S "$root/cmake/native" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DTAVRIN_NATIVE=tests >/dev/null
fi
cmake --build "$out" | { grep -v "^ninja: no work to do" || true; }
[ "$build_only" = 1 ] || "$out/bridge_pure_native"
