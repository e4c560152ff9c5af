#!/usr/bin/env bash
# Runs scripts/scenario.py with the project's Wine prefix and virtual display (see scenario.py).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/wine-env.sh
source "$here/lib/wine-env.sh"
exec python3 "$here/scenario.py" "$@"
