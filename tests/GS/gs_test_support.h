#pragma once
// Shared helpers of the GS core tests: aligned packet sending and a recording GS.

#include "GS/GSRenderer/GSRenderer.h"
#include "tests/support/gif_builder.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace gs_test {

using gif_test::Gif;

// GIF data reaches the GS 16-byte aligned, as the bridge guarantees.
inline void send(GSState& s, const uint8_t* data, uint32_t bytes) {
    GSAlignedBytes copy = GSAllocateAligned(bytes + 16);
    // An empty packet has no data pointer to copy from.
    if (bytes) std::memcpy(copy.get(), data, bytes);
    s.Transfer(copy.get(), bytes / 16);
}
inline void send(GSState& s, const Gif& g) { send(s, g.data(), g.size()); }

// A vertex at 12.4 position (x, y) with texture coordinates (u, v).
inline GSVertex vertex(int x, int y, int u = 0, int v = 0) {
    GSVertex g;
    g.X = static_cast<u16>(x);
    g.Y = static_cast<u16>(y);
    g.U = static_cast<u16>(u);
    g.V = static_cast<u16>(v);
    return g;
}

// Asks its questions while the draw is being made.
class Asking final : public GSRenderer {
public:
    std::function<void(GSState&)> ask;
    void Draw() override {
        if (ask) ask(*this);
    }
};

inline uint64_t bitbltbuf(uint32_t sbp, uint32_t sbw, uint32_t spsm, uint32_t dbp, uint32_t dbw, uint32_t dpsm) {
    return sbp | uint64_t(sbw) << 16 | uint64_t(spsm) << 24 | uint64_t(dbp) << 32 | uint64_t(dbw) << 48 |
           uint64_t(dpsm) << 56;
}
inline uint64_t trxpos(uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy, uint32_t dir = 0) {
    return sx | uint64_t(sy) << 16 | uint64_t(dx) << 32 | uint64_t(dy) << 48 | uint64_t(dir) << 59;
}
inline uint64_t trxreg(uint32_t w, uint32_t h) { return w | uint64_t(h) << 32; }

// An upload of the given bytes into a rectangle, as one packet: registers, then IMAGE data.
inline Gif upload(uint32_t dbp, uint32_t dbw, uint32_t dpsm, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                  const std::vector<uint8_t>& pixels) {
    Gif g;
    g.regs({{0x50, bitbltbuf(0, 0, 0, dbp, dbw, dpsm)}, {0x51, trxpos(0, 0, x, y)}, {0x52, trxreg(w, h)}, {0x53, 0}},
           false);
    const uint32_t qwc = static_cast<uint32_t>((pixels.size() + 15) / 16);
    g.tag(qwc, 2, 0, 0);
    std::vector<uint8_t> padded(pixels);
    padded.resize(qwc * 16);
    for (uint32_t i = 0; i < qwc; ++i) {
        uint64_t lo, hi;
        std::memcpy(&lo, padded.data() + 16 * i, 8);
        std::memcpy(&hi, padded.data() + 16 * i + 8, 8);
        g.qw(lo, hi);
    }
    return g;
}

inline std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

} // namespace gs_test
