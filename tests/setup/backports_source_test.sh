#!/usr/bin/env bash
# The set-up's choice of backports source, against apt configuration folders
# of every layout a Debian machine may have. Each case builds its folder,
# runs scripts/backports-source.sh on it and checks the mirror it would add
# (or that it adds nothing); then writes what it printed and checks that apt
# takes it and the script has nothing more to add.
set -uo pipefail
script=$(cd "$(dirname "$0")/../../scripts" && pwd)/backports-source.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

deb822() { # SUITES URI [EXTRA-LINE]
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\n%s\n' "$2" "$1" "${3:-}"
}
debian_sources() {
  deb822 "bookworm bookworm-updates" http://deb.debian.org/debian
  echo
  deb822 bookworm-security http://deb.debian.org/debian-security
}

# Each case: NAME EXPECTED SETUP-FUNCTION; EXPECTED is the mirror of the
# stanza, "none" when the suite is configured already.
case_deb822_only()      { debian_sources >sources.list.d/debian.sources; }
case_classic_only()     { echo 'deb http://ftp.de.debian.org/debian bookworm main' >sources.list; }
case_classic_options()  { echo 'deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example.org/debian/ bookworm main contrib' >sources.list; }
case_both()             { echo 'deb http://ftp.fr.debian.org/debian/ bookworm main' >sources.list
                          deb822 bookworm-security http://security.debian.org/debian-security >sources.list.d/security.sources; }
case_other_mirror()     { deb822 "bookworm bookworm-updates" http://mirror.example.net/pub/debian/ >sources.list.d/debian.sources; }
case_bp_deb822()        { debian_sources >sources.list.d/debian.sources
                          deb822 bookworm-backports http://deb.debian.org/debian >sources.list.d/zz-extra.sources; }
case_bp_same_stanza()   { deb822 "bookworm bookworm-backports" http://deb.debian.org/debian >sources.list.d/debian.sources; }
case_bp_classic()       { debian_sources >sources.list.d/debian.sources
                          echo 'deb http://deb.debian.org/debian bookworm-backports main' >sources.list; }
case_bp_classic_d()     { echo 'deb http://deb.debian.org/debian bookworm main' >sources.list
                          echo 'deb http://deb.debian.org/debian bookworm-backports main' >sources.list.d/backports.list; }
case_bp_not_sources()   { debian_sources >sources.list.d/debian.sources
                          echo 'deb http://deb.debian.org/debian bookworm-backports main' >sources.list.d/old.list.save
                          deb822 bookworm-backports http://deb.debian.org/debian >sources.list.d/bp.sources.disabled-by-admin
                          echo 'deb http://deb.debian.org/debian bookworm-backports main' >sources.list.d/bp.list.dpkg-old; }
case_bp_disabled()      { debian_sources >sources.list.d/debian.sources
                          deb822 bookworm-backports http://deb.debian.org/debian "Enabled: no" >sources.list.d/bp.sources; }
case_bp_commented()     { echo 'deb http://deb.debian.org/debian bookworm main' >sources.list
                          echo '# deb http://deb.debian.org/debian bookworm-backports main' >>sources.list; }
case_nothing()          { :; }
case_no_sources_list_d(){ rmdir sources.list.d; echo 'deb http://ftp.at.debian.org/debian bookworm main' >sources.list; }

cases=(
  "deb822 files only|http://deb.debian.org/debian|case_deb822_only"
  "classic sources.list only, another mirror|http://ftp.de.debian.org/debian|case_classic_only"
  "classic line with options|http://mirror.example.org/debian|case_classic_options"
  "both formats|http://ftp.fr.debian.org/debian|case_both"
  "a mirror with a path of its own|http://mirror.example.net/pub/debian|case_other_mirror"
  "backports in another deb822 file|none|case_bp_deb822"
  "backports in the same stanza|none|case_bp_same_stanza"
  "backports in sources.list beside deb822|none|case_bp_classic"
  "backports in a .list file|none|case_bp_classic_d"
  "backports only in files apt skips|http://deb.debian.org/debian|case_bp_not_sources"
  "backports stanza disabled|http://deb.debian.org/debian|case_bp_disabled"
  "backports line commented out|http://deb.debian.org/debian|case_bp_commented"
  "no sources at all|http://deb.debian.org/debian|case_nothing"
  "no sources.list.d folder|http://ftp.at.debian.org/debian|case_no_sources_list_d"
)

fail() { echo "FAIL: $1: $2" >&2; failures=$((failures + 1)); }

for entry in "${cases[@]}"; do
  IFS='|' read -r name expected setup <<<"$entry"
  etc=$work/${setup}
  mkdir -p "$etc/sources.list.d"
  (cd "$etc" && "$setup")
  if ! out=$(APT_ETC=$etc bash "$script" bookworm 2>&1); then
    fail "$name" "exited non-zero: $out"
    continue
  fi
  if [ "$expected" = none ]; then
    [ -z "$out" ] || fail "$name" "wanted nothing, got: $out"
    continue
  fi
  grep -qx "URIs: $expected" <<<"$out" || { fail "$name" "wanted mirror $expected, got: $out"; continue; }
  grep -qx "Suites: bookworm-backports" <<<"$out" || { fail "$name" "no backports suite in: $out"; continue; }
  # What it prints must be a source apt takes, after which nothing is missing.
  mkdir -p "$etc/sources.list.d"
  printf '%s\n' "$out" >"$etc/sources.list.d/project-backports.sources"
  again=$(APT_ETC=$etc bash "$script" bookworm 2>&1) || { fail "$name" "apt refused the written source: $again"; continue; }
  [ -z "$again" ] || fail "$name" "the written source was not seen: $again"
done

# A source apt cannot read stops the set-up with apt's own words.
etc=$work/malformed
mkdir -p "$etc/sources.list.d"
echo 'this is not a source line' >"$etc/sources.list"
if out=$(APT_ETC=$etc bash "$script" bookworm 2>&1); then
  fail "malformed sources.list" "exited 0: $out"
else
  grep -q 'could not be read' <<<"$out" || fail "malformed sources.list" "apt's reason missing: $out"
fi

[ "$failures" -eq 0 ] && echo "backports source: all cases passed"
exit $((failures > 0))
