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
