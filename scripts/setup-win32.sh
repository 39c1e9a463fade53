#!/usr/bin/env bash
# Prepares this machine to run the shipped 32-bit program: 32-bit Wine beside
# the system's wine64 (WoW64), its 32-bit Linux parts executed by qemu-i386
# through binfmt_misc. Quiet and quick when everything is in place.
#
#   scripts/setup-win32.sh        exit 0: ready; exit 77: this machine cannot
#                                 (one line "win32: skipped: WHY" on stdout)
#
# Nothing is installed into the system's Wine: the 32-bit Wine packages
# (same version as wine64) are unpacked into a private root,
# $Q760_WIN32_ROOT (default /opt/q760-wine32), resolved by apt with a private
# state folder, so neither dpkg's architectures nor the system's package lists
# change. `wine64` started from that root finds the 32-bit loader beside it;
# `wine64` started from /usr/lib/wine (every 64-bit test) does not, and makes
# its prefixes exactly as before.
#
# The emulator comes from the release's backports into the same folder
# ($base/qemu/qemu-i386, a static program): Debian 12's own qemu 7.2 runs a
# 32-bit Wine process until one of its threads ends, then kills it, and it
# does not know MAP_FIXED_NOREPLACE, which costs every process start a
# minute of CPU. qemu 8 and later have neither fault.
#
# System-wide, this registers the i386 handler "qemu-i386" in binfmt_misc
# (standard ELF magic and mask, flag F) with that emulator, mounting
# binfmt_misc first when needed, and replaces a handler of that name that
# runs another emulator. Both need root.
set -uo pipefail
base=${Q760_WIN32_ROOT:-/opt/q760-wine32}
root=$base/root
qemu=$base/qemu/qemu-i386
binfmt=/proc/sys/fs/binfmt_misc

skip() { echo "win32: skipped: $*"; exit 77; }
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
is_root() { [ "$(id -u)" = 0 ]; }

have wine64 || skip "wine64 is not installed (run scripts/setup.sh)"
wine_version=$(dpkg-query -W -f='${Version}' wine64)
# Everything the private root is made from; a change rebuilds it. Contents
# only: every clone and worktree of the project shares the root, and a stamp
# that held this file's path made each of them rebuild it (under the feet
# of the others' running tests).
stamp="wine $wine_version; $(sha256sum < "${BASH_SOURCE[0]}" | cut -c1-16)"

# The private root, made once per Wine version.
mkdir -p "$base" 2>/dev/null || skip "cannot create $base"
# Read-only is enough for the lock: a user who may not write the folder
# still waits for a root run that is preparing it.
{ exec 9>>"$base/.lock"; } 2>/dev/null || { exec 9<"$base/.lock"; } 2>/dev/null \
  || skip "cannot open $base/.lock"
