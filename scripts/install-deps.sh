#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need; does nothing when they are all there.
# This is the one list of them.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build ccache pkg-config clang lld libclang-rt-14-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # programs the build and the tests run: the Python scripts and test servers, the loopback-only network
    # namespaces' "ip link", and the GS dumps checked and made by the command-line compressors
    python3 iproute2 xz-utils zstd
    # the DEV9 disk's identify words read back by hdparm; its packet classes against frames scapy builds and
    # tshark's checksum validation
    hdparm python3-scapy tshark
    # real clients of its internal DHCP and DNS servers; the capture back end's library (loaded at run time)
    # with a DHCP server and a capture on the other end of its veth pair
    busybox isc-dhcp-client dnsutils libpcap0.8 dnsmasq tcpdump
    # the socket back end's peers and clients: a downloader, a UDP echo and ping in the guest's namespace
    curl socat iputils-ping
    # the game database fixtures, written as YAML by the tests
    python3-yaml
    # the independent oracle of the VU0 library's float results
    libmpfr-dev
    # guest programs (R5900 and R3000), C++ ones for the debugger's demangling
    gcc-mipsel-linux-gnu g++-mipsel-linux-gnu binutils-mipsel-linux-gnu
    # sound measured by the tests
    sox ffmpeg
    # disc images made by the tests
    genisoimage xorriso mame-tools zip unzip gzip pigz libarchive-tools
    # images, encoded blocks and machine code checked by outside tools
    imagemagick netpbm python3-pil llvm binutils xxhash pngcheck
    # covers and icons made or rendered by outside tools, byte layouts read back
    webp librsvg2-bin xxd adwaita-icon-theme
    # libraries
    zlib1g-dev liblz4-dev liblzma-dev libflac-dev libzstd-dev libtomlplusplus-dev libyaml-cpp-dev libfmt-dev libxxhash-dev
    libiberty-dev libkissfft-dev libsoundtouch-dev libcubeb-dev libzip-dev libfast-float-dev libcpuinfo-dev libsimpleini-dev libpng-dev libssl-dev libsdl2-dev libfreetype-dev
    libimgui-dev libstb-dev libvulkan-dev mesa-vulkan-drivers glslang-tools libshaderc-dev
    # glslang and SPIRV-Tools as static archives: Debian's shaderc library needs them at load time
    glslang-dev spirv-tools
    libjpeg62-turbo-dev libwebp-dev libcurl4-openssl-dev
    # SVG icons of the full-screen layer
    librsvg2-dev
    # the full-screen interface's settings files read back by an outside INI tool
    crudini
    # UPnP port mapping, and a router for its test
    libminiupnpc-dev miniupnpd-nftables nftables
    # the software renderer's code generators
    libxbyak-dev
    # the start screen's test clicks through the X server's test extension; the full-screen tool's test
    # types its keys with xdotool
    libxtst-dev xdotool
    # FFmpeg: MPEG-2 video of the game's movies; the GS capture loads its libraries at run time
    libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
    # the graphics library's overlay fonts: text, fixed-width, icons and prompt symbols
    fonts-roboto-unhinted fonts-font-awesome fonts-freefont-otf
    # the setup screens' two faces and the overlay's fixed-width face
    fonts-dejavu-core
    # a private sound server with null sinks for the USB audio device lists
    pulseaudio pulseaudio-utils
    # windows and Vulkan on the CPU in tests
    xvfb xauth vulkan-tools vulkan-validationlayers
    # the Direct3D units' Windows test program: cross-built with mingw-w64 and run under Wine over Mesa's
    # OpenGL (wine's alternatives give the wine and wineserver commands that wine64 alone lacks)
    mingw-w64 g++-mingw-w64-x86-64-posix wine64 wine libgl1-mesa-dri libglx-mesa0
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
# Another package manager (an unattended upgrade, a software centre) may hold the lock: wait for it.
lock_minutes=10
lock=(-o "DPkg::Lock::Timeout=$((lock_minutes * 60))")
echo "[install-deps] if another package manager is running, this waits up to $lock_minutes minutes for it to finish"
$sudo apt-get "${lock[@]}" update -qq
$sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
