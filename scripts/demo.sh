#!/usr/bin/env bash
# Installs, builds, then runs the main road on the demo as far as it exists: game modules in module folders
# with their manifests, checked, loaded and bound to the runtime: a hand-written module called once, then the
# guest demo program translated by kiro_recomp, run on the game thread for two seconds; last the GS demo
# program made into a module by guest-module.sh and run by qor headless, its screenshot drawn by the host's
# CPU GS back end and checked against the reference picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
BUILD_DIR="$build" "$root/scripts/build.sh"

demo_elf="$build/guest/ee/hello.elf"
echo "[demo] guest demo program: $demo_elf"
mipsel-linux-gnu-readelf -h "$demo_elf" | grep -E 'Machine|Flags|Entry'

# A module folder as the prepare step leaves it: the library and its manifest.
make_module_folder() { # <folder> <library> <digest or empty for the right one>
    rm -rf "$1" && mkdir -p "$1"
    cp "$2" "$1/qor_game.so"
    local digest=${3:-$(sha256sum "$1/qor_game.so" | cut -d' ' -f1)}
    printf '{"program_version": "0.1.0", "abi_version": 2, "module_id": "%s", "toolchain_hash": "demo",
 "module_sha256": "%s", "verified": true, "variant": "demo"}\n' "$(basename "$1")" "$digest" >"$1/manifest.json"
}
modules="$build/demo/modules"

echo "[demo] a module whose digest does not match its manifest is refused:"
make_module_folder "$modules/fixture" "$build/tests/modules/valid/qor_game.so" 0000
"$build/bin/runtime_demo" "$modules/fixture" && exit 1 || true

echo "[demo] the hand-written module checked, loaded, bound and called:"
make_module_folder "$modules/fixture" "$build/tests/modules/valid/qor_game.so"
"$build/bin/runtime_demo" "$modules/fixture"

if [ -f "$build/guest_modules/hello/libqor_game.so" ]; then
    echo "[demo] the guest demo program, translated into a module, on the game thread:"
    make_module_folder "$modules/hello" "$build/guest_modules/hello/libqor_game.so"
    "$build/bin/runtime_demo" "$modules/hello" "$demo_elf"

    echo "[demo] the same module folder run through qor, headless, for two seconds:"
    code=0
    QOR_USER_DIR="$build/demo/user" QOR_NO_WARMUP=1 "$build/bin/qor" --game-module "$modules/hello" \
        --headless --seconds 2 "$demo_elf" || code=$?
    echo "[demo] qor ended with exit code $code"
fi

# The GS demo program through qor: module, qor run without a GS library, screenshot, reference.
gs_elf="$build/guest/ee/gs_demo.elf"
reference="$root/tests/device_links/data/gs_demo.png"
echo "[demo] the GS demo program made into a game module by guest-module.sh:"
QOR_BUILD_DIR="$build" "$root/scripts/guest-module.sh" "$gs_elf" "$build/demo/gs_demo_module" >/dev/null
make_module_folder "$modules/gs_demo" "$build/demo/gs_demo_module/libqor_game.so"
shots="$build/demo/shots"
rm -rf "$shots"
echo "[demo] run through qor, headless, for two seconds, a screenshot every 60 blanks:"
QOR_USER_DIR="$build/demo/user" QOR_NO_WARMUP=1 "$build/bin/qor" --game-module "$modules/gs_demo" \
    --headless --seconds 2 --shots "$shots" "$gs_elf"
picture="$shots/frame_000060.png"
if cmp -s "$picture" "$reference"; then
    echo "[demo] the screenshot equals the reference picture $reference"
else
    echo "[demo] the screenshot differs from the reference picture $reference" >&2
    exit 1
fi
echo "[demo] GS demo picture through qor: $picture"
