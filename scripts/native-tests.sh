#!/usr/bin/env bash
# Builds the bridge's Windows-free message, field and route tests natively (host g++) and runs them.
# Usage: native-tests.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/native}
mkdir -p "$out"
g++ -std=c++17 -O1 -g -Wall -Wextra -fsanitize=address,undefined -DDOCTEST_CONFIG_NO_MULTITHREADING \
  -I"$root/src" -I/usr/include/doctest \
  "$root/tests/support/doctest_main.cpp" "$root/tests/bridge/http_pure_tests.cpp" "$root/tests/bridge/route_tests.cpp" "$root/tests/core/preferences_tests.cpp" \
  "$root/tests/screens/secret_declaration_tests.cpp" "$root/tests/bridge/websocket_tests.cpp" \
  "$root/src/bridge/http_message.cpp" "$root/src/bridge/request_fields.cpp" "$root/src/bridge/routes.cpp" "$root/src/bridge/refusal_log.cpp" "$root/src/core/preferences.cpp" "$root/src/core/setting_names.cpp" "$root/src/log/log_text.cpp" \
  "$root/src/screens/secret_declaration.cpp" "$root/src/bridge/websocket.cpp" \
  -o "$out/bridge_pure_native"
"$out/bridge_pure_native"
