#!/usr/bin/env bash
# Checks that no #include in src/ points up the plug-in's layers. Each folder may include its own
# headers and those of the folders below it, never those of its own level or above:
#   plugin  (exports, tick, dispatcher)
#   native  (the game)
#   screens input bridge
#   core    (state, clock, queue and snapshot, host table)
#   log
# Usage: check-layers.sh [src-folder]
set -euo pipefail
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)}
declare -A level=([plugin]=5 [native]=4 [screens]=3 [input]=3 [bridge]=3 [core]=2 [log]=1)
bad=0
for dir in "$src"/*/; do
  from=$(basename "$dir")
  if [ -z "${level[$from]:-}" ]; then echo "FAIL: src/$from is in no layer (add it to $0)"; bad=1; continue; fi
  while IFS=: read -r file line text; do
    to=$(sed -E 's/^#include "([a-z_]+)\/.*/\1/' <<<"$text")
    if [ -z "${level[$to]:-}" ] || { [ "$to" != "$from" ] && [ "${level[$to]}" -ge "${level[$from]}" ]; }; then
      echo "FAIL: ${file#"$src"/}:$line includes ${text#\#include } (from $from up or across to $to)"
      bad=1
    fi
  done < <(grep -Hn '^#include "' "$dir"* || true)
done
[ "$bad" = 0 ] && echo "src/ layers: every include points down"
exit "$bad"
