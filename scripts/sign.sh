#!/usr/bin/env bash
# Authenticode signature of the shipped executable, with Debian's osslsigncode.
#
#   scripts/sign.sh sign EXE PFX [PASS_FILE]
#       Signs EXE in place (SHA-256, the program's name as description).
#       SIGN_URL adds a URL to the description, SIGN_TIMESTAMP_URL an RFC 3161
#       timestamp. The password is only ever read from PASS_FILE by
#       osslsigncode itself (-readpass), so it is on no command line and in no
#       log. On any failure EXE is deleted: an unsigned file must never stand
#       where a signed one was asked for.
#   scripts/sign.sh verify EXE [CA_FILE]
#       Prints the signer, the signed digest and the file's SHA-256, and
#       fails when EXE carries no signature or one that does not match the
#       file. With CA_FILE the signer's chain must lead to a certificate in
#       that file (the signature's own certificates serve only as the links
#       between); without it, nothing says who signed: anyone can sign any
#       file with a certificate of any name made for it, so the check then
#       says that the chain was not checked, and the printed signer and hash
#       are for the reader to compare with what the shipper published.
set -uo pipefail
umask 077
name=Q760_FWUpdateTool
fail() { echo "sign: $*" >&2; exit 1; }
command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (scripts/setup.sh installs it)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sign() {
  local exe=$1 pfx=$2 pass_file=${3:-}
  refuse() { rm -f -- "$exe"; fail "$1; $exe was removed, nothing is signed"; }
  [ -f "$exe" ] || fail "$exe missing"
  [ -f "$pfx" ] || refuse "the certificate $pfx does not exist"
  [ -z "$pass_file" ] || [ -f "$pass_file" ] || refuse "the password file $pass_file does not exist"
  local args=(sign -pkcs12 "$pfx" -h sha256 -n "$name")
  [ -n "$pass_file" ] && args+=(-readpass "$pass_file")
  [ -n "${SIGN_URL:-}" ] && args+=(-i "$SIGN_URL")
  [ -n "${SIGN_TIMESTAMP_URL:-}" ] && args+=(-ts "$SIGN_TIMESTAMP_URL")
  local out
  out="$(dirname -- "$exe")/.$(basename -- "$exe").signing"
  rm -f -- "$out"
  if ! osslsigncode "${args[@]}" -in "$exe" -out "$out" </dev/null >"$tmp/log" 2>&1; then
    rm -f -- "$out"
    if grep -qiE 'wrong password|mac verify failure|Failed to parse PKCS#12' "$tmp/log"; then
      refuse "cannot open the certificate $pfx: wrong password (SIGN_PASS_FILE) or not a PKCS#12 file"
    elif [ -n "${SIGN_TIMESTAMP_URL:-}" ] && grep -qiE 'timestamp|curl|connect|TSA' "$tmp/log"; then
      refuse "no timestamp from $SIGN_TIMESTAMP_URL (unreachable or refused)"
    fi
    refuse "osslsigncode could not sign with $pfx: $(grep -v '^[0-9A-F]*:error:' "$tmp/log" | head -1)"
  fi
  mv -f -- "$out" "$exe" || refuse "cannot replace $exe"
  echo "sign: $exe signed by $(signer_of "$exe")"
}

# The signing certificate's subject, from the signature itself.
signer_of() {
  osslsigncode verify -in "$1" -CAfile /dev/null 2>/dev/null \
    | sed -n '/^Signer.s certificate:/,/Subject:/s/^[[:space:]]*Subject: //p' | head -1
}

verify() {
  local exe=$1 ca=${2:-}
  [ -f "$exe" ] || fail "$exe missing"
  [ -z "$ca" ] || [ -f "$ca" ] || fail "the CA file $ca does not exist"
  osslsigncode extract-signature -pem -in "$exe" -out "$tmp/sig.pem" >"$tmp/log" 2>&1 \
    || fail "$exe carries no signature"
  openssl pkcs7 -in "$tmp/sig.pem" -print_certs -out "$tmp/carried.pem" 2>/dev/null \
    || fail "$exe carries a signature that cannot be read"
  # Without a CA file the signature's own certificates stand in for the
  # trust anchor: that checks the signature where they form a whole chain
  # (a self-signed one does), and says nothing about who made them.
  local anchor=$ca
  [ -n "$ca" ] || anchor=$tmp/carried.pem
  osslsigncode verify -in "$exe" -CAfile "$anchor" >"$tmp/log" 2>&1
  local status=$?
  local subject issuer digest algorithm
  subject=$(sed -n '/^Signer.s certificate:/,/Subject:/s/^[[:space:]]*Subject: //p' "$tmp/log" | head -1)
  issuer=$(sed -n '/^Signer.s certificate:/,/Issuer/s/^[[:space:]]*Issuer *: //p' "$tmp/log" | head -1)
  algorithm=$(sed -nE 's/^Message digest algorithm *: *//p' "$tmp/log" | head -1)
  digest=$(sed -nE 's/^Current message digest *: *([0-9A-Fa-f]+).*/\1/p' "$tmp/log" | head -1)
  [ -n "$subject" ] && echo "signer:  $subject"
  [ -n "$issuer" ] && echo "issuer:  $issuer"
  [ -n "$digest" ] && echo "digest:  $algorithm $digest (signed)"
  echo "sha256:  $(sha256sum < "$exe" | cut -d' ' -f1)"
  grep -q 'MISMATCH' "$tmp/log" && fail "$exe does not match its signature (changed after signing)"
  local why
  why=$(grep -iE 'error|fail' "$tmp/log" | head -1)
  if [ -n "$ca" ]; then
    [ "$status" -eq 0 ] || fail "the signature of $exe does not verify against the CA file $ca: $why"
    echo "sign: $exe: signature intact, chain checked against $ca"
    return
  fi
  local unchecked="no CA file named: anyone can sign with a certificate of any name; compare the signer and the hash above with what the shipper published"
  if [ "$status" -eq 0 ]; then
    echo "sign: $exe: signature intact; the chain was not checked ($unchecked)"
  elif grep -q 'certificate verify error' "$tmp/log"; then
    # The signer's issuer is not among the carried certificates: without an
    # anchor the signature cannot be checked either, only the digest.
    echo "sign: $exe: matches its signed digest; the chain was not checked, nor without it the signature ($unchecked)"
  else
    fail "the signature of $exe does not verify: $why"
  fi
}

case ${1:-} in
  sign) [ $# -ge 3 ] || fail "usage: sign.sh sign EXE PFX [PASS_FILE]"; sign "$2" "$3" "${4:-}" ;;
  verify) [ $# -ge 2 ] || fail "usage: sign.sh verify EXE [CA_FILE]"; verify "$2" "${3:-}" ;;
  *) fail "usage: sign.sh sign EXE PFX [PASS_FILE] | verify EXE [CA_FILE]" ;;
esac
