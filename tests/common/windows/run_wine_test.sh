#!/bin/sh
# Runs the host memory layer's Windows test program under Wine, in a fresh Wine prefix inside a private
# temporary folder, and ends the prefix's wineserver afterwards.
#   run_wine_test.sh PROGRAM.exe
# Exit 77 (skipped) with one line when Wine or the cross-built program is missing.
exe=$1
for tool in wine wineserver; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$exe" ] || { echo "skipped: no Windows test program (mingw-w64 was not found when configuring)"; exit 77; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/qor-hostsys-wine.XXXXXX") || exit 70
cleanup() {
    WINEPREFIX="$dir/prefix" wineserver -k 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cp "$exe" "$dir/test.exe"
# A crash ends the program instead of waiting in the debugger.
wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1
# The limit only ends a run that hangs; nothing here measures time.
timeout 300 wine "$dir/test.exe"
