#!/usr/bin/env bash
# Static checks of the shipped 32-bit executable, which this machine cannot run:
# it is a 32-bit GUI program, imports only system DLLs, and carries its
# manifest, icon, dialog and version resources. A signed file's signature must
# match it.
set -uo pipefail
exe=${1:?usage: check-win32.sh EXE}
objdump=i686-w64-mingw32-objdump
fail() { echo "check-win32: $*" >&2; exit 1; }
[ -f "$exe" ] || fail "$exe missing"
headers=$($objdump -p "$exe") || fail "objdump failed"
grep -q 'file format pei-i386' <<<"$($objdump -f "$exe")" || fail "not a 32-bit PE"
grep -qE '^Subsystem\s+0*2\s' <<<"$headers" || fail "not a GUI-subsystem program"
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|COMCTL32|OLE32|OLEAUT32|SETUPAPI|bcrypt|msvcrt|ntdll)\.dll$'
while read -r dll; do
  grep -qiE "$allowed" <<<"$dll" || fail "imports non-system DLL $dll"
done < <(sed -nE 's/^\s*DLL Name: (.*)$/\1/p' <<<"$headers")
resources=$(i686-w64-mingw32-windres --input-format=coff --output-format=rc -i "$exe" 2>/dev/null) \
  || fail "cannot read resources"
# The pictures at 100 % (160, 162, 164) and drawn again for 150 and 200 %
# (165 to 170); the bars and the footer strip are drawn by the window.
for want in '^102 DIALOGEX 0, 0, 322, 247' '^159 14 ' '^1 24 ' '^1 VERSIONINFO' \
            '^160 2 ' '^162 2 ' '^164 2 ' '^165 2 ' '^166 2 ' '^167 2 ' '^168 2 ' '^169 2 ' '^170 2 '; do
  grep -qE "$want" <<<"$resources" || fail "resource missing: $want"
done
# The window's texts: the string table in English and in German.
grep -q '"Module firmware update"' <<<"$resources" || fail "English string table missing"
grep -A2 -x 'LANGUAGE 7, 1' <<<"$resources" | grep -q '^STRINGTABLE' || fail "German string table missing"
grep -q 'requestedExecutionLevel level="asInvoker"' "$exe" || fail "manifest without asInvoker"
grep -q 'Microsoft.Windows.Common-Controls' "$exe" || fail "manifest without common controls 6"
for want in 'Q760_FWUpdateTool_v1.0.0.11' 'FileVersion'; do
  grep -q "$want" <<<"$resources" || fail "resource text $want missing"
done
# The version resource names the caption's version, as file and as product
# version, in numbers and in text.
version=$(sed -nE 's/^CAPTION "Q760_FWUpdateTool_v([0-9.]+)"$/\1/p' <<<"$resources" | head -1)
[ -n "$version" ] || fail "no caption with the program's version"
for field in FILEVERSION PRODUCTVERSION; do
  got=$(sed -nE "s/^ $field ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)\r?$/\1.\2.\3.\4/p" <<<"$resources" | head -1)
  [ "$got" = "$version" ] || fail "$field is '$got', the caption says $version"
done
for field in FileVersion ProductVersion; do
  got=$(sed -nE "s/^ *VALUE \"$field\", \"([^\"]*)\"\r?$/\1/p" <<<"$resources" | head -1)
  [ "$got" = "$version" ] || fail "$field is '$got', the caption says $version"
done
# The MBIM functions are exported under their decorated standard-call names
# with fixed ordinals, and nothing else is exported.
base=$(sed -nE 's/^Ordinal Base[[:space:]]+([0-9]+).*/\1/p' <<<"$headers" | head -1)
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" \
  | sed -nE 's/^[[:space:]]*\[[[:space:]]*([0-9]+)\][[:space:]]+(\+base\[[[:space:]]*([0-9]+)\][[:space:]]+[0-9a-fA-F]+[[:space:]]+)?([^[:space:]]+)$/\1 \3 \4/p' \
  | while read -r index ordinal name; do
      if [ -z "$name" ]; then name=$ordinal; ordinal=$((index + ${base:-0})); fi
      echo "$ordinal $name"
    done | sort -n | tr '\n' ' ')
want_exports='1 _MBIMPort_GetResponse@12 2 _MBIMPort_Send@12 3 _MBIM_DllClose@4 4 _MBIM_DllOpen@4 '
[ "$exports" = "$want_exports" ] || fail "exports are '$exports', want '$want_exports'"
# The certificate table's directory entry (the fifth data directory) is set
# only in a signed file.
if ! grep -qE '^Entry 4 0+ 0+ ' <<<"$headers"; then
  "$(dirname "${BASH_SOURCE[0]}")/sign.sh" verify "$exe" >/dev/null || fail "broken signature"
fi
echo "check-win32: $exe ok"
