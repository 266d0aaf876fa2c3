// IRX images: reading them from host files or guest memory, placing them in the module arena, relocating.
#pragma once

#include "iop/bridge/iop_host.h"
#include "iop/cpu/iop_memory.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kiro::iop {

constexpr uint64_t kMaxIrxImageSize = 0x4000000;
constexpr uint32_t kModuleArenaBegin = 0x10000;
// The last address inside the arena, not one past it: 0x10000 through 0xAFFFF is 0xA0000 bytes, or
// 640 KiB.
constexpr uint32_t kModuleArenaLast = 0xAFFFF;

enum IrxPlacementStatus : uint8_t {
    kIrxLoaded = 0,
    kIrxNotElf = 1,
    kIrxArenaExhausted = 2,
    kIrxNotPlaceable = 3,
};

struct IrxImagePlacement {
    // Starts as a failure because kIrxLoaded is 0: a placement that was never filled in must not
    // read as loaded.
    uint8_t status = kIrxNotPlaceable;
    uint32_t base = 0;
    uint32_t size = 0;
    uint32_t entry = 0;
    uint32_t gp = 0;
    uint32_t next_cursor = 0;
    // No status value stands for a failed relocation, so a caller has to look at this flag as
    // well.
    bool relocations_ok = true;
};

bool read_host_module_file(IopHost& host, std::string_view guestPath, std::vector<uint8_t>& bytes);
bool read_iop_elf_image(const IopMemory& memory, uint32_t address, std::vector<uint8_t>& bytes);
bool read_ee_elf_image(IopHost& host, uint32_t address, std::vector<uint8_t>& bytes);
IrxImagePlacement load_irx_image(const std::vector<uint8_t>& image, IopMemory& memory, uint32_t cursor);

} // namespace kiro::iop
