#!/usr/bin/env bash
# Static checks of the shipped programs, which this machine cannot run as
# Windows would:
#  - each is a GUI program that loads at start only Windows' known DLLs
#    (import and delay-load tables, and the libraries Windows forwards the
#    imported functions to: scripts/windows-forwarders.txt), asks for ASLR and DEP (and 64-bit ASLR
#    on the 64-bit build), carries the stack protector, and was compiled with
#    it (and, in the optimised 32-bit build, with fortified calls) from every
#    one of its sources;
#  - the 32-bit program registers no structured exception handler (no write
#    to fs:[0] in its code) and says so (NO_SEH);
#  - its manifest, icon, dialog and version resources are there; the 32-bit
#    program's exports are the MBIM functions; a signed file's signature
#    matches it.
#
#   scripts/check-win32.sh           out/win32 and out/win64 Q760_FWUpdateTool.exe
#   scripts/check-win32.sh EXE...    those files (a copy, a signed file), each
#                                    with the compile commands of its
#                                    architecture's build (out/build/win32, win64)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -gt 0 ] || set -- "$root/out/win32/Q760_FWUpdateTool.exe" "$root/out/win64/Q760_FWUpdateTool.exe"

# Windows 10's and 11's KnownDLLs (HKLM\SYSTEM\CurrentControlSet\Control\
# Session Manager\KnownDLLs): the loader takes these from the system alone,
# never from the program's folder. ntdll is loaded before any program is.
# comctl32 is not among them: it is allowed only where the program's manifest
# names the common controls 6 assembly, which side-by-side activation takes
# from the system's assembly store.
known_dlls='advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf msvcrt
  normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32 ws2_32 ntdll'
# kernelbase is no KnownDLLs entry, but kernel32 (which every process loads
# before any program) imports it, so it is there before the program's
# imports are bound; a forward to it looks for nothing.
forward_targets="$known_dlls kernelbase"
forwarders=$root/scripts/windows-forwarders.txt

