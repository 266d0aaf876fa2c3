#!/usr/bin/env bash
# Builds the disc fuzzers with clang in a tree of their own, seeds them with small images made by the
# Debian tools, and runs each one for a few seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build folder}
seconds=${QOR_FUZZ_SECONDS:-4}
command -v clang++ >/dev/null || { echo "clang++ not found: fuzzers skipped"; exit 0; }

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" >/dev/null
cmake --build "$build" -j 8 >/dev/null

seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
mkdir -p "$seeds/tree/MODULES" "$seeds/image" "$seeds/chd" "$seeds/iso" "$seeds/text"
printf 'BOOT2 = cdrom0:\\QRVX_318.04;1\r\nVER = 1.00\r\n' > "$seeds/tree/SYSTEM.CNF"
head -c 20000 /dev/urandom > "$seeds/tree/QRVX_318.04"
head -c 9000 /dev/zero > "$seeds/tree/MODULES/1000.FPK"
genisoimage -quiet -o "$seeds/game.iso" "$seeds/tree"
(cd "$seeds" && gzip -k -9 game.iso && zip -q -0 s.zip game.iso && zip -q d.zip game.iso)
cp "$seeds/game.iso" "$seeds/game.iso.gz" "$seeds/s.zip" "$seeds/d.zip" "$seeds/image/"
cp "$seeds/game.iso" "$seeds/iso/"
chdman createcd -f -i "$seeds/game.iso" -o "$seeds/chd/cd.chd" >/dev/null 2>&1
chdman createraw -f -c none --hunksize 4096 --unitsize 2048 -i "$seeds/game.iso" -o "$seeds/raw.chd" >/dev/null 2>&1
chdman addmeta --tag 'DVD ' --valuetext '' -i "$seeds/raw.chd" >/dev/null 2>&1
chdman copy -f -i "$seeds/raw.chd" -o "$seeds/chd/dvd.chd" >/dev/null 2>&1
printf '[[variant]]\nid = "jp"\n[[variant.file]]\npath = "A"\nsize = 1\nsha256 = "x"\n' > "$seeds/text/manifest"
printf '[GameList]\nPaths0=/tmp\nRecursivePaths1=/x\n' > "$seeds/text/ini"
printf 'eio@read:3,enospc@copy:50%%,noportal\n' > "$seeds/text/fault"

run() {
    local name=$1 corpus=$2
    local work
    work=$(mktemp -d)
    cp "$corpus"/* "$work/"
    "$build/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4000000 -timeout=20 -artifact_prefix="$build/" "$work" \
        >"$build/$name.log" 2>&1 || { tail -40 "$build/$name.log"; rm -rf "$work"; return 1; }
    rm -rf "$work"
    echo "$name: $(grep -c '' "$build/$name.log") log lines, no crash"
}
run fuzz_disc_image "$seeds/image"
run fuzz_chd "$seeds/chd"
run fuzz_iso9660 "$seeds/iso"
run fuzz_text "$seeds/text"
