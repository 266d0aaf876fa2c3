#!/usr/bin/env bash
# Installs, builds, then runs the main road on the demo as far as it exists.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
BUILD_DIR="$build" "$root/scripts/build.sh"

demo_elf="$build/guest/ee/hello.elf"
echo "[demo] guest demo program: $demo_elf"
mipsel-linux-gnu-readelf -h "$demo_elf" | grep -E 'Machine|Flags|Entry'

# The GS demo's traffic drawn by the host's CPU GS back end (the guest program is guest_gs_demo).
"$build/bin/qor_gs_demo" "$build/gs_demo.png"
echo "[demo] GS demo picture: $build/gs_demo.png (reference tests/device_links/data/gs_demo.png)"
