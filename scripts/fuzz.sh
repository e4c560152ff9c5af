#!/usr/bin/env bash
# Builds the bridge request fuzzer natively with clang (libFuzzer, ASan, UBSan) and runs it for a
# bounded time over the seed corpus. Fails on any finding. Usage: fuzz.sh [seconds] [build dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
out=${2:-$root/build/fuzz}
mkdir -p "$out/corpus"
cp -n "$root"/fuzz/corpus/* "$out/corpus/" 2>/dev/null || true
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I"$root/src" \
  "$root/fuzz/bridge_request_fuzzer.cpp" "$root/src/bridge/http_message.cpp" \
  "$root/src/bridge/request_fields.cpp" "$root/src/bridge/routes.cpp" "$root/src/core/preferences.cpp" "$root/src/core/setting_names.cpp" "$root/src/log/log_text.cpp" \
  "$root/src/bridge/websocket.cpp" "$root/src/screens/secret_declaration.cpp" -o "$out/bridge_request_fuzzer"
cd "$out"
./bridge_request_fuzzer -max_total_time="$seconds" -max_len=9000 -print_final_stats=1 corpus 2>&1 | tail -n 12
