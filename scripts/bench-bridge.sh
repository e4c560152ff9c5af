#!/usr/bin/env bash
# Bridge benchmark: sequential GET /state round trips from a Linux-side client, against the plug-in's
# bridge and, in the same run, a bare Winsock server that reads, answers, drains and logs the same way.
# Usage: bench-bridge.sh [requests]   (not part of the tests)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
count=${1:-500}
"$root/scripts/setup.sh" >/dev/null
BUILD_DIR=${BUILD_DIR:-$root/build-release} BUILD_TYPE=Release "$root/scripts/build.sh" >/dev/null
build=${BUILD_DIR:-$root/build-release}
export WINEPREFIX=${WINEPREFIX:-$root/build/wine32}
# shellcheck source=lib/wine-env.sh
source "$root/scripts/lib/wine-env.sh"
cd "$build/tests/bench"

measure() {
  rm -f stop.flag
  wine bridge_bench_host.exe "$1" >/dev/null 2>&1 &
  local host=$!
  python3 "$root/scripts/bench_client.py" "$count"
  touch stop.flag
  wait "$host" || true
  rm -f stop.flag
}

plugin=$(measure plugin)
bare=$(measure bare)
python3 - "$plugin" "$bare" <<'PY'
import json, sys
p, b = json.loads(sys.argv[1]), json.loads(sys.argv[2])
print(f"{'path':<28}{'median ms':>10}{'p99 ms':>10}")
print(f"{'bridge GET /state':<28}{p['median_ms']:>10.3f}{p['p99_ms']:>10.3f}")
print(f"{'bare Winsock server':<28}{b['median_ms']:>10.3f}{b['p99_ms']:>10.3f}")
print(f"median ratio {p['median_ms'] / b['median_ms']:.2f} (target at most 1.5), requests {p['count']}")
PY
