#!/usr/bin/env bash
# Runs the Windows test programs under Wine inside a virtual X server (the
# 1024x768 screen is the desktop the placement tests expect).
set -euo pipefail
cd "$(dirname "$0")/.."
exec xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset windows "$@"
