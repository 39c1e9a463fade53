#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine. Quick and
# silent when everything is already there.
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for pkg in cmake ninja-build g++ clang make g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
           binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine64 xvfb googletest nlohmann-json3-dev \
           x11-apps imagemagick util-linux libclang-rt-14-dev python3 osslsigncode openssl; do
  have "$pkg" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi
