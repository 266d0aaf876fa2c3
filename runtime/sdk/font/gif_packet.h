// GIF tags and A+D quadwords as the font packets write them.
#pragma once

#include <cstdint>

namespace font {

inline constexpr uint64_t kGifPacked = 0, kGifReglist = 1, kGifImage = 2;
inline constexpr uint64_t kRegAd = 0xE;

inline uint64_t gif_tag(uint32_t nloop, bool eop, uint64_t flg, uint64_t nreg) {
    return (nloop & 0x7FFFu) | (uint64_t{eop} << 15) | (flg << 58) | (nreg << 60);
}

// One quadword as two 64-bit halves.
struct Quad {
    uint64_t lo;
    uint64_t hi;
};

} // namespace font
