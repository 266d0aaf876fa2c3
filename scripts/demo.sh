#!/usr/bin/env bash
# Installs, builds, then runs the main road on the demo: game modules in module folders with their
# manifests, checked, loaded and bound to the runtime (a hand-written module, then the guest demo program
# translated by kiro_recomp); last the GS demo program on a demo disc image, prepared by qor --prepare from a
# demo install and played by qor headless (its drawing, then a short movie through the MPEG library), its
# screenshot drawn by the host's CPU GS back end and checked against the reference picture; then the same game drawn by the graphics library's software renderer.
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
    printf '{"program_version": "0.1.0", "abi_version": 3, "module_id": "%s", "toolchain_hash": "demo",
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

# The real road on a demo disc: the GS demo program as the boot program QRVX_318.04 of an ISO made by
# xorriso, a demo install (cmake --install) whose disc catalogue, allow-list and code reference name that
# disc, qor --prepare into a fresh user folder, then qor plays the prepared game headless.
gs_elf="$build/guest/ee/gs_demo.elf"
reference="$root/tests/e2e/data/gs_demo_cpu.png"
disc="$build/demo/disc"
install="$build/demo/install"
user="$build/demo/prepared-user"
rm -rf "$disc" "$install" "$user"
mkdir -p "$disc/files"
cp "$gs_elf" "$disc/files/QRVX_318.04"
printf 'BOOT2 = cdrom0:\\QRVX_318.04;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n' >"$disc/files/SYSTEM.CNF"
head -c 262144 /dev/zero | tr '\0' 'D' >"$disc/files/DATA.AFS"
quiet "xorriso" xorriso -as mkisofs -quiet -V DEMO -o "$disc/demo.iso" "$disc/files"
quiet "cmake --install" cmake --install "$build" --prefix "$install"
program_sha=$(sha256sum "$disc/files/QRVX_318.04" | cut -d' ' -f1)
data_sha=$(sha256sum "$disc/files/DATA.AFS" | cut -d' ' -f1)
cat >"$install/config/disc_catalogue.toml" <<EOF2
program_sha256 = "$program_sha"
[[variant]]
id = "demo"
label = "Demo disc"
data_sha1 = "$(sha1sum "$disc/files/DATA.AFS" | cut -d' ' -f1)"
EOF2
cat >"$install/config/disc_manifest.toml" <<EOF2
[[variant]]
id = "demo"
serial = "QRVX_318.04"
[[variant.file]]
path = "QRVX_318.04"
size = $(stat -c %s "$disc/files/QRVX_318.04")
sha256 = "$program_sha"
[[variant.file]]
path = "DATA.AFS"
size = $(stat -c %s "$disc/files/DATA.AFS")
sha256 = "$data_sha"
EOF2
# The reference digest: the tree the install's recompiler makes from the program, digested as the prepare
# step digests it (each file's name, a NUL, its size in 8 little-endian bytes, its bytes, in name order).
mkdir -p "$disc/ref"
sed -e "s|{disc}|$disc/files/QRVX_318.04|" -e "s|{out}|$disc/ref/gen|" -e "s|{repo}|$install|" \
    "$install/config/recomp.toml" >"$disc/ref/recomp.toml"
quiet "kiro_recomp for the reference" "$install/bin/kiro_recomp" "$disc/ref/recomp.toml"
tree_digest=$(python3 - "$disc/ref/gen" <<'EOF2'
import hashlib, os, sys
root = sys.argv[1]
names = sorted(os.path.relpath(os.path.join(d, f), root).encode() for d, _, files in os.walk(root) for f in files)
h = hashlib.sha256()
for name in names:
    data = open(os.path.join(root.encode(), name), "rb").read()
    h.update(name + b"\0" + len(data).to_bytes(8, "little") + data)
print(h.hexdigest())
EOF2
)
printf '[generated]\nmodule_abi_sha256 = "%s"\n' "$tree_digest" >"$install/config/module_reference.toml"
echo "[demo] a demo disc $disc/demo.iso and a demo install $install that names it"
quiet "qor --prepare" env QOR_USER_DIR="$user" "$install/bin/qor" --prepare "$disc/demo.iso"
echo "[demo] qor --prepare: $(grep '^\[qor\] prepare: 100%' "$log" | tail -1 | sed 's/^\[qor\] prepare: 100% //')"
shots="$build/demo/shots"
rm -rf "$shots"
quiet "qor playing the prepared game" env QOR_USER_DIR="$user" QOR_NO_WARMUP=1 \
    "$install/bin/qor" --headless --seconds 10 --shots "$shots"
picture="$shots/frame_000060.png"
cmp -s "$picture" "$reference" || fail "the screenshot $picture differs from the reference picture $reference"
grep -q "gs demo: movie played, 8 pictures" "$log" || fail "the demo's movie did not play through the MPEG library"
echo "[demo] qor played the prepared game headless for ten seconds, its movie through the MPEG library; its screenshot equals the reference picture"
# The same game drawn by the graphics library's software renderer, its screenshot from the library.
library_shots="$build/demo/library-shots"
library_reference="$root/tests/e2e/data/gs_demo_software.png"
rm -rf "$library_shots"
quiet "qor playing the prepared game through the graphics library" env QOR_USER_DIR="$user" QOR_NO_WARMUP=1 \
    "$install/bin/qor" --headless --seconds 10 --gs-dir "$build/gslib" --shots "$library_shots"
library_picture="$library_shots/frame_000060.png"
cmp -s "$library_picture" "$library_reference" ||
    fail "the library's screenshot $library_picture differs from its reference picture $library_reference"
echo "[demo] the same game through the graphics library's software renderer; its screenshot equals the library's reference picture"
echo "[demo] the picture: $library_picture"
