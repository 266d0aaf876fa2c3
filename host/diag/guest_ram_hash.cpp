/*
 * Folds guest RAM into one 64-bit value, eight bytes per step; rdram must point to kGuestRamBytes
 * readable bytes.
 */
#include "host/diag/guest_ram_hash.h"

#include <cstring>

namespace qor_host {

uint64_t guest_ram_hash(const uint8_t* rdram) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t offset = 0; offset < kGuestRamBytes; offset += 8) {
        uint64_t word;
        std::memcpy(&word, rdram + offset, sizeof word);
        h = (h ^ word) * 0x100000001B3ull;
    }
    return h;
}

} // namespace qor_host
