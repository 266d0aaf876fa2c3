#pragma once
// Facts of the GS that both GS implementations, the GIF unit and the packet plumbing share: the GS
// registers by name and the GIF tag with its fields, so that a search for a register finds every handler.

#include <cstdint>
#include <cstring>

// The GS registers by address, as A+D writes and register lists name them. The _1/_2 pairs are the two
// drawing contexts.
enum class GsRegister : uint8_t {
    PRIM = 0x00,
    RGBAQ = 0x01,
    ST = 0x02,
    UV = 0x03,
    XYZF2 = 0x04,
    XYZ2 = 0x05,
    TEX0_1 = 0x06,
    TEX0_2 = 0x07,
    CLAMP_1 = 0x08,
    CLAMP_2 = 0x09,
    FOG = 0x0A,
    XYZF3 = 0x0C,
    XYZ3 = 0x0D,
    TEX1_1 = 0x14,
    TEX1_2 = 0x15,
    TEX2_1 = 0x16,
    TEX2_2 = 0x17,
    XYOFFSET_1 = 0x18,
    XYOFFSET_2 = 0x19,
    PRMODECONT = 0x1A,
    PRMODE = 0x1B,
    TEXCLUT = 0x1C,
    SCANMSK = 0x22,
    MIPTBP1_1 = 0x34,
    MIPTBP1_2 = 0x35,
    MIPTBP2_1 = 0x36,
    MIPTBP2_2 = 0x37,
    TEXA = 0x3B,
    FOGCOL = 0x3D,
    TEXFLUSH = 0x3F,
    SCISSOR_1 = 0x40,
    SCISSOR_2 = 0x41,
    ALPHA_1 = 0x42,
    ALPHA_2 = 0x43,
    DIMX = 0x44,
    DTHE = 0x45,
    COLCLAMP = 0x46,
    TEST_1 = 0x47,
    TEST_2 = 0x48,
    PABE = 0x49,
    FBA_1 = 0x4A,
    FBA_2 = 0x4B,
    FRAME_1 = 0x4C,
    FRAME_2 = 0x4D,
    ZBUF_1 = 0x4E,
    ZBUF_2 = 0x4F,
    BITBLTBUF = 0x50,
    TRXPOS = 0x51,
    TRXREG = 0x52,
    TRXDIR = 0x53,
    HWREG = 0x54,
    SIGNAL = 0x60,
    FINISH = 0x61,
    LABEL = 0x62,
};

// The address as a table index or a switch label.
constexpr uint8_t gs_reg(GsRegister r) {
    return static_cast<uint8_t>(r);
}

// How a GIF tag's data follows it.
enum class GifFlag : uint8_t { Packed = 0, RegList = 1, Image = 2, Disabled = 3 };

// Register descriptors of a tag's REGS field beyond the GS addresses 0x0-0xD.
inline constexpr uint8_t kGifRegAd = 0xE;  // A+D: the quadword names its own register
inline constexpr uint8_t kGifRegNop = 0xF; // nothing written

// A GIF tag: the first quadword of every GIF packet and of every part of one.
struct GifTag {
    uint64_t lo = 0, hi = 0;

    static GifTag at(const void* quadword) {
        GifTag t;
        std::memcpy(&t.lo, quadword, 8);
        std::memcpy(&t.hi, static_cast<const uint8_t*>(quadword) + 8, 8);
        return t;
    }

    uint32_t nloop() const { return static_cast<uint32_t>(lo & 0x7FFF); }
    bool eop() const { return (lo >> 15) & 1; }
    bool pre() const { return (lo >> 46) & 1; }
    uint32_t prim() const { return static_cast<uint32_t>(lo >> 47) & 0x7FF; }
    GifFlag flg() const { return static_cast<GifFlag>((lo >> 58) & 3); }
    // The NREG field as written: 0 stands for 16.
    uint32_t nreg_field() const { return static_cast<uint32_t>(lo >> 60) & 0xF; }
    uint32_t nreg() const { return nreg_field() ? nreg_field() : 16; }
    // The i-th register descriptor of REGS.
    uint32_t reg(uint32_t i) const { return static_cast<uint32_t>(hi >> (4 * i)) & 0xF; }

    // Bytes of data after the tag: PACKED a quadword per register, REGLIST a doubleword per register
    // padded to a quadword, IMAGE (and the disabled mode, which moves as IMAGE) NLOOP quadwords.
    uint64_t data_bytes() const {
        const uint64_t n = nloop();
        switch (flg()) {
        case GifFlag::Packed: return n * nreg() * 16;
        case GifFlag::RegList: return (n * nreg() * 8 + 15) & ~uint64_t(15);
        default: return n * 16;
        }
    }
};