flock 9
if [ "$(cat "$base/stamp" 2>/dev/null)" != "$stamp" ]; then
  is_root || skip "the 32-bit Wine root $base is missing and this is not root"
  echo "win32: preparing the 32-bit Wine root in $base (once)"
  rm -rf "$root" "$base/preload" "$base/qemu" "$base/apt" "$base/apt-qemu" "$base/stamp"
  apt_dir=$base/apt
  mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$root"
  : > "$apt_dir/status"
  # apt as if this were an empty i386 machine: it lists every package the
  # 32-bit Wine needs, and downloads them without installing anything.
  apt_private=(-o "Dir::State=$apt_dir/state" -o "Dir::State::status=$apt_dir/status"
               -o "Dir::Cache=$apt_dir/cache" -o APT::Architecture=i386 -o APT::Architectures::=i386
               -o Debug::NoLocking=1 -q)
  apt-get "${apt_private[@]}" update >"$apt_dir/log" 2>&1 \
    || { tail -5 "$apt_dir/log"; skip "the i386 package lists could not be fetched"; }
  # wine64's recommended X libraries are on this machine; the 32-bit side gets
  # the same, so both draw windows alike.
  apt-get "${apt_private[@]}" install --download-only -y --no-install-recommends \
    "wine32=$wine_version" "libwine=$wine_version" libxcomposite1 libxcursor1 libxfixes3 libxi6 \
    libxinerama1 libxrandr2 libxrender1 libxxf86vm1 >>"$apt_dir/log" 2>&1 \
    || { tail -5 "$apt_dir/log"; skip "the 32-bit Wine $wine_version packages could not be downloaded"; }
  for deb in "$apt_dir"/cache/archives/*.deb; do dpkg-deb -x "$deb" "$root" || skip "cannot unpack $deb"; done
  rm -rf "$apt_dir"

  # What the packages' install scripts would have done: the 32-bit zlib as a
  # Wine builtin, and the library cache that the 32-bit ld.so reads (qemu
  # shows it $root/etc/ld.so.cache in place of the system's).
  zin=$root/usr/i686-w64-mingw32/lib/zlib1.dll
  { head -c 64 "$zin"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$zin"; } \
    > "$root/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
  printf 'include /etc/ld.so.conf.d/*.conf\n' > "$root/etc/ld.so.conf"
  ldconfig -r "$root" || skip "ldconfig failed for $root"

  # wine64 looks for the 32-bit loader beside itself and hands its DLL
  # folder to 32-bit children: a copy of the system's wine64 and of its
  # ntdll.so (both are found through their real paths) in the root, with the
  # rest of the 64-bit Wine linked in and the 32-bit DLLs beside them.
  cp /usr/lib/wine/wine64 "$root/usr/lib/wine/wine64"
  dll64=$root/usr/lib/x86_64-linux-gnu/wine
  mkdir -p "$dll64/x86_64-unix"
  ln -s /usr/lib/x86_64-linux-gnu/wine/x86_64-windows "$dll64/x86_64-windows"
  ln -s ../../i386-linux-gnu/wine/i386-windows "$dll64/i386-windows"
  for so in /usr/lib/x86_64-linux-gnu/wine/x86_64-unix/*.so; do ln -s "$so" "$dll64/x86_64-unix/"; done
  rm "$dll64/x86_64-unix/ntdll.so"
  cp /usr/lib/x86_64-linux-gnu/wine/x86_64-unix/ntdll.so "$dll64/x86_64-unix/ntdll.so"

  # The emulator, from the backports of this Debian release: the package
  # alone, for its static qemu-i386.
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || skip "cannot tell this Debian release for the emulator's backports"
  qemu_apt=$base/apt-qemu
  mkdir -p "$qemu_apt/state/lists/partial" "$qemu_apt/cache/archives/partial"
  : > "$qemu_apt/status"
  echo "deb http://deb.debian.org/debian $codename-backports main" > "$qemu_apt/sources.list"
  qemu_private=(-o "Dir::State=$qemu_apt/state" -o "Dir::State::status=$qemu_apt/status"
                -o "Dir::Cache=$qemu_apt/cache" -o "Dir::Etc::SourceList=$qemu_apt/sources.list"
                -o Dir::Etc::SourceParts=/dev/null -o APT::Architecture=amd64 -o APT::Architectures::=amd64
                -o Debug::NoLocking=1 -q)
  apt-get "${qemu_private[@]}" update >"$qemu_apt/log" 2>&1 \
    || { tail -5 "$qemu_apt/log"; skip "the $codename-backports package lists could not be fetched"; }
  (cd "$qemu_apt" && apt-get "${qemu_private[@]}" -t "$codename-backports" download qemu-user) >>"$qemu_apt/log" 2>&1 \
    || { tail -5 "$qemu_apt/log"; skip "qemu-user could not be downloaded from $codename-backports"; }
  mkdir -p "$qemu_apt/x" "$base/qemu"
  dpkg-deb -x "$qemu_apt"/qemu-user_*.deb "$qemu_apt/x" || skip "cannot unpack qemu-user"
  cp "$qemu_apt/x/usr/bin/qemu-i386" "$qemu" || skip "qemu-user holds no qemu-i386"
  rm -rf "$qemu_apt"
  major=$("$qemu" --version | sed -n '1s/^qemu-i386 version \([0-9]*\)\..*/\1/p')
  [ "${major:-0}" -ge 8 ] || skip "$codename-backports gives qemu-i386 ${major:-?}, which kills a 32-bit Wine process when a thread ends (8 or later is needed)"
  echo "$stamp" > "$base/stamp"
fi

# The handler. Flag F makes the kernel open the emulator once, when the
# handler is registered: a handler registered before the emulator was last
# unpacked still runs the old file, so the marker (removed with the emulator)
# says whether this emulator is the one registered.
if [ ! -e "$binfmt/register" ]; then
  is_root || skip "binfmt_misc is not mounted and this is not root"
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || skip "binfmt_misc cannot be mounted here"
fi
if ! grep -qx "interpreter $qemu" "$binfmt/qemu-i386" 2>/dev/null || [ ! -e "$base/qemu/registered" ]; then
  is_root || skip "the i386 handler in binfmt_misc does not run $qemu and this is not root"
  if [ -e "$binfmt/qemu-i386" ]; then
    echo -1 > "$binfmt/qemu-i386" 2>/dev/null || skip "the old i386 handler in binfmt_misc cannot be removed"
  fi
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":qemu-i386:M::$magic:$mask:$qemu:F" > "$binfmt/register" 2>/dev/null \
    || skip "the i386 handler cannot be registered in binfmt_misc"
  : > "$base/qemu/registered"
fi
grep -qx enabled "$binfmt/qemu-i386" || skip "the i386 handler in binfmt_misc is disabled"
exit 0
