#!/usr/bin/env bash
# Installs, builds, then runs the main road on the demo as far as it exists: a hand-written game module in a
# module folder with its manifest, checked, loaded and bound to the runtime, and one guest call into it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
BUILD_DIR="$build" "$root/scripts/build.sh"

demo_elf="$build/guest/ee/hello.elf"
echo "[demo] guest demo program: $demo_elf"
mipsel-linux-gnu-readelf -h "$demo_elf" | grep -E 'Machine|Flags|Entry'

# A module folder as the prepare step leaves it: the library and its manifest.
module="$build/demo/modules/fixture"
rm -rf "$module" && mkdir -p "$module"
cp "$build/tests/modules/valid/qor_game.so" "$module/"
digest=$(sha256sum "$module/qor_game.so" | cut -d' ' -f1)
write_manifest() {
    printf '{"program_version": "0.1.0", "abi_version": 2, "module_id": "fixture", "toolchain_hash": "demo",
 "module_sha256": "%s", "verified": true, "variant": "demo"}\n' "$1" >"$module/manifest.json"
}

echo "[demo] a module whose digest does not match its manifest is refused:"
write_manifest 0000
"$build/bin/runtime_demo" "$module" && exit 1 || true

echo "[demo] the module checked, loaded, bound and called:"
write_manifest "$digest"
"$build/bin/runtime_demo" "$module"

# The GS demo's traffic drawn by the host's CPU GS back end (the guest program is guest_gs_demo).
"$build/bin/qor_gs_demo" "$build/gs_demo.png"
echo "[demo] GS demo picture: $build/gs_demo.png (reference tests/device_links/data/gs_demo.png)"
