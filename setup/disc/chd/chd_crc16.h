#pragma once
// CRC-16 (polynomial 0x1021, start 0xFFFF) that CHD v5 keeps per hunk and over its map.
#include <cstddef>
#include <cstdint>

namespace qor_chd {

uint16_t crc16_ccitt(const uint8_t* data, size_t length);

} // namespace qor_chd
