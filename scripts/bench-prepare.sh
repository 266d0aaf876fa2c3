#!/usr/bin/env bash
# bench-prepare.sh [MIB | ELF]: the time qor --prepare takes on a disc of one EE program: a synthetic one
# with about MIB MiB of generated R5900 code (default 4), a game's mix of many small functions and
# BIG_FUNCTIONS (default 8) very large ones of about 64 KiB of code each, or the given ELF. Builds the disc with xorriso and a
# demo install with cmake --install that names it, then prepares into a fresh user folder with
# QOR_PREPARE_JOBS (default 8) and prints the time of the whole prepare, of the recompile (kiro_recomp) and of
# the module build, and the size of the program's code. Needs a built tree (BUILD_DIR, default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${QOR_PREPARE_JOBS:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
arg=${1:-4}
support="$root/tests/guest/ee"
flags=(-march=r5900 -mabi=32 -msingle-float -nostdlib -ffreestanding -mno-abicalls -fno-pic -G0 -O2
       -fno-builtin -fno-stack-protector)

if [ -f "$arg" ]; then
    elf=$arg
else
    # Functions of mixed integer work, loops and calls; about 116 bytes of code each.
    bigs=${BIG_FUNCTIONS:-8}
    count=$(((arg * 1024 * 1024 - bigs * 65536) / 116))
    mkdir -p "$work/src"
    python3 - "$work/src" "$count" "$bigs" <<'PY'
import sys
out, count, bigs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
per_file = 2000
files = (count + per_file - 1) // per_file
for f in range(files):
    with open(f"{out}/part{f:03d}.c", "w") as c:
        for i in range(f * per_file, min(count, (f + 1) * per_file)):
            c.write(f"int f{i}(int a, int b);\n")
        for i in range(f * per_file, min(count, (f + 1) * per_file)):
            callee = f"f{i - 1}(a ^ {i}, b + 1)" if i % per_file else "a"
            c.write(f"int f{i}(int a, int b) {{\n  int s = a * {i % 97 + 3} + b;\n"
                    f"  for (int k = 0; k < (b & 7); ++k) s = (s << {i % 5 + 1}) ^ (s >> 3) ^ k;\n"
                    f"  if (s & {1 << (i % 12)}) s -= {i};\n  else s += b * {i % 13 + 1};\n"
                    f"  return (s & 1) ? s : {callee};\n}}\n")
# Very large functions: long runs of branches and memory work, as a game's state machines and unrolled loops.
with open(f"{out}/big.c", "w") as c:
    for b in range(bigs):
        c.write(f"int big{b}(int *p, int n) {{\n  int s = n;\n")
        for k in range(1350):
            c.write(f"  s = s * {k % 7 + 3} + p[{(k * 5 + b) % 61}];\n"
                    f"  if (s & {1 << (k % 16)}) p[{k % 59}] ^= s >> {k % 9 + 1};\n")
        c.write("  return s;\n}\n")
with open(f"{out}/main.c", "w") as c:
    c.write('#include "kernel.h"\n#include "sdk.h"\n')
    c.write("".join(f"int big{b}(int *p, int n);\n" for b in range(bigs)))
    c.write("static int cells[64];\n")
    c.write("typedef int (*fn)(int, int);\n")
    for f in range(files):
        last = min(count, (f + 1) * per_file) - 1
        c.write(f"int f{last}(int a, int b);\n")
    c.write("static fn const table[] = {" + ",".join(f"f{min(count, (f + 1) * per_file) - 1}" for f in range(files)) + "};\n")
    c.write("int main(void) { int s = 0; for (unsigned i = 0; i < sizeof table / sizeof *table; ++i) s += table[i](s, 3);\n"
            "  puts(s ? \"synthetic program done\" : \"synthetic program done.\"); return 0; }\n")
    c.write("int run_bigs(int s) {" + "".join(f" s += big{b}(cells, s);" for b in range(bigs)) + " return s; }\n")
