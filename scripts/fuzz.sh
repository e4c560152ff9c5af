#!/usr/bin/env bash
# Builds the bridge request fuzzer natively with clang (libFuzzer, ASan, UBSan; cmake/native) and
# runs it for a bounded time over the seed corpus. Fails on any finding. The main build builds it
# too (--build-only), so that the test only runs it. Usage: fuzz.sh [--build-only] [seconds] [build dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_only=0
[ "${1:-}" = --build-only ] && { build_only=1; shift; }
seconds=${1:-60}
out=${2:-$root/build/fuzz}
if [ ! -f "$out/build.ninja" ]; then
  cmake -S "$root/cmake/native" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTAVRIN_NATIVE=fuzz >/dev/null
fi
cmake --build "$out" | { grep -v "^ninja: no work to do" || true; }
[ "$build_only" = 1 ] && exit 0
mkdir -p "$out/corpus"
cp -n "$root"/fuzz/corpus/* "$out/corpus/" 2>/dev/null || true
cd "$out"
./bridge_request_fuzzer -max_total_time="$seconds" -max_len=9000 -print_final_stats=1 corpus 2>&1 | tail -n 12
