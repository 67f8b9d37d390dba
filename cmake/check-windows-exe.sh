#!/usr/bin/env bash
# Checks a Windows build of the program with the mingw-w64 objdump:
#
#   cmake/check-windows-exe.sh build/windows-x86/tally.exe PE32
#   cmake/check-windows-exe.sh build/windows-x64/tally.exe PE32+
#
# It must be a console program of the given kind (PE32: 32-bit, PE32+:
# 64-bit), and import only Windows' own DLLs: a user gets tally.exe alone,
# so a compiler runtime DLL (libstdc++, libgcc, libwinpthread) would be
# missing on their machine.
set -euo pipefail

exe=$1
kind=$2
case $kind in
    PE32) objdump=i686-w64-mingw32-objdump ;;
    PE32+) objdump=x86_64-w64-mingw32-objdump ;;
    *) echo "usage: $0 EXE PE32|PE32+" >&2; exit 2 ;;
esac

headers=$("$objdump" -p "$exe")
fail() { echo "$exe: $*" >&2; exit 1; }

magic=$(awk '$1 == "Magic" { print $3 }' <<<"$headers")
[ "$magic" = "($kind)" ] || fail "is ${magic:-not a PE file}, not ($kind)"
grep -Eq '^Subsystem[[:space:]]+00000003[[:space:]]+\(Windows CUI\)' <<<"$headers" ||
    fail "is not a console program"

# Windows' own DLLs, compared in lower case.
system_dlls='^(kernel32|kernelbase|ntdll|msvcrt|ucrtbase|api-ms-win-.*|user32|advapi32|shell32|ole32|oleaut32|ws2_32|bcrypt|shlwapi|version)\.dll$'
dlls=$(awk '/DLL Name:/ { print $3 }' <<<"$headers")
for dll in $dlls; do
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
    [[ $lower =~ $system_dlls ]] || fail "needs $dll, which is not part of Windows"
done
echo "$exe: $kind console program; DLLs:" $dlls
