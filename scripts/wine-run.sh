#!/usr/bin/env bash
# Runs a Windows program under 32-bit Wine with the project's prefix and virtual display.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/wine-env.sh
source "$here/lib/wine-env.sh"
exec wine "$@"
