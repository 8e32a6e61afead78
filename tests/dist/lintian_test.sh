#!/usr/bin/env bash
# Debian's own checker finds nothing to say of the .deb, down to its
# informational and pedantic tags (a false one is overridden, with the
# reason, in release/debian/packtool.lintian-overrides).
# Usage: lintian_test.sh DIST_INFO DIST_DIR
source "$(dirname "$0")/dist_lib.sh"
# lintian's own remarks (it runs as root here) go to stderr; its tags to stdout.
report=$(lintian --pedantic --display-info "$deb" 2>/dev/null) || fail "lintian failed on the package"
tags=$(printf '%s\n' "$report" | grep -E '^[EWIPXNO]: ' || true)
[ -z "$tags" ] || fail "lintian --pedantic -I reports:"$'\n'"$tags"
finish
