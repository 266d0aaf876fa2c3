/*
 * Computes the spare bytes of a memory card page: parity tables built at compile time fold each
 * 128-byte quarter into three code bytes, and the four codes are followed by a repeated filler
 * byte.
 */
#include "core/SIO/Memcard/MemcardEcc.h"

#include <bit>

namespace {
struct EccTables {
    u8 parity[256];
    u8 column[256];
};
constexpr u8 parity_of(u32 b, u32 mask) {
    return static_cast<u8>(std::popcount(b & mask) & 1);
}
constexpr EccTables make_tables() {
    EccTables t{};
    for (u32 b = 0; b < 256; b++) {
        t.parity[b] = parity_of(b, 0xFF);
        t.column[b] = static_cast<u8>(parity_of(b, 0x55) | parity_of(b, 0x33) << 1 | parity_of(b, 0x0F) << 2 |
                                      parity_of(b, 0xAA) << 4 | parity_of(b, 0xCC) << 5 | parity_of(b, 0xF0) << 6);
    }
    return t;
}
constexpr EccTables kTables = make_tables();
} // namespace

// Bytes of odd parity leave their index in a and its complement in n. A zero quarter gives 77 7F
// 7F; a lone 0x01 at byte 5 gives 70 05 7A.
std::array<u8, 3> McdEcc128(const u8* data) {
    u8 cp = 0, a = 0, n = 0;
    for (u32 i = 0; i < 128; i++) {
        cp ^= kTables.column[data[i]];
        if (kTables.parity[data[i]]) {
            a ^= static_cast<u8>(i);
            n ^= static_cast<u8>(127 - i);
        }
    }
    return {static_cast<u8>(0x77 ^ cp), static_cast<u8>(0x7F ^ n), static_cast<u8>(0x7F ^ a)};
}

void McdPageSpare(const u8* data, u8* spare, u8 tail) {
    for (u32 q = 0; q < 4; q++) {
        const auto ecc = McdEcc128(data + 128 * q);
        spare[3 * q] = ecc[0];
        spare[3 * q + 1] = ecc[1];
        spare[3 * q + 2] = ecc[2];
    }
    for (u32 i = 12; i < 16; i++) spare[i] = tail;
}
