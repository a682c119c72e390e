#!/usr/bin/env bash
# Sets up and builds, then starts the program. Extra arguments go to the program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
exec "$here/build/app/sonivex" "$@"
