// The 64-bit hash of guest main memory that makes two runs comparable blank by blank.
#pragma once

#include <cstdint>

namespace qor_host {

inline constexpr uint32_t kGuestRamBytes = 33'554'432;

// FNV-1a over the 4,194,304 little-endian 64-bit words of RDRAM, in address order.
uint64_t guest_ram_hash(const uint8_t* rdram);

} // namespace qor_host
