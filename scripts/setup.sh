#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine. Quick and
# silent when everything is already there.
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for pkg in cmake ninja-build g++ clang make g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
           binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine64 xvfb googletest nlohmann-json3-dev \
           x11-apps imagemagick util-linux libclang-rt-14-dev python3 osslsigncode openssl locales; do
  have "$pkg" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi
# The German window's tests run Wine with LANG=de_DE.UTF-8; Wine takes the
# user-interface language from the C library's locale, which must exist.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
