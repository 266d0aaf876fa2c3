/*
 * Recomputes the 276 parity bytes of a 2352-byte CD sector in place, through lookup tables built
 * at compile time. The P pass covers 2064 bytes from offset 12 and the Q pass 2236, so Q also
 * covers the P bytes just written and has to run second.
 */
#include "setup/disc/chd/cd_ecc.h"

#include <array>
#include <cstring>

namespace qor_chd {

const uint8_t kCdSyncHeader[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

namespace {

constexpr uint32_t kPOffset = 2076;
constexpr uint32_t kQOffset = 2248;

struct EccTables {
    std::array<uint8_t, 256> forward{};
    std::array<uint8_t, 256> backward{};
    constexpr EccTables() {
        for (uint32_t i = 0; i < 256; i++) {
            const uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            forward[i] = uint8_t(j);
            // Indexed by i ^ 2i, so a lookup undoes multiplying by 3 in the field: for i = 1, j is
            // 2 and backward[3] is 1.
            backward[i ^ j] = uint8_t(i);
        }
    }
};
constexpr EccTables kTables;

// One Reed-Solomon parity pair per major position over the bytes from the header on.
void compute_block(const uint8_t* src, uint32_t major_count, uint32_t minor_count, uint32_t major_mult,
                   uint32_t minor_inc, uint8_t* dest) {
    const uint32_t size = major_count * minor_count;
    for (uint32_t major = 0; major < major_count; major++) {
        // Neighbouring majors take the even and odd bytes: in the Q pass major 3 starts at 1 * 86
        // + 1 = 87.
        uint32_t index = (major >> 1) * major_mult + (major & 1);
        uint8_t a = 0;
        uint8_t b = 0;
        for (uint32_t minor = 0; minor < minor_count; minor++) {
            const uint8_t value = src[index];
            index += minor_inc;
            // The diagonals of the Q pass run past the end and go on from the start.
            if (index >= size) index -= size;
            a ^= value;
            b ^= value;
            a = kTables.forward[a];
        }
        a = kTables.backward[kTables.forward[a] ^ b];
        dest[major] = a;
        dest[major + major_count] = a ^ b;
    }
}

} // namespace

void cd_ecc_generate(uint8_t* sector) {
    // Mode 2 sectors compute their parity with the four header bytes taken as zero.
    const bool mode2 = sector[15] == 2;
    uint8_t saved[4] = {};
    if (mode2) {
        std::memcpy(saved, sector + 12, 4);
        std::memset(sector + 12, 0, 4);
    }
    compute_block(sector + 12, 86, 24, 2, 86, sector + kPOffset);
    compute_block(sector + 12, 52, 43, 86, 88, sector + kQOffset);
    if (mode2) std::memcpy(sector + 12, saved, 4);
}

} // namespace qor_chd
