#!/usr/bin/env bash
# Signing the shipped program through the build, with a throwaway CA and a
# signer it issued, made here: a signed build verifies against that CA,
# stripping the signature gives the unsigned bytes back, a changed byte or a
# wrong password is refused with one message and no unsigned file is left
# where the signed one belongs; a file re-signed with a self-made certificate
# of the same name is refused against the CA and, without a CA, reported as
# not checked. Every path handed to make holds quotes and backquotes, as a
# caller's path may. Needs a finished `make build-win32`; leaves out/win32
# unsigned again.
# Prints "pass: CASE" or "FAIL: CASE" per case.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
exe=out/win32/Q760_FWUpdateTool.exe
unsigned=out/build/win32/Q760_FWUpdateTool.exe
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
password='throwaway pass 7;$x'
# The signer's files, the CA and the payload folder below live here: quotes
# and a command substitution that a shell line must not see. (A dollar sign
# is make's own: a caller writes it twice.)
files="$tmp/signer's \"files\" \`id\`"
mkdir -p "$files"

result() {  # CASE, then the condition's status
  if [ "$2" -eq 0 ]; then echo "pass: $1"; else echo "FAIL: $1"; sed 's/^/    /' "$tmp/out" | tail -15; fi
}
check() { "$@" >>"$tmp/out" 2>&1; }

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Q760 Throwaway CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
  -keyout "$tmp/ca-key.pem" -out "$files/ca.pem" >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -subj "/CN=Q760 Throwaway Signer" -keyout "$tmp/key.pem" -out "$tmp/req.pem" \
  >/dev/null 2>&1
printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n' > "$tmp/ext"
openssl x509 -req -in "$tmp/req.pem" -CA "$files/ca.pem" -CAkey "$tmp/ca-key.pem" -CAcreateserial -days 2 \
  -extfile "$tmp/ext" -out "$tmp/cert.pem" >/dev/null 2>&1
printf '%s\n' "$password" > "$files/pass"
echo 'not the password' > "$files/wrong"
openssl pkcs12 -export -in "$tmp/cert.pem" -inkey "$tmp/key.pem" -out "$files/signer.pfx" \
  -passout "file:$files/pass" >/dev/null 2>&1
# Anyone can make a certificate with the signer's name on it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Q760 Throwaway Signer" \
  -addext extendedKeyUsage=codeSigning -keyout "$tmp/other-key.pem" -out "$tmp/other.pem" >/dev/null 2>&1

# A signed build: verified against the CA, the signer printed, the password
# nowhere in what the build or the check printed.
: > "$tmp/out"
make -s build-win32 SIGN_PFX="$files/signer.pfx" SIGN_PASS_FILE="$files/pass" >"$tmp/build.log" 2>&1
status=$?
cat "$tmp/build.log" >> "$tmp/out"
make -s verify-signature SIGN_CA_FILE="$files/ca.pem" >"$tmp/verify.log" 2>&1 || status=1
cat "$tmp/verify.log" >> "$tmp/out"
{ [ $status -eq 0 ] && grep -q 'signer:  /CN=Q760 Throwaway Signer' "$tmp/verify.log" \
    && grep -q 'chain checked against' "$tmp/verify.log" \
    && ! grep -qF "$password" "$tmp/build.log" "$tmp/verify.log" \
    && check scripts/check-win32.sh "$exe"; }
result "signed build verifies against the named CA and names its signer" $?

# Without a CA file nothing says who signed: the signer and the hash are
# shown, and that the chain was not checked.
: > "$tmp/out"
make -s verify-signature >"$tmp/verify.log" 2>&1
status=$?
cat "$tmp/verify.log" >> "$tmp/out"
[ $status -eq 0 ] && grep -q 'signer:  /CN=Q760 Throwaway Signer' "$tmp/verify.log" \
  && grep -q "^sha256:  $(sha256sum < "$exe" | cut -d' ' -f1)\$" "$tmp/verify.log" \
  && grep -q 'the chain was not checked' "$tmp/verify.log"
result "without a CA the signer and hash are shown and the chain reported unchecked" $?

# The program stripped and signed again with a self-made certificate of the
# signer's name: whole and matching the file, but not from the CA.
: > "$tmp/out"
check osslsigncode remove-signature -in "$exe" -out "$tmp/unsigned-again.exe" \
  && check osslsigncode sign -certs "$tmp/other.pem" -key "$tmp/other-key.pem" -h sha256 -n Q760_FWUpdateTool \
    -in "$tmp/unsigned-again.exe" -out "$tmp/resigned.exe" \
  && ! scripts/sign.sh verify "$tmp/resigned.exe" "$files/ca.pem" >>"$tmp/out" 2>&1 \
  && grep -q 'does not verify against the CA file' "$tmp/out" \
  && scripts/sign.sh verify "$tmp/resigned.exe" >"$tmp/unchecked.log" 2>&1 \
  && grep -q 'signer:  /CN=Q760 Throwaway Signer' "$tmp/unchecked.log" \
  && grep -q 'signature intact; the chain was not checked' "$tmp/unchecked.log"
status=$?
cat "$tmp/unchecked.log" >> "$tmp/out" 2>/dev/null
result "a self-signed re-signature is refused against the CA and reported unchecked without one" $status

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
refused "a wrong password stops the build" "wrong password" SIGN_PFX="$files/signer.pfx" SIGN_PASS_FILE="$files/wrong"
refused "a missing certificate stops the build" "certificate $files/none.pfx does not exist" \
  SIGN_PFX="$files/none.pfx" SIGN_PASS_FILE="$files/pass"

# A payload folder's path reaches the configure step whole: the folder does
# not exist, and the message names it as given.
: > "$tmp/out"
# (CMake wraps its message, so the lines are joined first.)
! make -s build-win32 PAYLOAD_DIR="$files/payload" >>"$tmp/out" 2>&1 \
  && tr -s ' \n' '  ' < "$tmp/out" | grep -qF "The payload folder $files/payload lacks these files"
result "a payload folder with quotes in its path reaches the build whole" $?

# The unsigned build again; asked to verify, it has no signature to show.
: > "$tmp/out"
check make -s build-win32
! make -s verify-signature >>"$tmp/out" 2>&1 && grep -q 'carries no signature' "$tmp/out" && check cmp "$exe" "$unsigned"
result "an unsigned build fails the signature check" $?
