#include "core/VMManager/VMStateNeighbours.h"

#include "core/StateWrapper/StateWrapper.h"
#include "core/VMManager/VMNeighbours.h"

#include <cstring>

namespace {

struct StandIns {
    u32 bios_checksum = 0;
    std::string bios_description = "Unknown BIOS";
    u8 vu_rec[2][VuRecompilerState::kBlockSize] = {};
};

StandIns& s() {
    static StandIns v;
    return v;
}

} // namespace

u32 BiosImage::Checksum() {
    return s().bios_checksum;
}
std::string BiosImage::Description() {
    return s().bios_description;
}

u8* VuRecompilerState::Block(u32 vu) {
    return s().vu_rec[vu & 1];
}

void VMNeighbours::SetBios(u32 checksum, std::string description) {
    s().bios_checksum = checksum;
    s().bios_description = std::move(description);
}
