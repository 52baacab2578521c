#!/bin/sh
# The DLL as it is shipped: stripped of its debug information, which lies in
# tarvex.dll.debug beside it (named by the DLL's .gnu_debuglink), and
# carrying a version resource with the project's version, a file
# description and the product name.
#   check_release_dll.sh OBJDUMP WINDRES tarvex.dll VERSION
set -eu
objdump=$1 windres=$2 dll=$3 version=$4
status=0
fail() { echo "$*"; status=1; }

sections=$("$objdump" -h "$dll")
if printf '%s\n' "$sections" | grep -q '\.debug_'; then
  fail "$dll still has debug sections"
fi
printf '%s\n' "$sections" | grep -q '\.gnu_debuglink' || fail "$dll names no symbol file (.gnu_debuglink)"
"$objdump" -s -j .gnu_debuglink "$dll" | grep -q 'tarvex\.dll\.debug' || fail "the debug link does not name tarvex.dll.debug"
if [ -f "$dll.debug" ]; then
  "$objdump" -h "$dll.debug" | grep -q '\.debug_info' || fail "$dll.debug holds no .debug_info"
else
  fail "no $dll.debug beside $dll"
fi

resources=$("$windres" -i "$dll" -O rc 2>&1) || fail "windres cannot read the resources of $dll: $resources"
numbers=$(echo "$version" | sed 's/\./, /g')
for expected in "FILEVERSION $numbers, 0" "PRODUCTVERSION $numbers, 0" "VALUE \"FileVersion\", \"$version\"" \
  "VALUE \"ProductVersion\", \"$version\"" "VALUE \"ProductName\", \"Tarvex\"" \
  "VALUE \"OriginalFilename\", \"tarvex.dll\"" "VALUE \"FileDescription\", \"Tarvex "; do
  printf '%s\n' "$resources" | grep -qF "$expected" || fail "the version resource lacks: $expected"
done
[ $status -eq 0 ] && echo "$dll: stripped, symbols in $(basename "$dll").debug, version $version"
exit $status
