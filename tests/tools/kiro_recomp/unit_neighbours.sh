#!/bin/sh
# unit_neighbours.sh ELF LEFT_OUT...: a function's machine code must come from its own source and the support
# code alone. The module is built three times as the prepare step builds it: whole; with its functions spread
# over files of the smallest size; and with the functions LEFT_OUT skipped, so that the others have fewer
# neighbours. Every function, and every copy of a support function in any unit (the big units hold none of
# the module's own definitions), must compile to the same instructions in all three. KIRO_RECOMP,
# QOR_BUILD_DIR, CXX, LD and JOBS as guest-module.sh takes them; GUEST_MODULE names that script.
set -eu
elf=$1
shift
skip=""
for name in "$@"; do skip="$skip${skip:+, }\"$name\""; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$GUEST_MODULE" "$elf" "$work/whole" >/dev/null
"$GUEST_MODULE" "$elf" "$work/spread" "max_file_bytes = 4096" >/dev/null
"$GUEST_MODULE" "$elf" "$work/fewer" "[functions]" "skip = [$skip]" >/dev/null

# Instructions by unit and function, without what only the layout moves: addresses, branch and call targets
# (kept as the symbol and offset objdump names), the places that rip-relative operands reach, padding.
listing() {
    for o in "$1"/obj/*.o; do objdump -d --no-show-raw-insn "$o" | awk -v unit="${o##*/}" '
        /^[0-9a-f]+ <.*>:$/ { name = unit " " $2; next }
        name == "" || !/^ *[0-9a-f]+:/ { next }
        {
            sub(/^ *[0-9a-f]+:[ \t]*/, "")
            if ($0 ~ /^(nop|xchg +%ax,%ax|data16|cs nopw|int3)/) next
            sub(/[ \t]*#.*$/, "")
            gsub(/0x[0-9a-f]+\(%rip\)/, "(%rip)")
            sub(/^(j[a-z]+|call|jmp)[ \t]+[0-9a-f]+ /, "&@")
            sub(/[ \t]+[0-9a-f]+ @/, " ")
            print name "\t" $0
        }'
    done
}
for build in whole spread fewer; do listing "$work/$build" > "$work/$build.txt"; done
# Each function's instructions, one text per unit that holds it: all texts of one name must be the same.
awk -F '\t' '
    { split($1, k, " "); key = FILENAME " " $1; if (!(key in text)) names[key] = k[2]; text[key] = text[key] "\n" $2 }
    END {
        for (key in text) {
            f = names[key]
            if (!(f in first)) { first[f] = text[key]; continue }
            if (first[f] != text[key] && !(f in told)) { print "differs beside other functions: " f; told[f] = 1; bad++ }
            shared++
        }
        if (shared == 0) { print "no function in more than one unit"; exit 1 }
        exit bad > 0
    }' "$work/whole.txt" "$work/spread.txt" "$work/fewer.txt"
