#include "core/VMManager/VMStateNeighbours.h"

#include "core/StateWrapper/StateWrapper.h"
#include "core/VMManager/VMNeighbours.h"

#include <cstring>

namespace {

struct StandIns {
    u32 bios_checksum = 0;
    std::string bios_description = "Unknown BIOS";
    u8 iop_registers[IopCpuState::kRegistersSize] = {};
    u64 iop_next_start = 0;
    s32 iop_next_delta = 0;
    u8 iop_sif[IopCpuState::kSifRegistersSize] = {};
    u8 vu_rec[2][VuRecompilerState::kBlockSize] = {};
};

StandIns& s() {
    static StandIns v;
    return v;
}

// Large enough to stay off the stand-in struct's static initialisation.
u8* iop_hw() {
    static u8 regs[IopCpuState::kHwRegistersSize] = {};
    return regs;
}

} // namespace

u32 BiosImage::Checksum() {
    return s().bios_checksum;
}
std::string BiosImage::Description() {
    return s().bios_description;
}

u8* IopCpuState::Registers() {
    return s().iop_registers;
}
u64& IopCpuState::NextEventStart() {
    return s().iop_next_start;
}
s32& IopCpuState::NextEventDelta() {
    return s().iop_next_delta;
}
u8* IopCpuState::SifRegisters() {
    return s().iop_sif;
}
u8* IopCpuState::HwRegisters() {
    return iop_hw();
}

u8* VuRecompilerState::Block(u32 vu) {
    return s().vu_rec[vu & 1];
}

void VMNeighbours::SetBios(u32 checksum, std::string description) {
    s().bios_checksum = checksum;
    s().bios_description = std::move(description);
}
