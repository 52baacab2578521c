#!/bin/sh
# The package of scripts/package-windows: exactly the files a Windows
# developer needs, each architecture's in its own folder (checked by the
# file format, not the name), the DLLs as shipped (check_release_dll.sh),
# the i686 .def with the __stdcall sizes an MSVC "lib /def:" needs, the
# x64 one with plain names.
#   check_package.sh tarvex-windows-VERSION.zip VERSION
set -eu
zip=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-package-check-XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "$*"; status=1; }

[ "$(basename "$zip")" = "tarvex-windows-$version.zip" ] || fail "the package is named $(basename "$zip")"
/usr/bin/python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip" \
  >"$work/listed"
expected="bin/x64/tarvex.dll
bin/x64/tarvex.dll.debug
bin/x86/tarvex.dll
bin/x86/tarvex.dll.debug
docs/README.md
docs/Tarvex.bas
include/tarvex.h
lib/x64/libtarvex.dll.a
lib/x64/tarvex.def
lib/x64/tarvex.lib
lib/x86/libtarvex.dll.a
lib/x86/tarvex.def
lib/x86/tarvex.lib"
if [ "$(cat "$work/listed")" != "$expected" ]; then
  fail "the package holds:"
  diff "$work/listed" - <<EOF2 || true
$expected
EOF2
fi
/usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/x"

for pair in x86:i686:pei-i386 x64:x86_64:pei-x86-64; do
  folder=${pair%%:*} rest=${pair#*:}
  triplet=${rest%%:*}-w64-mingw32 format=${rest#*:}
  dll=$work/x/bin/$folder/tarvex.dll
  [ -f "$dll" ] || continue
  "$triplet-objdump" -f "$dll" | grep -q "file format $format" || fail "bin/$folder/tarvex.dll is not $format"
  sh "$here/check_release_dll.sh" "$triplet-objdump" "$triplet-windres" "$dll" "$version" >/dev/null ||
    fail "bin/$folder/tarvex.dll: $(sh "$here/check_release_dll.sh" "$triplet-objdump" "$triplet-windres" "$dll" "$version")"
done
if [ -f "$work/x/lib/x86/tarvex.def" ]; then
  grep -q '^  ConnectPopServer@16$' "$work/x/lib/x86/tarvex.def" || fail "lib/x86/tarvex.def lacks the __stdcall sizes"
  grep -q '^  ConnectPopServer$' "$work/x/lib/x64/tarvex.def" || fail "lib/x64/tarvex.def lacks the plain names"
fi
cmp -s "$work/x/include/tarvex.h" "$here/../../include/tarvex.h" || fail "include/tarvex.h is not the tree's header"
[ $status -eq 0 ] && echo "$(basename "$zip"): $(wc -l <"$work/listed") files as expected"
exit $status
