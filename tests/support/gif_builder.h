/*
 * Packs GS register values and GIF tags into a growing list of 64-bit words, two to a quadword,
 * low half first. Gif's appending methods return the object, so calls chain in stream order, and
 * the finished list is read out as bytes. The register functions only shift fields into place;
 * they mask nothing, so a value too wide for its field spills into the next one.
 */
#pragma once
// Builds GIF packets for the tests the way the guest's display lists are laid out.
#include <cstdint>
#include <cstring>
#include <vector>

namespace gif_test {

struct Gif {
    std::vector<uint64_t> w;
    Gif& tag(uint32_t nloop, uint32_t flg, uint32_t nreg, uint64_t regs, bool eop = true, bool pre = false,
             uint64_t prim = 0) {
        // NLOOP fills bits 0-14 and is not masked, so it must not exceed 0x7FFF or it runs into
        // EOP at bit 15. An NREG of 16 is stored as 0, which the GIF reads as 16.
        w.push_back(nloop | (uint64_t(eop) << 15) | (uint64_t(pre) << 46) | ((prim & 0x7FF) << 47) |
                    (uint64_t(flg) << 58) | (uint64_t(nreg & 0xF) << 60));
        w.push_back(regs);
        return *this;
    }
    Gif& ad(uint8_t addr, uint64_t v) { return qw(v, addr); }
    Gif& qw(uint64_t lo, uint64_t hi) {
        w.push_back(lo);
        w.push_back(hi);
        return *this;
    }
    Gif& d64(uint64_t v) {
        w.push_back(v);
        return *this;
    }
    // A+D list: tag plus n register writes.
    Gif& regs(std::initializer_list<std::pair<uint8_t, uint64_t>> list, bool eop = true) {
        // One A+D descriptor (0xE) per loop, so NLOOP is the number of writes: four writes take
        // five quadwords with the tag.
        tag(static_cast<uint32_t>(list.size()), 0, 1, 0xE, eop);
        for (auto& [a, v] : list)
            ad(a, v);
        return *this;
    }
    // Valid until the next append, which may move the words.
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(w.data()); }
    uint32_t size() const { return static_cast<uint32_t>(w.size() * 8); }
};

inline uint64_t frame(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t fbmsk = 0) {
    return fbp | (uint64_t(fbw) << 16) | (uint64_t(psm) << 24) | (uint64_t(fbmsk) << 32);
}
inline uint64_t scissor(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    return x0 | (uint64_t(x1) << 16) | (uint64_t(y0) << 32) | (uint64_t(y1) << 48);
}
inline uint64_t xyz(uint32_t x_px, uint32_t y_px, uint32_t z = 0) {
    // Pixels become 12.4 fixed point: x 10 is stored as 160.
    return (x_px * 16) | (uint64_t(y_px * 16) << 16) | (uint64_t(z) << 32);
}
inline uint64_t rgbaq(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // Q is the bit pattern of 1.0f.
    return r | (g << 8) | (b << 16) | (uint64_t(a) << 24) | (0x3F800000ull << 32);
}
inline uint64_t uv(uint32_t u16, uint32_t v16) {
    return u16 | (uint64_t(v16) << 16);
}
inline uint64_t tex0(uint32_t tbp, uint32_t tbw, uint32_t psm, uint32_t tw, uint32_t th, uint32_t tcc,
                     uint32_t tfx, uint32_t cbp = 0, uint32_t cpsm = 0, uint32_t csm = 0, uint32_t csa = 0,
                     uint32_t cld = 0) {
    // TW and TH are base-2 logarithms: 6 means 64 texels.
    return tbp | (uint64_t(tbw) << 14) | (uint64_t(psm) << 20) | (uint64_t(tw) << 26) | (uint64_t(th) << 30) |
           (uint64_t(tcc) << 34) | (uint64_t(tfx) << 35) | (uint64_t(cbp) << 37) | (uint64_t(cpsm) << 51) |
           (uint64_t(csm) << 55) | (uint64_t(csa) << 56) | (uint64_t(cld) << 61);
}
inline uint64_t bitbltbuf(uint32_t sbp, uint32_t sbw, uint32_t spsm, uint32_t dbp, uint32_t dbw,
                          uint32_t dpsm) {
    return sbp | (uint64_t(sbw) << 16) | (uint64_t(spsm) << 24) | (uint64_t(dbp) << 32) |
           (uint64_t(dbw) << 48) | (uint64_t(dpsm) << 56);
}
inline uint64_t trxpos(uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy, uint32_t dir = 0) {
    return sx | (uint64_t(sy) << 16) | (uint64_t(dx) << 32) | (uint64_t(dy) << 48) | (uint64_t(dir) << 59);
}
inline uint64_t trxreg(uint32_t w, uint32_t h) {
    return w | (uint64_t(h) << 32);
}
constexpr uint64_t kZtstAlways = 1ull << 17;

// Appends an image upload: BITBLTBUF, TRXPOS, TRXREG, TRXDIR and the IMAGE data.
inline Gif& upload(Gif& g, uint32_t dbp, uint32_t dbw, uint32_t psm, uint32_t x, uint32_t y, uint32_t w,
                   uint32_t h, const std::vector<uint8_t>& bytes) {
    // The TRXDIR write starts the transfer, so it comes last; EOP stays clear because the image
    // data follows in the same packet.
    g.regs({{0x50, bitbltbuf(0, 0, 0, dbp, dbw, psm)},
            {0x51, trxpos(0, 0, x, y)},
            {0x52, trxreg(w, h)},
            {0x53, 0}},
           false);
    // Rounded up to whole quadwords: 20 bytes give 2, padded with zeros to 32 and sent as four
    // 64-bit words.
    const uint32_t qwc = static_cast<uint32_t>((bytes.size() + 15) / 16);
    g.tag(qwc, 2, 0, 0);
    std::vector<uint8_t> padded(bytes);
    padded.resize(qwc * 16);
    for (uint32_t i = 0; i < qwc * 2; ++i) {
        uint64_t v;
        std::memcpy(&v, padded.data() + i * 8, 8);
        g.d64(v);
    }
    return g;
}

} // namespace gif_test
