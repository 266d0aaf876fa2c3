#!/bin/sh
# Runs the Direct3D 12 test program under Wine on a private X server, in a fresh Wine prefix inside a
# private temporary folder, and ends the prefix's wineserver afterwards.
#   run_wine_d3d12.sh PROGRAM.exe
# Exit 77 (skipped) with one line when Wine, Xvfb or the cross-built program is missing.
exe=$1
for tool in wine wineserver Xvfb; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$exe" ] || { echo "skipped: no Windows test program (mingw-w64 was not found when configuring)"; exit 77; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/qor-d3d12-wine.XXXXXX") || exit 70
server=
cleanup() {
    WINEPREFIX="$dir/prefix" wineserver -k 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" 2>/dev/null &
server=$!
while [ ! -s "$dir/display" ]; do
    kill -0 "$server" 2>/dev/null || { echo "the X server did not start"; exit 71; }
    sleep 0.05
done
unset XAUTHORITY
export DISPLAY=":$(cat "$dir/display")" WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cp "$exe" "$dir/test.exe"
wine wineboot -i >/dev/null 2>&1
# A crash ends the program instead of waiting in the debugger.
wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1
failed=0
. "$(dirname "$0")/../../../../common/windows/wine_runs.sh"
for command in heaps views root-signatures refusals; do
    wine_run "$dir/run.out" "$dir/test.exe" "$command" || { echo "FAILED: $command"; failed=$((failed + 1)); }
done
echo "wine runs: $failed failed"
exit $failed
