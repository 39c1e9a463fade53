#!/usr/bin/env bash
# Signing the shipped program through the build, with a throwaway certificate
# made here: a signed build verifies, stripping the signature gives the
# unsigned bytes back, a changed byte or a wrong password is refused with one
# message and no unsigned file is left where the signed one belongs. Needs a
# finished `make build-win32`; leaves out/win32 unsigned again.
# Prints "pass: CASE" or "FAIL: CASE" per case.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
exe=out/win32/Q760_FWUpdateTool.exe
unsigned=out/build/win32/Q760_FWUpdateTool.exe
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
password='throwaway pass 7;$x'

result() {  # CASE, then the condition's status
  if [ "$2" -eq 0 ]; then echo "pass: $1"; else echo "FAIL: $1"; sed 's/^/    /' "$tmp/out" | tail -15; fi
}
check() { "$@" >>"$tmp/out" 2>&1; }

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Q760 Throwaway Signer" \
  -keyout "$tmp/key.pem" -out "$tmp/cert.pem" >/dev/null 2>&1
printf '%s\n' "$password" > "$tmp/pass"
echo 'not the password' > "$tmp/wrong"
openssl pkcs12 -export -in "$tmp/cert.pem" -inkey "$tmp/key.pem" -out "$tmp/signer.pfx" \
  -passout "file:$tmp/pass" >/dev/null 2>&1

# A signed build: verified, the signer printed, the password nowhere in what
# the build or the check printed.
: > "$tmp/out"
make -s build-win32 SIGN_PFX="$tmp/signer.pfx" SIGN_PASS_FILE="$tmp/pass" >"$tmp/build.log" 2>&1
status=$?
cat "$tmp/build.log" >> "$tmp/out"
make -s verify-signature >"$tmp/verify.log" 2>&1 || status=1
cat "$tmp/verify.log" >> "$tmp/out"
{ [ $status -eq 0 ] && grep -q 'signer:  /CN=Q760 Throwaway Signer' "$tmp/verify.log" \
    && ! grep -qF "$password" "$tmp/build.log" "$tmp/verify.log" \
    && check scripts/check-win32.sh "$exe"; }
result "signed build verifies and names its signer" $?

: > "$tmp/out"
check osslsigncode remove-signature -in "$exe" -out "$tmp/stripped.exe" && check cmp "$tmp/stripped.exe" "$unsigned" \
  && grep -q "\"unsigned_sha256\": \"$(sha256sum < "$tmp/stripped.exe" | cut -d' ' -f1)\"" out/win32/Q760_FWUpdateTool.manifest.json
result "stripping the signature gives the unsigned build back, as the manifest names it" $?

# One changed byte inside the carried payload breaks the signature.
: > "$tmp/out"
cp "$exe" "$tmp/changed.exe"
printf 'X' | dd of="$tmp/changed.exe" bs=1 seek=$(($(stat -c %s "$unsigned") / 2)) conv=notrunc 2>/dev/null
! scripts/sign.sh verify "$tmp/changed.exe" >>"$tmp/out" 2>&1 && grep -q 'does not match its signature' "$tmp/out" \
  && ! check scripts/check-win32.sh "$tmp/changed.exe"
result "a changed byte breaks the signature" $?

# Refusals: the build stops with one message and no unsigned file is left as
# if it were signed.
refused() {  # CASE, EXPECTED MESSAGE, then make's arguments
  local name=$1 want=$2
  shift 2
  : > "$tmp/out"
  ! make -s build-win32 "$@" >"$tmp/refused.log" 2>&1
  local status=$?
  cat "$tmp/refused.log" >> "$tmp/out"
  [ $status -eq 0 ] && grep -q "$want" "$tmp/refused.log" && [ ! -e "$exe" ] \
    && [ "$(grep -c '^sign: ' "$tmp/refused.log")" -eq 1 ] && ! grep -qF "$password" "$tmp/refused.log"
  result "$name" $?
}
refused "a wrong password stops the build" "wrong password" SIGN_PFX="$tmp/signer.pfx" SIGN_PASS_FILE="$tmp/wrong"
refused "a missing certificate stops the build" "certificate $tmp/none.pfx does not exist" \
  SIGN_PFX="$tmp/none.pfx" SIGN_PASS_FILE="$tmp/pass"

# The unsigned build again; asked to verify, it has no signature to show.
: > "$tmp/out"
check make -s build-win32
! make -s verify-signature >>"$tmp/out" 2>&1 && grep -q 'carries no signature' "$tmp/out" && check cmp "$exe" "$unsigned"
result "an unsigned build fails the signature check" $?
