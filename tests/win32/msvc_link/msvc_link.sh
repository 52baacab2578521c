#!/bin/sh
# Builds nocrt_host.c the way hosts without mingw build against tarvex.dll
# and runs the results under Wine beside the DLL:
#  - clang for the MSVC target, linked by lld-link against tarvex.lib and a
#    kernel32.lib made by llvm-dlltool, with no default libraries;
#  - mingw gcc, also without its runtime, against the same tarvex.lib.
#   msvc_link.sh ARCH(i686|x86_64) WINE MINGW_GCC tarvex.dll tarvex.lib include/ WORK_DIR
set -eu
arch=$1 wine=$2 mingw_gcc=$3 dll=$4 implib=$5 include=$6 work=$7
here=$(cd "$(dirname "$0")" && pwd)
find_tool() {
  for name in "$@"; do
    command -v "$name" >/dev/null 2>&1 && { command -v "$name"; return; }
  done
  echo "msvc_link.sh: none of $* found (scripts/install-deps --windows)" >&2
  exit 1
}
clang=$(find_tool clang clang-14)
lld_link=$(find_tool lld-link lld-link-14)
dlltool=$(find_tool llvm-dlltool llvm-dlltool-14)

rm -rf "$work"
mkdir -p "$work/home"
cp "$dll" "$work/tarvex.dll"

case $arch in
  i686)
    target=i686-pc-windows-msvc machine=i386 entry=_HostEntry
    printf 'LIBRARY kernel32.dll\nEXPORTS\n  GetStdHandle@4\n  WriteFile@20\n  ExitProcess@4\n' >"$work/kernel32.def"
    ;;
  x86_64)
    target=x86_64-pc-windows-msvc machine=i386:x86-64 entry=HostEntry
    printf 'LIBRARY kernel32.dll\nEXPORTS\n  GetStdHandle\n  WriteFile\n  ExitProcess\n' >"$work/kernel32.def"
    ;;
  *) echo "msvc_link.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
"$dlltool" -m "$machine" -k -d "$work/kernel32.def" -l "$work/kernel32.lib"

# A reference to every export of the header, by the name a caller uses.
{
  echo "static int CountExports(void) {"
  echo "  int n = 0;"
  sed -n 's/^[[:space:]]*TARVEX_API[[:space:]].*TARVEX_CALL[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*(.*/  { const void* volatile p = (const void*)\&\1; n += (p != 0); }/p' \
    "$include/tarvex.h" | sort -u
  echo "  return n;"
  echo "}"
} >"$work/exports.inc"

flags="-O1 -ffreestanding -fno-builtin -fno-stack-protector -Wall -Wextra -Werror -I$include -I$work"
# shellcheck disable=SC2086
"$clang" --target=$target $flags -mno-stack-arg-probe -c "$here/nocrt_host.c" -o "$work/host.obj"
"$lld_link" /nologo /subsystem:console /entry:HostEntry /nodefaultlib /out:"$work/host-msvc.exe" \
  "$work/host.obj" "$implib" "$work/kernel32.lib"
# shellcheck disable=SC2086
"$mingw_gcc" $flags -nostdlib -nostartfiles -Wl,-e,$entry -Wl,--subsystem,console \
  "$here/nocrt_host.c" "$implib" "$work/kernel32.lib" -o "$work/host-mingw.exe"

status=0
for host in host-msvc host-mingw; do
  echo "--- $host.exe"
  (cd "$work" && TARVEX_HOME="$(pwd)/home" TARVEX_WINDOW=none "$wine" "$host.exe") || {
    echo "$host.exe failed ($?)"
    status=1
  }
done
exit $status
