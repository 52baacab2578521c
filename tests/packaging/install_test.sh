#!/bin/bash
# A build of the library and the command alone, installed stripped into a
# private prefix, used from there through find_package(Tarvex), then
# uninstalled to an empty prefix.
#   install_test.sh SOURCE_DIR GENERATOR C_COMPILER CXX_COMPILER [LAUNCHER]
set -euo pipefail
source_dir=$1 generator=$2 cc=$3 cxx=$4 launcher=${5:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
build=$work/build prefix=$work/prefix consumer=$work/consumer
fail() { echo "FAIL: $*" >&2; exit 1; }

flags=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
if [ -n "$launcher" ]; then
  flags+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
fi
# RelWithDebInfo, so that the build holds symbols for the strip to remove.
cmake -S "$source_dir" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$prefix" "${flags[@]}"
cmake --build "$build" -j "${TARVEX_INSTALL_TEST_JOBS:-2}"

# The library and the command only: no test, benchmark or example programs.
[ -f "$build/tools/tarvex" ] || fail "the tarvex command was not built"
for dir in tests bench examples; do
  [ ! -e "$build/$dir" ] || fail "TARVEX_BUILD_TESTS=OFF TARVEX_BUILD_BENCH=OFF still built $dir/"
done
readelf -S -W "$build/src/libtarvex.so" | grep -q '\.debug_' || fail "the build's library has no symbols to strip"

# Outside /usr, GNUInstallDirs puts libraries in lib/.
cmake --install "$build" --strip
manifest=$build/install_manifest.txt
for want in "lib/libtarvex.so.1" "lib/libtarvex.so" "include/tarvex.h" "bin/tarvex" \
            "lib/cmake/Tarvex/TarvexConfig.cmake" "lib/cmake/Tarvex/TarvexConfigVersion.cmake" \
            "lib/cmake/Tarvex/TarvexTargets.cmake" "lib/pkgconfig/tarvex.pc"; do
  grep -qx "$prefix/$want" "$manifest" || fail "not installed: $want"
done
while read -r path; do
  if [ ! -L "$path" ] && head -c 4 "$path" | grep -q 'ELF'; then
    if readelf -S -W "$path" | grep -q '\.debug_'; then fail "installed unstripped: $path"; fi
  fi
done < "$manifest"

# A project of its own builds the C example against the install and runs it:
# with every symbol bound at load, the usage message shows that the program
# links, finds the installed library and resolves all it calls.
cmake -S "$source_dir/tests/packaging/consumer" -B "$consumer" -G "$generator" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" -DTARVEX_EXAMPLE="$source_dir/examples/c_receive.c"
cmake --build "$consumer"
ldd "$consumer/c_receive" | grep -q "=> $prefix/lib/libtarvex.so.1 " \
  || fail "the example does not load the installed library: $(ldd "$consumer/c_receive")"
status=0
LD_BIND_NOW=1 "$consumer/c_receive" 2> "$work/stderr" || status=$?
[ "$status" = 2 ] || fail "the example exited $status: $(cat "$work/stderr")"
grep -q '^usage: ' "$work/stderr" || fail "the example did not print its usage: $(cat "$work/stderr")"

cmake --build "$build" --target uninstall
left=$(find "$prefix" \( -type f -o -type l \) -print)
[ -z "$left" ] || fail "uninstall left: $left"
echo "installed, used through find_package and uninstalled"
