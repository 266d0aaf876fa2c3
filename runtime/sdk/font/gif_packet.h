// GIF tags and A+D quadwords as the font packets write them.
#pragma once

#include "common/GsFacts.h"

#include <cstdint>

namespace font {

inline constexpr uint64_t kGifPacked = uint64_t(GifFlag::Packed), kGifReglist = uint64_t(GifFlag::RegList),
                          kGifImage = uint64_t(GifFlag::Image);
inline constexpr uint64_t kRegAd = kGifRegAd;

inline uint64_t gif_tag(uint32_t nloop, bool eop, uint64_t flg, uint64_t nreg) {
    return (nloop & 0x7FFFu) | (uint64_t{eop} << 15) | (flg << 58) | (nreg << 60);
}

// One quadword as two 64-bit halves.
struct Quad {
    uint64_t lo;
    uint64_t hi;
};

} // namespace font