PY
    sources=("$support/crt0.S" "$support/kernel.S" "$support/sdk_stubs.c" "$work/src"/*.c)
    printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} sh -c \
        'mipsel-linux-gnu-gcc "$@" -I "'"$support"'/include" -c "{}" -o "'"$work/src"'/$(basename "{}").o"' _ "${flags[@]}"
    mipsel-linux-gnu-gcc "${flags[@]}" -static -no-pie -T "$support/ee.ld" -Wl,--build-id=none "$work/src"/*.o \
        -lgcc -o "$work/synthetic.elf"
    elf="$work/synthetic.elf"
fi
code=$(mipsel-linux-gnu-size -A "$elf" | awk '$1 == ".text" {print $2}')

disc="$work/disc"
mkdir -p "$disc"
cp "$elf" "$disc/QRVX_318.04"
printf 'BOOT2 = cdrom0:\\QRVX_318.04;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n' >"$disc/SYSTEM.CNF"
head -c 65536 /dev/zero | tr '\0' 'D' >"$disc/DATA.AFS"
xorriso -as mkisofs -quiet -V BENCH -o "$work/bench.iso" "$disc" 2>/dev/null
install="$work/install"
cmake --install "$build" --prefix "$install" >/dev/null
program_sha=$(sha256sum "$disc/QRVX_318.04" | cut -d' ' -f1)
printf 'program_sha256 = "%s"\n[[variant]]\nid = "bench"\nlabel = "Bench disc"\ndata_sha1 = "%s"\n' \
    "$program_sha" "$(sha1sum "$disc/DATA.AFS" | cut -d' ' -f1)" >"$install/config/disc_catalogue.toml"
printf '[[variant]]\nid = "bench"\nserial = "QRVX_318.04"\n[[variant.file]]\npath = "QRVX_318.04"\nsize = %s\nsha256 = "%s"\n[[variant.file]]\npath = "DATA.AFS"\nsize = %s\nsha256 = "%s"\n' \
    "$(stat -c %s "$disc/QRVX_318.04")" "$program_sha" "$(stat -c %s "$disc/DATA.AFS")" \
    "$(sha256sum "$disc/DATA.AFS" | cut -d' ' -f1)" >"$install/config/disc_manifest.toml"
mkdir -p "$work/ref"
sed -e "s|{disc}|$disc/QRVX_318.04|" -e "s|{out}|$work/ref/gen|" -e "s|{repo}|$install|" \
    "$install/config/recomp.toml" >"$work/ref/recomp.toml"
/usr/bin/time -f '%e %U %S' -o "$work/recomp.time" "$install/bin/kiro_recomp" "$work/ref/recomp.toml" >/dev/null
digest=$(python3 - "$work/ref/gen" <<'PY'
import hashlib, os, sys
root = sys.argv[1]
names = sorted(os.path.relpath(os.path.join(d, f), root).encode() for d, _, files in os.walk(root) for f in files)
h = hashlib.sha256()
for name in names:
    data = open(os.path.join(root.encode(), name), "rb").read()
    h.update(name + b"\0" + len(data).to_bytes(8, "little") + data)
print(h.hexdigest())
PY
)
printf '[generated]\nmodule_abi_sha256 = "%s"\n' "$digest" >"$install/config/module_reference.toml"
gen_bytes=$(du -sb "$work/ref/gen" | cut -f1)

# Each progress line with the time it came.
QOR_USER_DIR="$work/user" QOR_PREPARE_JOBS=$jobs /usr/bin/time -f '%e %U %S' -o "$work/prepare.time" \
    "$install/bin/qor" --prepare "$work/bench.iso" 2>&1 |
    while IFS= read -r line; do echo "$(date +%s.%N) $line"; done >"$work/prepare.log"
grep -q 'prepare: 100% done' "$work/prepare.log" || { cat "$work/prepare.log" >&2; exit 1; }
at() { grep -m1 -F "$1" "$work/prepare.log" | cut -d' ' -f1; }
start=$(head -1 "$work/prepare.log" | cut -d' ' -f1)
translate=$(at 'translating the game code')
verify=$(at 'checking the translated code')
building=$(at 'building the game module')
done_at=$(at 'prepare: 100% done')
units=$(ls "$work/user/build/tmp" 2>/dev/null | wc -l)
awk -v s="$start" -v t="$translate" -v v="$verify" -v b="$building" -v d="$done_at" -v code="$code" \
    -v gen="$gen_bytes" -v jobs="$jobs" -v rt="$(cat "$work/recomp.time")" -v pt="$(cat "$work/prepare.time")" 'BEGIN {
    split(rt, r, " "); split(pt, p, " ")
    printf "[bench] program code %.2f MiB, generated C++ %.1f MiB, QOR_PREPARE_JOBS=%d\n", code / 1048576, gen / 1048576, jobs
    printf "[bench] prepare %.1f s: disc %.1f s, recompile %.1f s, module build %.1f s\n", d - s, t - s, v - t, d - b
    printf "[bench] CPU: prepare %.1f s (user %.1f, system %.1f); a lone recompile %.1f s wall, %.1f s CPU\n",
        p[2] + p[3], p[2], p[3], r[1], r[2] + r[3] }'
