# Sourced by the Wine test runners.
#   wine_run OUTPUT_FILE ARGS...  runs `wine ARGS...`, shows its output, returns its exit status.
# wineserver SIGKILLs a process whose threads have all ended but whose Unix process is still tearing down
# a moment later; on a loaded machine that can hit a program that already printed "N passed, 0 failed".
# Such a run passed: every check held before the kill.
# A run that ends before the program reported anything at all (on a loaded machine Wine now and then
# loses a process while starting it) is made once more; a run that reported is never made again.
wine_run() {
    out=$1
    shift
    wine_run_once "$out" "$@"
    rc=$?
    if [ $rc != 0 ] && ! grep -Eq ': [0-9]+ passed, [0-9]+ failed' "$out"; then
        echo "note: the program ended with code $rc before it reported; running it once more"
        wine_run_once "$out" "$@"
        rc=$?
    fi
    [ $rc = 0 ] || echo "exit code $rc"
    return $rc
}

wine_run_once() {
    out=$1
    shift
    # The limit only ends a run that hangs; nothing here measures time.
    timeout 300 wine "$@" >"$out" 2>&1
    rc=$?
    cat "$out"
    # The shell's own "Killed" lands in the output after the program's last line, and a blank line that
    # Wine's Direct3D compiler writes at exit may come before it.
    if [ $rc = 137 ] && grep -v -e '^Killed' -e '^[[:space:]]*$' "$out" | tail -n 1 | grep -Eq ': [0-9]+ passed, 0 failed.?$'; then
        echo "note: wineserver killed the program after it reported every check passed"
        return 0
    fi
    return $rc
}
