#!/bin/sh
# layers_refuse_upward.sh PYTHON CHECK: the check passes a tree whose layers point down and fails one
# whose runtime includes the host, whose IOP processor includes the IOP run loop, or whose run loop includes
# the module registry above it, whose register units include the guest memory that owns them, whose runtime
# includes SDL (the host owns the windows), whose two peer units include each other, whose kernel includes
# the runtime's hub outside the one ring, whose unit links a unit above it, or whose unit no rank names.
set -u
python=$1 check=$2
tree=$(mktemp -d) || exit 1
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/runtime/core" "$tree/host" "$tree/common" "$tree/iop/cpu" "$tree/iop/emulator"
echo '#pragma once' > "$tree/common/base.h"
echo '#pragma once' > "$tree/host/run.h"
echo '#pragma once' > "$tree/iop/emulator/iop_emulator.h"
printf '#include "common/base.h"\n' > "$tree/runtime/core/log.cpp"
printf '#include "runtime/core/log.cpp"\n' > "$tree/host/main.cpp"
"$python" "$check" --root "$tree" || { echo "a downward tree was refused"; exit 1; }
printf '#include "host/run.h"\n' >> "$tree/runtime/core/log.cpp"
out=$("$python" "$check" --root "$tree") && { echo "runtime including host passed"; exit 1; }
echo "$out" | grep -q 'runtime/core/log.cpp: includes host/run.h' || { echo "unexpected report: $out"; exit 1; }
rm "$tree/runtime/core/log.cpp"
printf '#include "iop/emulator/iop_emulator.h"\n' > "$tree/iop/cpu/memory.cpp"
"$python" "$check" --root "$tree" >/dev/null && { echo "iop/cpu including iop/emulator passed"; exit 1; }
rm "$tree/iop/cpu/memory.cpp"
mkdir -p "$tree/iop/registry"
echo '#pragma once' > "$tree/iop/registry/module_table.h"
printf '#include "iop/registry/module_table.h"\n' > "$tree/iop/emulator/loader.cpp"
"$python" "$check" --root "$tree" >/dev/null && { echo "iop/emulator including iop/registry passed"; exit 1; }
rm "$tree/iop/emulator/loader.cpp"
mkdir -p "$tree/runtime/hw" "$tree/runtime/memory"
echo '#pragma once' > "$tree/runtime/memory/guest_memory.h"
echo '#pragma once' > "$tree/runtime/hw/unit_memory.h"
printf '#include "runtime/hw/unit_memory.h"\n' > "$tree/runtime/memory/guest_memory.cpp"
"$python" "$check" --root "$tree" >/dev/null || { echo "runtime/memory including runtime/hw was refused"; exit 1; }
printf '#include "runtime/memory/guest_memory.h"\n' > "$tree/runtime/hw/dma_transfers.cpp"
out=$("$python" "$check" --root "$tree") && { echo "runtime/hw including runtime/memory passed"; exit 1; }
echo "$out" | grep -q 'runtime/hw/dma_transfers.cpp: includes runtime/memory/guest_memory.h' || { echo "unexpected report: $out"; exit 1; }
rm "$tree/runtime/hw/dma_transfers.cpp"
printf '#include <SDL_messagebox.h>\n' > "$tree/runtime/core/dialog.cpp"
out=$("$python" "$check" --root "$tree") && { echo "runtime including SDL passed"; exit 1; }
echo "$out" | grep -q 'runtime/core/dialog.cpp: includes <SDL_messagebox.h>' || { echo "unexpected report: $out"; exit 1; }
rm "$tree/runtime/core/dialog.cpp"
# Peers of one rank: one way passes, both ways is a tie.
mkdir -p "$tree/iop/kernel" "$tree/iop/rpc_services"
echo '#pragma once' > "$tree/iop/kernel/threads.h"
echo '#pragma once' > "$tree/iop/rpc_services/service.h"
printf '#include "iop/rpc_services/service.h"\n' > "$tree/iop/kernel/threads.cpp"
"$python" "$check" --root "$tree" >/dev/null || { echo "a one-way include between peers was refused"; exit 1; }
printf '#include "iop/kernel/threads.h"\n' > "$tree/iop/rpc_services/service.cpp"
out=$("$python" "$check" --root "$tree") && { echo "two peers including each other passed"; exit 1; }
echo "$out" | grep -q 'iop/kernel and iop/rpc_services include each other' || { echo "unexpected report: $out"; exit 1; }
rm "$tree/iop/rpc_services/service.cpp"
# The ring: the runtime's hub and the SDK units include each other; the kernel may not reach the hub.
mkdir -p "$tree/runtime/sdk/pad" "$tree/runtime/kernel"
echo '#pragma once' > "$tree/runtime/core/ps2_runtime.h"
echo '#pragma once' > "$tree/runtime/sdk/pad/pad_handlers.h"
printf '#include "runtime/core/ps2_runtime.h"\n' > "$tree/runtime/sdk/pad/pad_library.cpp"
printf '#include "runtime/sdk/pad/pad_handlers.h"\n' > "$tree/runtime/core/ps2_runtime.cpp"
"$python" "$check" --root "$tree" >/dev/null || { echo "the runtime's ring was refused"; exit 1; }
printf '#include "runtime/core/ps2_runtime.h"\n' > "$tree/runtime/kernel/ee_scheduler.cpp"
out=$("$python" "$check" --root "$tree") && { echo "the kernel including the runtime's hub passed"; exit 1; }
echo "$out" | grep -q 'runtime/kernel/ee_scheduler.cpp: includes runtime/core/ps2_runtime.h of the higher unit runtime/core' ||
    { echo "unexpected report: $out"; exit 1; }
rm "$tree/runtime/kernel/ee_scheduler.cpp"
# CMake link lines rank as includes do, and every unit folder is ranked.
printf 'add_library(iop_emulator STATIC run.cpp)\n' > "$tree/iop/emulator/CMakeLists.txt"
printf 'add_library(iop_cpu STATIC memory.cpp)\n' > "$tree/iop/cpu/CMakeLists.txt"
"$python" "$check" --root "$tree" >/dev/null || { echo "a tree of ranked units was refused"; exit 1; }
printf 'target_link_libraries(iop_cpu PUBLIC iop_emulator)\n' >> "$tree/iop/cpu/CMakeLists.txt"
out=$("$python" "$check" --root "$tree") && { echo "iop_cpu linking iop_emulator passed"; exit 1; }
echo "$out" | grep -q 'iop_cpu links iop_emulator of the higher unit iop/emulator' || { echo "unexpected report: $out"; exit 1; }
printf 'add_library(iop_cpu STATIC memory.cpp)\n' > "$tree/iop/cpu/CMakeLists.txt"
mkdir -p "$tree/iop/newcomer"
printf 'add_library(iop_newcomer STATIC a.cpp)\n' > "$tree/iop/newcomer/CMakeLists.txt"
out=$("$python" "$check" --root "$tree") && { echo "an unranked unit passed"; exit 1; }
echo "$out" | grep -q 'iop/newcomer/: a unit that no rank of iop/ names' || { echo "unexpected report: $out"; exit 1; }
exit 0
