#!/usr/bin/env bash
# A set-up that fails stops every README command at once, with the failed
# step and the command's own words, and no later stage runs. apt is replaced
# by a stand-in that fails (dpkg-query reports every package missing), so
# nothing on the machine is touched.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
failures=0
fail() { echo "FAIL: $1: $2" >&2; failures=$((failures + 1)); }

cat >"$fake/dpkg-query" <<'SH'
#!/bin/sh
exit 1
SH
cat >"$fake/apt-get" <<'SH'
#!/bin/sh
case "$*" in *--print-uris*) exec /usr/bin/apt-get "$@" ;; esac
echo "E: stand-in apt refuses: $*" >&2
exit 100
SH
cat >"$fake/sudo" <<'SH'
#!/bin/sh
exec "$@"
SH
# A build step that runs although the set-up failed leaves its mark here.
for tool in cmake ctest; do
  printf '#!/bin/sh\ntouch "%s/ran-%s"\nexit 1\n' "$fake" "$tool" >"$fake/$tool"
done
cat >"$fake/os-release" <<'SH'
PRETTY_NAME="Ubuntu 24.04 LTS"
ID=ubuntu
VERSION_CODENAME=noble
SH
chmod +x "$fake"/*

# Each case: NAME|COMMAND (run in the repository with the stand-ins first on PATH).
cases=(
  "make build|make --no-print-directory build"
  "make test|bash scripts/test-all.sh"
  "make demo|bash scripts/demo.sh"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name command <<<"$entry"
  rm -f "$fake"/ran-*
  out=$(cd "$repo" && PATH=$fake:$PATH OS_RELEASE=$fake/os-release $command 2>&1)
  status=$?
  [ "$status" -ne 0 ] || fail "$name" "exited 0 after a failed set-up"
  grep -q "failed (exit 100): apt-get update" <<<"$out" || fail "$name" "the failed step is not named: $out"
  grep -q "E: stand-in apt refuses" <<<"$out" || fail "$name" "apt's own words are missing: $out"
  grep -q "this machine is Ubuntu 24.04 LTS; the set-up expects Debian 12 (bookworm)" <<<"$out" ||
    fail "$name" "no word on the unknown system: $out"
  ! ls "$fake"/ran-* >/dev/null 2>&1 || fail "$name" "a later stage ran: $(ls "$fake"/ran-*)"
  ! grep -q "target.*(met)" <<<"$out" || fail "$name" "a time verdict for a stage that did not pass: $out"
done

# A virtual X server that cannot start is named as such.
printf '#!/bin/sh\necho "stand-in Xvfb: no display" >&2\nexit 1\n' >"$fake/Xvfb"
chmod +x "$fake/Xvfb"
out=$(PATH=$fake:$PATH bash "$repo/scripts/with-xvfb.sh" true 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "with-xvfb" "exited 0 without a server"
grep -q "with-xvfb: Xvfb did not start" <<<"$out" || fail "with-xvfb" "no word on the server: $out"

[ "$failures" -eq 0 ] && echo "failed set-up: every command stopped"
exit $((failures > 0))
