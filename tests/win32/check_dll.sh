#!/bin/sh
# tarvex.dll exports exactly the functions the public header declares, by
# their plain names (no "@n" of __stdcall on i686), and imports only from
# system DLLs that every Windows has.
#   check_dll.sh OBJDUMP tarvex.dll include/tarvex.h
set -eu
objdump=$1
dll=$2
header=$3

dump=$("$objdump" -p "$dll")

# Export declarations have the form "TARVEX_API <result> TARVEX_CALL <Name>(".
expected=$(sed -n 's/^[[:space:]]*TARVEX_API[[:space:]].*TARVEX_CALL[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*(.*/\1/p' "$header" |
  sort -u | tr '\n' ' ' | sed 's/ $//')
actual=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ' | sed 's/ $//')
status=0
if [ -z "$expected" ] || [ "$actual" != "$expected" ]; then
  echo "exported: $actual"
  echo "expected: $expected"
  status=1
fi

# Imported DLLs: the system's, and the C runtime (msvcrt or the universal
# one through its api-ms-win-crt sets).
imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | tr 'A-Z' 'a-z' | sort -u)
for name in $imports; do
  case $name in
    kernel32.dll | user32.dll | gdi32.dll | ws2_32.dll | oleaut32.dll | advapi32.dll | rasapi32.dll | \
      secur32.dll | crypt32.dll | \
      msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
    *)
      echo "imports $name, which is not a system DLL"
      status=1
      ;;
  esac
done
if [ -z "$imports" ]; then
  echo "no imports found in $dll"
  status=1
fi
exit $status
