#!/bin/bash
# Before the scenario's Wine session: the work folder's place in the user's
# temporary folder is a link to another folder that holds files. A symbolic
# link made on the Unix side is what Wine 8 shows as a link to a folder
# (one made with CreateSymbolicLinkW inside the prefix is not listed).
set -eu
temp=$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/Temp
behind="$WINEPREFIX/drive_c/q760 behind the link"
mkdir -p "$temp" "$behind/inner"
printf 'kept' >"$behind/kept.txt"
printf 'kept too' >"$behind/inner/kept.txt"
ln -s "$behind" "$temp/vmrDrivertemp"
