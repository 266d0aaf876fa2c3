#!/bin/sh
# layers_refuse_upward.sh PYTHON CHECK: the check passes a tree whose layers point down and fails one
# whose runtime includes the host, whose IOP processor includes the IOP run loop, or whose run loop includes
# the module registry above it, whose register units include the guest memory that owns them, or whose
# runtime includes SDL (the host owns the windows).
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
exit 0
