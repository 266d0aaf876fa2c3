#!/usr/bin/env bash
# make-bench-chd.sh OUT [CODECS]: a game-sized DVD CHD for disc_read_bench's QOR_DISC_BENCH_IMAGE, the
# same bytes on every run. The ISO (xorriso, about 420 MB) holds 240 MiB of incompressible data, as a
# game's movies and packed archives are, and 160 MiB of text of few symbols, which chdman's default
# codecs store as Huffman hunks. CODECS is chdman's list (e.g. "zlib", "lzma"; default its own choice).
# chdman here has no createdvd: a raw CHD of 2048-byte units with the DVD metadata tag is the same image.
# RANDOM_MIB and TEXT_MIB change the mix; KEEP_ISO=1 leaves the ISO beside OUT for comparison.
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: $0 OUT.chd [CODECS]" >&2
    exit 2
fi
out=$1
codecs=${2:-}
random_mib=${RANDOM_MIB:-240}
text_mib=${TEXT_MIB:-160}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A keyed AES-CTR stream of zeros: random-looking bytes that every openssl makes alike.
stream() {
    openssl enc -aes-128-ctr -nosalt -K "$1" -iv 00000000000000000000000000000000 </dev/zero 2>/dev/null |
        head -c "$2" || true
}
mkdir -p "$work/tree/MOVIE" "$work/tree/DATA"
printf 'BOOT2 = cdrom0:\\QRVX_318.04;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n' >"$work/tree/SYSTEM.CNF"
for i in $(seq 0 $((random_mib / 16 - 1))); do
    stream "$(printf '%032x' $((i + 1)))" $((16 << 20)) >"$work/tree/MOVIE/M$i.PSS"
done
for i in $(seq 0 $((text_mib / 16 - 1))); do
    # head ends base64 early by design: no pipefail here.
    (set +o pipefail; stream "$(printf '%032x' $((i + 1000)))" $((12 << 20)) | base64 -w 76 |
        head -c $((16 << 20)) >"$work/tree/DATA/T$i.TXT")
done
# A fixed date for the volume and its files keeps the ISO the same from run to run.
find "$work/tree" -exec touch -d @946684800 {} +
SOURCE_DATE_EPOCH=946684800 xorriso -as mkisofs -quiet -V QOR_BENCH -o "$work/game.iso" "$work/tree" >/dev/null 2>&1
rm -rf "$work/tree"

chdman createraw -f -c none --hunksize 4096 --unitsize 2048 -i "$work/game.iso" -o "$work/raw.chd" >/dev/null 2>&1
chdman addmeta --tag 'DVD ' --valuetext '' -i "$work/raw.chd" >/dev/null 2>&1
chdman copy -f ${codecs:+-c "$codecs"} -i "$work/raw.chd" -o "$out" >/dev/null 2>&1
if [ "${KEEP_ISO:-0}" = 1 ]; then mv "$work/game.iso" "${out%.chd}.iso"; fi
chdman info -v -i "$out" | sed -n '/^Logical size/p;/Hunks  Percent/,$p'
