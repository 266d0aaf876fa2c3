#pragma once
// CD-ROM sector sync pattern and the P/Q error-correction bytes that CD CHDs leave out when they can be
// computed again.
#include <cstdint>

namespace qor_chd {

inline constexpr uint32_t kCdSectorBytes = 2352;
inline constexpr uint32_t kCdSubcodeBytes = 96;
inline constexpr uint32_t kCdFrameBytes = kCdSectorBytes + kCdSubcodeBytes;
extern const uint8_t kCdSyncHeader[12];

// Writes the P and Q parity bytes (offsets 2076-2351) of a mode 1 or mode 2 form 1 sector.
void cd_ecc_generate(uint8_t* sector);

} // namespace qor_chd
