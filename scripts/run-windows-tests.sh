#!/usr/bin/env bash
# Runs the Windows test programs under Wine. Each test program has a Wine
# prefix and a virtual display of its own (scripts/wine-run.sh), so they run
# side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
exec ctest --preset windows "$@"
