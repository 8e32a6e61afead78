#!/usr/bin/env bash
# A packaged file signed with a throwaway certificate, and a package with a
# foreign launcher image moved onto ours, checked with the real tools and
# then run under Wine beside the unsigned original.
#
# Usage: signed_rebased.sh WORK BIN_DIR PACKTOOL_EXE RUN_TEST_EXE VERSION
#   BIN_DIR holds base-six.exe, base-nine.exe and projector.exe; RUN_TEST_EXE
#   is the Wine program that runs the files; every .exe goes through the
#   cross-compiling emulator given as WINE_RUN; VERSION is the project's.
set -euo pipefail
work=$1 bin=$2 packtool=$3 run_test=$4 version=$5
wine_run=${WINE_RUN:?WINE_RUN names the script that runs a Windows program}
six_length=$(stat -c %s "$bin/base-six.exe")

fail() { echo "FAIL: $*" >&2; exit 1; }
pt() { bash "$wine_run" "$packtool" "$@"; }
# The certificate table as packtool.exe reports it, "offset length padding".
signature_of() {
  pt show "$1" --json | python3 -c '
import json, sys
reading = json.load(sys.stdin)["readings"][0]
s = reading["signature"]
print(s["offset"], s["length"], s["padding"], reading["trailing_bytes"], reading["valid"]) if s else print("none")'
}
same_files() {
  diff -r "$1" "$2" >/dev/null || fail "$1 and $2 differ"
}

rm -rf "$work"
mkdir -p "$work"
cd "$work"
trap 'rm -f "$work/key.pem"' EXIT
# Never a key in the tree: a certificate for code signing, made here and
# removed with the work folder.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Throwaway packaged presentation signer" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" 2>/dev/null
# A MIDI file of one note: the build takes a song only in a format a player plays.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\14\0\220\74\144\140\200\74\0\0\377\57\0' > song.mid

pt build --projector "$bin/projector.exe" --song song.mid --play loop --title "Signed show" -o unsigned.exe
osslsigncode sign -certs cert.pem -key key.pem -n "Signed show" -in unsigned.exe -out signed.exe >/dev/null
osslsigncode verify -CAfile cert.pem -in signed.exe >/dev/null || fail "osslsigncode rejects the signed file"

# show: the table right after the package and its padding, nothing unknown.
read -r offset length padding trailing valid <<<"$(signature_of signed.exe)"
unsigned_length=$(stat -c %s unsigned.exe)
[ "$offset" = $(( (unsigned_length + 7) / 8 * 8 )) ] || fail "table at $offset, the package ends at $unsigned_length"
[ "$padding" = $(( offset - unsigned_length )) ] || fail "padding $padding"
[ $(( offset + length )) = "$(stat -c %s signed.exe)" ] || fail "table of $length bytes does not end the file"
[ "$trailing" = 0 ] && [ "$valid" = True ] || fail "trailing bytes $trailing, valid $valid"
[ "$(signature_of unsigned.exe)" = none ] || fail "an unsigned file reported as signed"

pt extract unsigned.exe -d from-unsigned >/dev/null
pt extract signed.exe -d from-signed >/dev/null
same_files from-unsigned from-signed

# Version information first, then the signature: signing treats it as any
# other program, and show still knows the launcher and lists the fields.
pt build --projector "$bin/projector.exe" --song song.mid --play loop --title "Signed show" \
  --version 2.1 --product-name "Signed show" --company "Ωμέγα Ltd" -o versioned.exe >/dev/null
osslsigncode sign -certs cert.pem -key key.pem -n "Signed show" -in versioned.exe -out versioned-signed.exe >/dev/null
osslsigncode verify -CAfile cert.pem -in versioned-signed.exe >/dev/null ||
  fail "osslsigncode rejects the signed file with version information"
report=$(pt show versioned-signed.exe)
grep -qF "launcher: six-icon variant, ours" <<<"$report" || fail "show does not call versioned-signed.exe's launcher ours"
grep -qF 'CompanyName         "Ωμέγα Ltd"' <<<"$report" || fail "show does not list the company: $report"
[ "$(signature_of versioned-signed.exe | cut -d' ' -f4-)" = "0 True" ] || fail "versioned-signed.exe is not valid"

# One byte of the projector changed after signing: the signature no longer holds.
cp signed.exe tampered.exe
printf '\x5a' | dd of=tampered.exe bs=1 seek=$(( six_length + 288 + 1000 )) conv=notrunc status=none
if osslsigncode verify -CAfile cert.pem -in tampered.exe >/dev/null 2>&1; then
  fail "osslsigncode accepts a file changed after signing"
fi

# A foreign launcher image of the right length: another build of a launcher
# (its link time and one byte of its padding differ), still a working program.
python3 - "$six_length" <<'PY'
import struct, sys
six = int(sys.argv[1])
data = bytearray(open("unsigned.exe", "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
struct.pack_into("<I", data, pe + 8, 1234567890)
data[six - 1] ^= 0x5A
open("foreign.exe", "wb").write(data)
PY
shows() { local report; report=$(pt show "$1"); grep -qF "$2" <<<"$report"; }
shows foreign.exe "launcher: foreign image" || fail "show does not call foreign.exe's launcher foreign"
pt rebase foreign.exe -o rebased.exe >/dev/null
cmp -s -n "$six_length" rebased.exe "$bin/base-six.exe" || fail "rebased.exe does not start with base-six.exe"
cmp -s <(tail -c +$(( six_length + 1 )) rebased.exe) <(tail -c +$(( six_length + 1 )) foreign.exe) ||
  fail "rebased.exe's package differs from foreign.exe's"
shows rebased.exe "launcher: six-icon variant, ours (built-in image of $version, build linked" ||
  fail "show does not call rebased.exe's launcher ours"

# The other variant, from the signed file: the signature goes, and packtool says so.
pt rebase signed.exe --variant nine -o rebased-nine.exe > rebase-nine.txt
grep -q "dropped the signature of 'signed.exe' (certificate table of $length bytes and $padding bytes of padding)" \
  rebase-nine.txt || fail "rebase does not say it dropped the signature: $(cat rebase-nine.txt)"
[ "$(signature_of rebased-nine.exe)" = none ] || fail "rebased-nine.exe still points at a certificate table"
nine_length=$(stat -c %s "$bin/base-nine.exe")
cmp -s <(tail -c +$(( nine_length + 1 )) rebased-nine.exe) <(tail -c +$(( six_length + 1 )) unsigned.exe) ||
  fail "rebased-nine.exe's package differs from the unsigned one"

# Under Wine: each file runs as the unsigned one does.
PACKAGED_FILES="Z:${work//\//\\}" bash "$wine_run" "$run_test"
