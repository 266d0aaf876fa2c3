#!/usr/bin/env bash
# guest-module.sh ELF OUTDIR: the short road from a guest ELF to a loadable game module, by the same steps
# as the prepare step: kiro_recomp, then clang++ and ld.lld with the module's compile and link flags.
# Leaves OUTDIR/gen (generated sources), OUTDIR/unity (build units), OUTDIR/obj and OUTDIR/libqor_game.so,
# refuses an OUTDIR that holds anything it did not make, and removes nothing but what it made.
# KIRO_RECOMP, QOR_SDK_DIR (an install-style sdk folder), QOR_BUILD_DIR, CXX, LD, JOBS and KIRO_MODULE_OPT
# override defaults.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: guest-module.sh ELF OUTDIR [extra recomp.toml lines...]" >&2
    exit 2
fi
fail() {
    echo "guest-module.sh: $*" >&2
    exit 2
}
# A named pipe would block kiro_recomp, a folder is no program.
[ -f "$1" ] || fail "$1 is not a regular file"
[ -r "$1" ] || fail "cannot read $1"
# ELF magic, then e_type: 2 is an executable; 0xFF80/0xFF81 are IOP modules (IRX).
header=$(od -A n -t x1 -N 18 -v -- "$1" | tr -d ' \n')
[ "${header:0:8}" = 7f454c46 ] || fail "$1 is not an ELF file"
case "${header:32:4}" in
    0200) ;;
    80ff|81ff) fail "$1 is an IOP module (IRX), not an EE program" ;;
    *) fail "$1 is not an EE executable (ELF type ${header:34:2}${header:32:2})" ;;
esac
elf=$(realpath "$1")
out=$(realpath -m "$2")
shift 2

# OUTDIR is replaced piece by piece, so it must be ours: new, empty, marked, or an output from before the mark
# (its recomp.toml, and nothing but what this script makes).
made=(.guest-module sdk obj unity gen recomp.toml recomp.log recomp.err libqor_game.so)
marker="$out/.guest-module"
if [ -e "$out" ] || [ -L "$out" ]; then
    [ -d "$out" ] && [ ! -L "$out" ] || fail "$out exists and is not a folder"
    if [ ! -f "$marker" ] && [ -n "$(ls -A "$out")" ]; then
        [ -f "$out/recomp.toml" ] || fail "$out holds files that guest-module.sh did not make: name a new or empty folder"
        while IFS= read -r -d '' entry; do
            name=${entry##*/}
            ours=0
            for m in "${made[@]}"; do [ "$name" = "$m" ] && ours=1; done
            [ $ours -eq 1 ] || fail "$out holds $name, which guest-module.sh did not make: name a new or empty folder"
        done < <(find "$out" -mindepth 1 -maxdepth 1 -print0)
        # That layout's gen predates kiro_recomp's own mark: its sources go, and anything else in it is the
        # user's, which stops the run before anything is removed.
        if [ -d "$out/gen" ] && [ ! -L "$out/gen" ] && [ ! -f "$out/gen/.kiro_recomp_output" ]; then
            while IFS= read -r -d '' entry; do
                name=${entry##*/}
                case "$name" in
                    *.cpp|*.h) [ -f "$entry" ] && [ ! -L "$entry" ] && continue ;;
                esac
                fail "$out holds gen/$name, which guest-module.sh did not make: name a new or empty folder"
            done < <(find "$out/gen" -mindepth 1 -maxdepth 1 -print0)
            find "$out/gen" -mindepth 1 -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) -delete
            rmdir "$out/gen"
        fi
    fi
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QOR_BUILD_DIR:-$root/build}
recomp=${KIRO_RECOMP:-$build/bin/kiro_recomp}
cxx=${CXX:-clang++}
ld=${LD:-ld.lld}
jobs=${JOBS:-$(nproc)}
mkdir -p "$out"
echo "Made by scripts/guest-module.sh: its next run replaces what it made here." > "$marker"