# The table's rows against Wine's own DLLs: where Wine forwards the same
# function too, it must name the same library (Wine splits its DLLs as
# Windows does). Rows Wine implements itself, or forwards into another split
# of its own, cannot be checked there and are counted.
check_forwarders_against_wine() {
  local wine_dir=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows checked=0 unchecked=0 dll name target wine
  [ -d "$wine_dir" ] || { echo "check-win32: no Wine DLLs in $wine_dir; the forwarder table is not compared"; return 0; }
  while read -r dll name target _; do
    [[ -z $dll || $dll == \#* ]] && continue
    [ -f "$wine_dir/$dll.dll" ] || { echo "check-win32: $forwarders: no Wine $dll.dll" >&2; return 1; }
    wine=$(python3 "$root/scripts/pe_imports.py" --exports "$wine_dir/$dll.dll" | awk -v f="$name" '$1 == f { print $2, $3 }')
    [ -n "$wine" ] || { echo "check-win32: $forwarders: Wine's $dll.dll has no $name" >&2; return 1; }
    wine=$(tr '[:upper:]' '[:lower:]' <<<"$wine")
    if [[ $wine == "forward $target."* ]]; then
      checked=$((checked + 1))
    else
      unchecked=$((unchecked + 1))
    fi
  done <"$forwarders"
  echo "check-win32: $forwarders: $checked rows forwarded the same way by Wine, $unchecked implemented or split otherwise there"
}

check_one() {  # EXE; exits non-zero on the first fault
  local exe=$1
  fail() { echo "check-win32: $exe: $*" >&2; exit 1; }
  [ -f "$exe" ] || fail "missing"
  local format bits prefix build
  format=$(x86_64-w64-mingw32-objdump -f "$exe" 2>/dev/null) || fail "not a PE file"
  case $format in
    *'file format pei-i386'*) bits=32 prefix=i686-w64-mingw32 build=$root/out/build/win32 ;;
    *'file format pei-x86-64'*) bits=64 prefix=x86_64-w64-mingw32 build=$root/out/build/win64 ;;
    *) fail "neither a 32-bit nor a 64-bit PE" ;;
  esac
  local objdump=$prefix-objdump headers
  headers=$($objdump -p "$exe") || fail "objdump failed"
  grep -qE '^Subsystem\s+0*2\s' <<<"$headers" || fail "not a GUI-subsystem program"

  # Load-time and delay-load imports: known DLLs only.
  local imports kind dll name
  imports=$(python3 "$root/scripts/pe_imports.py" "$exe") || fail "import tables unreadable"
  grep -qi '^import KERNEL32.dll$' <<<"$imports" || fail "import table not read (no KERNEL32.dll)"
  while read -r kind dll; do
    [ "$kind" = function ] && continue
    name=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
    if [ "$name" = comctl32.dll ]; then
      grep -q 'name="Microsoft.Windows.Common-Controls"' "$exe" \
        || fail "imports $dll without the manifest's common controls dependency"
      continue
    fi
    [[ " $(echo $known_dlls) " == *" ${name%.dll} "* && $name == *.dll ]] \
      || fail "$kind of $dll, which is not one of Windows' known DLLs"
  done <<<"$imports"

  # A known DLL may forward a function to another library, which the loader
  # then loads by name while it binds the program's imports, before the TLS
  # callback fixes the search path: one outside the known DLLs would be
  # looked for beside the program first. Windows' forwarders of these
  # functions come from scripts/windows-forwarders.txt (Wine's DLLs forward
  # otherwise or not at all).
  local forwarded
  forwarded=$(awk 'NR == FNR { if ($0 !~ /^#/ && NF >= 3) target[$1 " " $2] = $3; next }
      $1 == "function" { dll = tolower($2); sub(/\.dll$/, "", dll)
        if ((dll " " $3) in target) print $2 " " $3 " " target[dll " " $3] }' \
      "$forwarders" <(echo "$imports"))
  while read -r dll name target; do
    [ -n "$dll" ] || continue
    [[ " $(echo $forward_targets) " == *" $target "* ]] \
      || fail "imports $name from $dll, which Windows forwards to $target.dll, not one of Windows' known DLLs"
  done <<<"$forwarded"

  # ASLR and DEP, asked for by the build; 64-bit ASLR on the 64-bit program.
  local characteristics want
  characteristics=$(sed -nE 's/^DllCharacteristics\s+([0-9a-fA-F]+).*/\1/p' <<<"$headers")
  [ -n "$characteristics" ] || fail "no DllCharacteristics"
  local -A flag=([HIGH_ENTROPY_VA]=0x20 [DYNAMIC_BASE]=0x40 [NX_COMPAT]=0x100 [NO_SEH]=0x400)
  want='DYNAMIC_BASE NX_COMPAT'
  [ $bits = 64 ] && want+=' HIGH_ENTROPY_VA'
  [ $bits = 32 ] && want+=' NO_SEH'
  for name in $want; do
    (( 0x$characteristics & ${flag[$name]} )) || fail "DllCharacteristics 0x$characteristics lacks $name"
  done
  grep -qE '^\s*Entry 5 0*[1-9a-fA-F][0-9a-fA-F]* ' <<<"$headers" || fail "no base relocations: ASLR cannot move it"

  # The stack protector: its runtime linked in and called by the program's
  # functions. The symbol table must be there to show it (and GNU ld's
  # delay-load descriptors, read above).
  local symbols calls
  symbols=$($prefix-nm "$exe" 2>/dev/null)
  [ -n "$symbols" ] || fail "no symbol table: the stack protector cannot be shown"
  grep -qE ' T _{1,3}stack_chk_fail$' <<<"$symbols" || fail "no stack protector (__stack_chk_fail missing)"
  grep -qE ' [BDbd] _{1,3}stack_chk_guard$' <<<"$symbols" || fail "no stack protector guard"
  code=$tmp/code
  $objdump -d --no-show-raw-insn "$exe" >"$code" || fail "cannot disassemble"
  calls=$(grep -cE 'call .*<_{1,3}stack_chk_fail>' "$code")
  [ "$calls" -gt 0 ] || fail "no function calls the stack protector's check"

  # No structured exception handler on the 32-bit program (NO_SEH above): a
  # handler is registered by writing the chain's head at fs:[0]. Any
  # instruction that writes through fs: to offset 0 or to an address in a
  # register (AT&T: destination last) fails; reads (the C runtime's reading
  # of the stack base through the TEB's self pointer) do not. The C++
  # exception tables the linker places in the code section are data, not
  # instructions, and are left out.
  if [ $bits = 32 ]; then
    local writes
    writes=$(awk '/^[0-9a-f]+ <.*>:$/ { data = ($0 ~ /<\.gcc_except_table>:$/) } !data' "$code" \
      | grep -E '%fs:' \
      | grep -vE '\s(push|cmp|test|bt)[lwb]?\s' \
      | grep -E '(,%fs:(0x0)?(\([^)]*\))?$|\s(pop|inc|dec|not|neg)[lwb]?\s+%fs:|\s(xchg|xadd|cmpxchg)[lwb]?\s.*%fs:)' \
      | grep -vE ',%fs:0x[1-9a-f][0-9a-f]*$')
    [ -z "$writes" ] || fail "writes to fs:[0] (a structured exception handler), yet NO_SEH: $(head -3 <<<"$writes")"
  fi

  # Every source of the program compiled with the protector; in the shipped
  # (optimised 32-bit) build also with fortified calls, which only the
  # optimiser can apply. The last of each option on a line wins.
  local commands compiled faults
  commands=$(ninja -C "$build" -t commands Q760_FWUpdateTool 2>/dev/null) \
    || fail "no compile commands in $build (build it first)"
  commands=$(grep -E ' -c [^ ]+\.(c|cc|cpp|cxx)$' <<<"$commands")
  compiled=$(grep -c . <<<"$commands")
  faults=$(awk -v fortify=$((bits == 32)) '{
      protector = ""; fortified = ""; optimised = ""
      for (i = 1; i <= NF; i++) {
        word = $i
        if ((word == "-D" || word == "-U") && i < NF) word = word $(++i)
        if (word ~ /^-f(no-)?stack-protector(-[a-z]+)?$/) protector = word
        else if (word ~ /^-[DU]_FORTIFY_SOURCE(=.*)?$/) fortified = word
        else if (word ~ /^-O[0-9sgz]?$/) optimised = word
      }
      if (protector != "-fstack-protector-strong") print "compiled without -fstack-protector-strong: " $NF
      else if (fortify && fortified != "-D_FORTIFY_SOURCE=2") print "compiled without -D_FORTIFY_SOURCE=2: " $NF
      else if (fortify && optimised !~ /^-O[123s]$/) print "not optimised (fortified calls need it): " $NF
    }' <<<"$commands")
  [ -z "$faults" ] || fail "$(head -3 <<<"$faults")"
  [ "$compiled" -gt 0 ] || fail "no compile command for the program in $build"
  grep -qE ' -c [^ ]*app/entry\.cpp$' <<<"$commands" || fail "the compile commands lack app/entry.cpp"

  # Resources and manifest.
  local resources=$tmp/resources
  $prefix-windres --input-format=coff --output-format=rc -i "$exe" >"$resources" 2>/dev/null \
    || fail "cannot read resources"
  # The pictures at 100 % (160, 162, 164) and drawn again for 150 and 200 %
  # (165 to 170); the bars and the footer strip are drawn by the window.
  for want in '^102 DIALOGEX 0, 0, 322, 247' '^159 14 ' '^1 24 ' '^1 VERSIONINFO' \
              '^160 2 ' '^162 2 ' '^164 2 ' '^165 2 ' '^166 2 ' '^167 2 ' '^168 2 ' '^169 2 ' '^170 2 '; do
    grep -qE "$want" "$resources" || fail "resource missing: $want"
  done
  # The window's texts: the string table in English and in German.
  grep -q '"Module firmware update"' "$resources" || fail "English string table missing"
  grep -A2 -x 'LANGUAGE 7, 1' "$resources" | grep -q '^STRINGTABLE' || fail "German string table missing"
  grep -q 'requestedExecutionLevel level="asInvoker"' "$exe" || fail "manifest without asInvoker"
  grep -q 'Microsoft.Windows.Common-Controls' "$exe" || fail "manifest without common controls 6"
  for want in 'Q760_FWUpdateTool_v1.0.0.11' 'FileVersion'; do
    grep -q "$want" "$resources" || fail "resource text $want missing"
  done
  # The version resource names the caption's version, as file and as product
  # version, in numbers and in text.
  local version got field
  version=$(sed -nE 's/^CAPTION "Q760_FWUpdateTool_v([0-9.]+)"$/\1/p' "$resources" | head -1)
  [ -n "$version" ] || fail "no caption with the program's version"
  for field in FILEVERSION PRODUCTVERSION; do
    got=$(sed -nE "s/^ $field ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)\r?$/\1.\2.\3.\4/p" "$resources" | head -1)
    [ "$got" = "$version" ] || fail "$field is '$got', the caption says $version"
  done
  for field in FileVersion ProductVersion; do
    got=$(sed -nE "s/^ *VALUE \"$field\", \"([^\"]*)\"\r?$/\1/p" "$resources" | head -1)
    [ "$got" = "$version" ] || fail "$field is '$got', the caption says $version"
  done

  # The 32-bit program exports the MBIM functions under their decorated
  # standard-call names with fixed ordinals, and nothing else.
  if [ $bits = 32 ]; then
    local base exports want_exports
    base=$(sed -nE 's/^Ordinal Base[[:space:]]+([0-9]+).*/\1/p' <<<"$headers" | head -1)
    exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" \
      | sed -nE 's/^[[:space:]]*\[[[:space:]]*([0-9]+)\][[:space:]]+(\+base\[[[:space:]]*([0-9]+)\][[:space:]]+[0-9a-fA-F]+[[:space:]]+)?([^[:space:]]+)$/\1 \3 \4/p' \
      | while read -r index ordinal name; do
          if [ -z "$name" ]; then name=$ordinal; ordinal=$((index + ${base:-0})); fi
          echo "$ordinal $name"
        done | sort -n | tr '\n' ' ')
    want_exports='1 _MBIMPort_GetResponse@12 2 _MBIMPort_Send@12 3 _MBIM_DllClose@4 4 _MBIM_DllOpen@4 '
    [ "$exports" = "$want_exports" ] || fail "exports are '$exports', want '$want_exports'"
  fi

  # The certificate table's directory entry (the fifth data directory) is set
  # only in a signed file.
  if ! grep -qE '^Entry 4 0+ 0+ ' <<<"$headers"; then
    "$root/scripts/sign.sh" verify "$exe" >/dev/null || fail "broken signature"
  fi
  echo "check-win32: $exe ok ($bits-bit; imports: $(awk '$1 != "function" {print $2}' <<<"$imports" | tr '\n' ' ')" \
       "DllCharacteristics 0x$characteristics; $calls protector checks; $compiled sources compiled hardened)"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
check_forwarders_against_wine || status=1
for exe in "$@"; do
  ( check_one "$exe" ) || status=1
done
exit $status
