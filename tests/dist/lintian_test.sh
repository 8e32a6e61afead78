#!/usr/bin/env bash
# Debian's own checker finds no error in the .deb.
# Usage: lintian_test.sh DIST_INFO DIST_DIR
source "$(dirname "$0")/dist_lib.sh"
report=$(lintian --fail-on error --display-info "$deb" 2>&1) || fail "lintian reports errors"
[ -z "$report" ] || printf '%s\n' "$report" >&2
finish
