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
    u8 spu2[VMNeighbours::kSpu2StateSize] = {};
    bool spu2_fails = false;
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

s32 SPU2Freeze(s32 mode, FreezeData* data) {
    if (mode == 2) {
        data->size = VMNeighbours::kSpu2StateSize;
        return 0;
    }
    if (!data->data || s().spu2_fails) return -1;
    if (mode == 1)
        std::memcpy(data->data, s().spu2, VMNeighbours::kSpu2StateSize);
    else if (data->size >= static_cast<s32>(VMNeighbours::kSpu2StateSize))
        std::memcpy(s().spu2, data->data, VMNeighbours::kSpu2StateSize);
    else
        return -1;
    return 0;
}

bool USB::DoState(StateWrapper&) {
    return true;
}

void VMNeighbours::SetBios(u32 checksum, std::string description) {
    s().bios_checksum = checksum;
    s().bios_description = std::move(description);
}
void VMNeighbours::SetSpu2FreezeFails(bool fails) {
    s().spu2_fails = fails;
}
u8* VMNeighbours::Spu2State() {
    return s().spu2;
}
