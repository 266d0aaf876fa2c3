#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need; does nothing when they are all there.
# This is the one list of them.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build ccache pkg-config clang lld libclang-rt-14-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # guest programs (R5900 and R3000)
    gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
    # sound measured by the tests
    sox
    # disc images made by the tests
    genisoimage xorriso mame-tools zip unzip gzip
    # libraries
    zlib1g-dev liblzma-dev libflac-dev libzstd-dev libtomlplusplus-dev libyaml-cpp-dev libfmt-dev libxxhash-dev
    libfast-float-dev libcpuinfo-dev libsimpleini-dev libpng-dev libssl-dev libsdl2-dev libfreetype-dev
    libimgui-dev libvulkan-dev mesa-vulkan-drivers glslang-tools libshaderc-dev
    # windows and Vulkan on the CPU in tests
    xvfb xauth vulkan-tools
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "[install-deps] installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