# The sdk as an install lays it out: the module header with its generated slot names.
sdk=${QOR_SDK_DIR:-}
if [ -z "$sdk" ]; then
    sdk="$out/sdk"
    mkdir -p "$sdk/host/game_module" "$sdk/inc" "$sdk/game_module/iop_shim"
    cp "$root"/sdk/host/game_module/*.h "$sdk/host/game_module/"
    cp "$build"/sdk/host/game_module/host_function_slots.h "$sdk/host/game_module/"
fi

gen="$out/gen"
{
    echo "[general]"
    echo "input = \"$elf\""
    echo "output = \"$gen\""
    echo "emit_module_abi = true"
    for line in "$@"; do echo "$line"; done
} > "$out/recomp.toml"
"$recomp" "$out/recomp.toml" > "$out/recomp.log" 2> "$out/recomp.err" || { cat "$out/recomp.err" >&2; exit 1; }
cat "$out/recomp.err" >&2

clang_include=$("$cxx" -print-resource-dir)/include
flags=(-std=gnu++20 -nostdinc -nostdinc++ -ffreestanding -fno-rtti -fno-threadsafe-statics -fvisibility=hidden
       -fno-stack-protector -ffp-contract=off -march=x86-64-v3 -fno-crash-diagnostics -DNDEBUG
       -DQOR_GAME_MODULE_BUILD -DQOR_MODULE_IOP -ffunction-sections)
includes=(-isystem "$clang_include" -I "$gen" -I "$sdk/game_module/iop_shim" -I "$sdk/inc" -I "$sdk/game_module"
          -I "$sdk/host" "-ffile-prefix-map=$gen=.")
# Build units as the prepare step makes them: small files 32 to a batch in byte order, big files alone,
# the batches first and then the big units; the big units compiled first (they take longest), all linked in that order.
# Only the units and objects of earlier runs go: anything else in these folders is the user's.
mkdir -p "$out/obj" "$out/unity"
find "$out/obj" -mindepth 1 -maxdepth 1 -type f \( -name 'batch_*.o' -o -name 'big_*.o' \) -delete
find "$out/unity" -mindepth 1 -maxdepth 1 -type f \( -name 'batch_*.cpp' -o -name 'big_*.cpp' \) -delete
batch=0
count=0
units=()
bigs=()
while IFS= read -r name; do
    src="$gen/$name"
    if [ "$(stat -c %s "$src")" -ge 200000 ]; then
        unit="big_${name%.cpp}"
        echo "#include \"$src\"" > "$out/unity/$unit.cpp"
        bigs+=("$unit")
        continue
    fi
    unit=$(printf 'batch_%05d' "$batch")
    [ $count -eq 0 ] && : > "$out/unity/$unit.cpp" && units+=("$unit")
    echo "#include \"$src\"" >> "$out/unity/$unit.cpp"
    count=$((count + 1))
    if [ $count -eq 32 ]; then
        batch=$((batch + 1))
        count=0
    fi
done < <(cd "$gen" && ls -1 -- *.cpp | LC_ALL=C sort)
order=(${bigs[@]+"${bigs[@]}"} ${units[@]+"${units[@]}"})
units+=(${bigs[@]+"${bigs[@]}"})

# KIRO_MODULE_OPT replaces the optimisation level (tests that only check that the sources build use -O0).
compile() {
    local unit=$1 opt=-O2
    [ "$unit" = big_register_functions ] && opt=-O1
    [ -n "${KIRO_MODULE_OPT:-}" ] && opt=$KIRO_MODULE_OPT
    "$cxx" "${flags[@]}" "$opt" "${includes[@]}" -c "$out/unity/$unit.cpp" -o "$out/obj/$unit.o"
}
export out cxx KIRO_MODULE_OPT
status=0
printf '%s\n' "${order[@]}" | xargs -P "$jobs" -I{} bash -c "$(declare -p flags includes); $(declare -f compile); compile {}" || status=$?
[ $status -eq 0 ] || { echo "guest-module.sh: compiling the generated sources failed" >&2; exit 1; }
objects=()
for unit in "${units[@]}"; do objects+=("$out/obj/$unit.o"); done
"$ld" -shared --hash-style=gnu -z now --no-undefined-version --eh-frame-hdr --gc-sections -o "$out/libqor_game.so" "${objects[@]}"
echo "$out/libqor_game.so"
