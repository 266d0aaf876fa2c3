#!/bin/sh
# Runs the Direct3D units' Windows test program under Wine on a private X server, in a fresh Wine prefix
# inside a private temporary folder, and ends the prefix's wineserver afterwards.
#   run_wine_tests.sh PROGRAM.exe [bench]
# Exit 77 (skipped) with one line when Wine, Xvfb or the cross-built program is missing.
exe=$1
for tool in wine wineserver Xvfb; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$exe" ] || { echo "skipped: no Windows test program (mingw-w64 was not found when configuring)"; exit 77; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/qor-d3d11-wine.XXXXXX") || exit 70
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
mkdir -p "$dir/cache" "$dir/bench"
cp "$exe" "$dir/test.exe"
wine wineboot -i >/dev/null 2>&1
# A crash ends the program instead of waiting in the debugger.
wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1
failed=0
. "$(dirname "$0")/../../../../common/windows/wine_runs.sh"
run() {
    wine_run "$dir/run.out" "$dir/test.exe" "$@" || { echo "FAILED: $*"; failed=$((failed + 1)); }
}
win_path() { echo "Z:$1" | tr / '\\'; }
set_reg() { wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1; }

if [ "$2" = bench ]; then
    run bench-cache "$(win_path "$dir/bench")"
    run bench-device "$(win_path "$dir/bench")"
    exit $failed
fi

run layout
run adapters
run device
run stretch "$(win_path "$dir/cache")"
run swapchain
# GSDevice11 itself, over shader sources Wine's compiler accepts.
mkdir -p "$dir/device-cache"
run gsdevice "$(win_path "$dir/device-cache")"
run gsdevice-stretch "$(win_path "$dir/device-cache")"
run textures "$(win_path "$dir/device-cache")"
run hwdraw "$(win_path "$dir/device-cache")"

# The driver version: none without entries; with two entries of the adapter's LUID, the last one read.
run driver-version
luid=$(wine "$dir/test.exe" print-luid | head -n 1 | tr -d '\r')
other=$(printf '0x%016x' $((0x$luid + 1)))
key='HKLM\SOFTWARE\Microsoft\DirectX'
set_reg "$key\\{A-first}" AdapterLuid REG_QWORD "0x$luid"
set_reg "$key\\{A-first}" DriverVersion REG_QWORD 0x001f000f0c1e2b3c
set_reg "$key\\{B-other}" AdapterLuid REG_QWORD "$other"
set_reg "$key\\{B-other}" DriverVersion REG_QWORD 0x0001000200030004
run driver-version 31.15.3102.11068
set_reg "$key\\{C-last}" AdapterLuid REG_QWORD "0x$luid"
set_reg "$key\\{C-last}" DriverVersion REG_QWORD 0x0020000000650001
run driver-version 32.0.101.1

# The vendor branches of the automatic choice, through Wine's PCI identifier override.
for card in 10de:06cd 1002:67df 8086:5912 15ad:0405; do
    set_reg 'HKCU\Software\Wine\Direct3D' VideoPciVendorID REG_DWORD "0x${card%:*}"
    set_reg 'HKCU\Software\Wine\Direct3D' VideoPciDeviceID REG_DWORD "0x${card#*:}"
    run vendor "${card%:*}"
done

echo "wine runs: $failed failed"
exit $failed
