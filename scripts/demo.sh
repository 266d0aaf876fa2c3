#!/usr/bin/env bash
# Installs, builds, then runs the main road on the demo as far as it exists: game modules in module folders
# with their manifests, checked, loaded and bound to the runtime: a hand-written module called once, then the
# guest demo program translated by kiro_recomp, run on the game thread for two seconds; last the GS demo
# program made into a module by guest-module.sh and run by qor headless, its screenshot drawn by the host's
# CPU GS back end and checked against the reference picture.
# Each step prints one line; the programs' own output goes to a log that is shown only when a step fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mkdir -p "$build/demo"
log="$build/demo/demo.log"
: >"$log"

fail() { # <what went wrong>
    echo "[demo] FAILED: $1; the end of $log:" >&2
    tail -n 25 "$log" >&2
    exit 1
}
quiet() { # <what> <command...>: runs the command into the log
    local what=$1
    shift
    echo "--- $what: $*" >>"$log"
    "$@" >>"$log" 2>&1 || fail "$what"
}

echo "[demo] installing what is missing, then building in $build (the first build takes a while; its output goes to $log)"
"$root/scripts/install-deps.sh"
quiet "the build" env BUILD_DIR="$build" "$root/scripts/build.sh"

demo_elf="$build/guest/ee/hello.elf"
entry=$(mipsel-linux-gnu-readelf -h "$demo_elf" | awk '/Entry point/ {print $4}')
mips_flags=$(mipsel-linux-gnu-readelf -h "$demo_elf" | awk -F, '/Flags/ {print $4}')
[ "${mips_flags// /}" = "5900" ] || fail "$demo_elf is not an R5900 program"
echo "[demo] the guest demo program $demo_elf: an EE (R5900) program starting at $entry"

# A module folder as the prepare step leaves it: the library and its manifest.
make_module_folder() { # <folder> <library> <digest or empty for the right one>
    rm -rf "$1" && mkdir -p "$1"
    cp "$2" "$1/qor_game.so"
    local digest=${3:-$(sha256sum "$1/qor_game.so" | cut -d' ' -f1)}
    printf '{"program_version": "0.1.0", "abi_version": 2, "module_id": "%s", "toolchain_hash": "demo",
 "module_sha256": "%s", "verified": true, "variant": "demo"}\n' "$(basename "$1")" "$digest" >"$1/manifest.json"
}
modules="$build/demo/modules"

make_module_folder "$modules/fixture" "$build/tests/modules/valid/qor_game.so" 0000
if refusal=$("$build/bin/runtime_demo" "$modules/fixture" 2>&1); then
    echo "$refusal" >>"$log"
    fail "a module whose digest does not match its manifest was loaded"
fi
echo "$refusal" >>"$log"
grep -q "E58" <<<"$refusal" || fail "the module with the wrong digest was refused for another reason"
echo "[demo] a module whose digest does not match its manifest is refused (E58), as it must be"

make_module_folder "$modules/fixture" "$build/tests/modules/valid/qor_game.so"
quiet "the hand-written module" "$build/bin/runtime_demo" "$modules/fixture"
echo "[demo] the hand-written module is checked, loaded, bound and called: $(grep -o 'v0=0x[0-9a-f]*' "$log" | tail -1)"

if [ -f "$build/guest_modules/hello/libqor_game.so" ]; then
    make_module_folder "$modules/hello" "$build/guest_modules/hello/libqor_game.so"
    quiet "the translated demo program on the game thread" "$build/bin/runtime_demo" "$modules/hello" "$demo_elf"
    quiet "qor with the translated demo program" env QOR_USER_DIR="$build/demo/user" QOR_NO_WARMUP=1 \
        "$build/bin/qor" --game-module "$modules/hello" --headless --seconds 2 "$demo_elf"
    echo "[demo] the demo program, translated by kiro_recomp, runs on the game thread and through qor (exit 0)"
fi

# The GS demo program through qor: module, qor run without a GS library, screenshot, reference.
gs_elf="$build/guest/ee/gs_demo.elf"
reference="$root/tests/tools/gs_demo/data/gs_demo.png"
quiet "guest-module.sh on the GS demo program" env QOR_BUILD_DIR="$build" \
    "$root/scripts/guest-module.sh" "$gs_elf" "$build/demo/gs_demo_module"
make_module_folder "$modules/gs_demo" "$build/demo/gs_demo_module/libqor_game.so"
echo "[demo] the GS demo program is made into a game module by guest-module.sh"
shots="$build/demo/shots"
rm -rf "$shots"
quiet "qor with the GS demo module" env QOR_USER_DIR="$build/demo/user" QOR_NO_WARMUP=1 \
    "$build/bin/qor" --game-module "$modules/gs_demo" --headless --seconds 2 --shots "$shots" "$gs_elf"
picture="$shots/frame_000060.png"
cmp -s "$picture" "$reference" || fail "the screenshot $picture differs from the reference picture $reference"
echo "[demo] qor ran it headless for two seconds; its screenshot equals the reference picture"
echo "[demo] the picture: $picture"
