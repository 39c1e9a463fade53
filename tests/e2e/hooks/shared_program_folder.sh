#!/bin/bash
# Before the scenario's Wine session: a folder everyone may write, as a
# folder in the root of C: that Authenticated Users may modify. Wine keeps no
# DACL of its own on a folder and reports one made from the Unix mode bits,
# so the folder is made writable for others on the Unix side.
set -eu
shared="$WINEPREFIX/drive_c/q760 shared"
mkdir -p "$shared"
chmod 0777 "$shared"
