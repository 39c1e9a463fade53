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
# System-wide, this adds the package qemu-user-static and registers the i386
# handler (standard ELF magic and mask, flag F) in binfmt_misc, mounting it
# first when needed. Both need root.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
base=${Q760_WIN32_ROOT:-/opt/q760-wine32}
root=$base/root
qemu=/usr/bin/qemu-i386-static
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
stamp="wine $wine_version; $(cat "${BASH_SOURCE[0]}" "$here/win32/noreplace.c" | sha256sum | cut -c1-16)"

# The emulator and the handler.
if [ ! -x "$qemu" ]; then
  is_root || skip "qemu-user-static is not installed and this is not root"
  echo "win32: installing qemu-user-static"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends qemu-user-static >/dev/null \
    || skip "qemu-user-static could not be installed"
fi
if [ ! -e "$binfmt/register" ]; then
  is_root || skip "binfmt_misc is not mounted and this is not root"
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || skip "binfmt_misc cannot be mounted here"
fi
if [ ! -e "$binfmt/qemu-i386" ]; then
  is_root || skip "no i386 handler in binfmt_misc and this is not root"
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":qemu-i386:M::$magic:$mask:$qemu:F" > "$binfmt/register" 2>/dev/null \
    || skip "the i386 handler cannot be registered in binfmt_misc"
fi
grep -qx enabled "$binfmt/qemu-i386" || skip "the i386 handler in binfmt_misc is disabled"

# The private root, made once per Wine version.
mkdir -p "$base" 2>/dev/null || skip "cannot create $base"
exec 9>"$base/.lock"
flock 9
if [ "$(cat "$base/stamp" 2>/dev/null)" != "$stamp" ]; then
  is_root || skip "the 32-bit Wine root $base is missing and this is not root"
  echo "win32: preparing the 32-bit Wine root in $base (once)"
  rm -rf "$root" "$base/preload" "$base/apt" "$base/stamp"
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

  # The preload library for the 32-bit processes (see win32/noreplace.c),
  # and an empty one under the 64-bit name so that native processes of the
  # same run load something harmless: LD_PRELOAD=$base/preload/$LIB/...
  mkdir -p "$base/preload/lib/i386-linux-gnu" "$base/preload/lib/x86_64-linux-gnu"
  clang --target=i686-linux-gnu -shared -fPIC -nostdlib -O2 -Wall -Werror \
    -o "$base/preload/lib/i386-linux-gnu/q760_noreplace.so" "$here/win32/noreplace.c" \
    || skip "cannot build the preload library"
  echo 'void q760_noreplace_native(void) {}' \
    | clang -x c -shared -fPIC -O2 -o "$base/preload/lib/x86_64-linux-gnu/q760_noreplace.so" - \
    || skip "cannot build the preload library"
  echo "$stamp" > "$base/stamp"
fi
exit 0
