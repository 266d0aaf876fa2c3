#include "setup/disc/chd/chd_crc16.h"

#include <array>

namespace qor_chd {
namespace {

// Slicing by eight tables keep the per-hunk check well above the speed of the codecs.
struct Crc16Tables {
    std::array<std::array<uint16_t, 256>, 8> t{};
    constexpr Crc16Tables() {
        for (uint32_t i = 0; i < 256; i++) {
            uint16_t crc = uint16_t(i << 8);
            for (int bit = 0; bit < 8; bit++)
                crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
            t[0][i] = crc;
        }
        for (uint32_t i = 0; i < 256; i++)
            for (int k = 1; k < 8; k++)
                t[k][i] = uint16_t((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
    }
};
constexpr Crc16Tables kCrc;

} // namespace

uint16_t crc16_ccitt(const uint8_t* data, size_t length) {
    uint16_t crc = 0xFFFF;
    while (length >= 8) {
        crc = uint16_t(kCrc.t[7][uint8_t((crc >> 8) ^ data[0])] ^ kCrc.t[6][uint8_t(crc ^ data[1])] ^
                       kCrc.t[5][data[2]] ^ kCrc.t[4][data[3]] ^ kCrc.t[3][data[4]] ^ kCrc.t[2][data[5]] ^
                       kCrc.t[1][data[6]] ^ kCrc.t[0][data[7]]);
        data += 8;
        length -= 8;
    }
    while (length--)
        crc = uint16_t((crc << 8) ^ kCrc.t[0][uint8_t((crc >> 8) ^ *data++)]);
    return crc;
}

} // namespace qor_chd
