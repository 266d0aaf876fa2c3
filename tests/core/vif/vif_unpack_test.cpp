// UNPACK through the VIFcode stream against a plain model that places each vector by its index, on the
// interpreter and as generated routines: every format, sign, mask and mode, skipping and filling write
// cycles, 256 vectors, VU memory wrap, random shapes, an unpack cut into packets at every word, and the
// routine cache.
#include "tests/core/vif/vif_machine.h"

#include "core/vif/unpack_recompiler/VifUnpackCache.h"

#include <algorithm>
#include <array>

namespace {

using namespace vif_test;

struct Shape {
    u32 vif, fmt;
    bool usn, masked;
    u32 mode, cl, wl, num, addr;
};

constexpr u32 kBytes[16] = {4, 2, 1, 0, 8, 4, 2, 0, 12, 6, 3, 0, 16, 8, 4, 2};

bool unknown_code(u32 fmt, bool masked) {
    const u32 cmd = 0x60 | (masked ? 0x10 : 0) | fmt;
    return cmd == 0x67 || cmd == 0x77 || cmd == 0x7B;
}

// Element e (counting from the unpack's first source byte) of the given width, extended.
u32 element(const std::vector<u8>& src, u32 byte, u32 width, bool usn) {
    u32 v = 0;
    for (u32 i = 0; i < width; i++) v |= u32(byte + i < src.size() ? src[byte + i] : 0) << (8 * i);
    if (width == 4 || usn) return v;
    const u32 sign = 1u << (8 * width - 1);
    return (v ^ sign) - sign;
}

// What the vector that starts at source byte `at` holds before mask and mode.
std::array<u32, 4> lanes(const Shape& s, const std::vector<u8>& src, u32 at) {
    if (s.fmt == 15) {
        const u32 d = element(src, at, 2, true);
        return {(d & 31) << 3, ((d >> 5) & 31) << 3, ((d >> 10) & 31) << 3, (d >> 15) << 7};
    }
    const u32 width = 4 >> (s.fmt & 3), vn = s.fmt >> 2;
    auto e = [&](u32 i) { return element(src, at + i * width, width, s.usn); };
    if (vn == 0) return {e(0), e(0), e(0), e(0)};
    if (vn == 1) return {e(0), e(1), e(0), e(1)};
    return {e(0), e(1), e(2), e(3)};
}

struct Model {
    std::vector<u32> mem;
    u32 row[4], col[4];
};

// Vector i of the unpack: in block i / WL at position k = i % WL. Skipping writes land CL apart per block
// and take source vector i; filling writes are consecutive, and position k takes source vector
// block * CL + min(k, CL) (a fill reads the next unread vector).
void model_unpack(const Shape& s, Model& m, const std::vector<u8>& src, u32 mask) {
    const u32 wl = s.wl ? s.wl : 256, num = s.num ? s.num : 256, vb = kBytes[s.fmt];
    const bool filling = s.wl == 0 || s.cl < s.wl;
    const u32 words = (s.vif ? 0x4000 : 0x1000) / 4;
    const bool invalid = (s.fmt & 3) == 3 && s.fmt != 15;
    for (u32 i = 0; i < num && !invalid; i++) {
        const u32 block = i / wl, k = i % wl;
        const u32 slot = filling ? i : block * s.cl + k;
        const u32 source = filling ? block * s.cl + std::min(k, s.cl) : i;
        const std::array<u32, 4> v = lanes(s, src, source * vb);
        const u32 c = std::min(k, 3u);
        const u32 base = ((s.addr * 16 + slot * 16) / 4) % words;
        for (u32 l = 0; l < 4; l++) {
            const u32 codebits = s.masked ? (mask >> (8 * c + 2 * l)) & 3 : 0;
            u32& out = m.mem[base + l];
            const u32 mode = s.fmt == 15 ? 0 : s.mode;
            if (codebits == 0) {
                if (mode == 0) out = v[l];
                else if (mode == 1) out = v[l] + m.row[l];
                else if (mode == 2) out = m.row[l] = v[l] + m.row[l];
                else out = m.row[l] = v[l];
            } else if (codebits == 1) {
                out = m.row[l];
            } else if (codebits == 2) {
                out = m.col[c];
            }
        }
    }
}

// The words of data an unpack of this shape consumes.
u32 data_words(const Shape& s) {
    const u32 wl = s.wl ? s.wl : 256, num = s.num ? s.num : 256;
    const u32 n = wl <= s.cl ? num : s.cl * (num / wl) + std::min(num % wl, s.cl);
    return (n * kBytes[s.fmt] + 3) / 4;
}

struct Case {
    Stream stream;
    Model model;
};

Case build(const Shape& s, u32 seed) {
    Case c;
    const u32 words = (s.vif ? 0x4000 : 0x1000) / 4;
    c.model.mem.resize(words);
    for (u32 i = 0; i < words; i++) c.model.mem[i] = 0xA5000000u | i;
    const u32 mask = lcg(seed);
    for (u32 i = 0; i < 4; i++) c.model.row[i] = lcg(seed), c.model.col[i] = lcg(seed);
    std::vector<u32> data(data_words(s));
    for (u32& d : data) d = lcg(seed);
    c.stream << STCYCL(s.cl, s.wl) << STMOD(s.mode) << STMASK << mask << STROW;
    for (u32 r : c.model.row) c.stream << r;
    c.stream << STCOL;
    for (u32 v : c.model.col) c.stream << v;
    c.stream << UNPACK(s.fmt, s.masked, s.usn, s.num, s.addr);
    c.stream.add(data);
    // What follows the data is not the unpack's: a fill or a V3 vector past the data reads zeros.
    c.stream << MARK(0x1234) << MARK(0x5678) << NOP << NOP;
    std::vector<u8> src(data.size() * 4 + 16, 0);
    if (!data.empty()) std::memcpy(src.data(), data.data(), data.size() * 4);
    model_unpack(s, c.model, src, mask);
    return c;
}

void prepare_memory(u32 vif) {
    u32* mem = reinterpret_cast<u32*>(vu_data(vif));
    const u32 words = (vif ? 0x4000 : 0x1000) / 4;
    for (u32 i = 0; i < words; i++) mem[i] = 0xA5000000u | i;
}

// Where the first difference lies, or an empty text.
std::string compare(const Shape& s, const Case& c) {
    const u32* mem = reinterpret_cast<const u32*>(vu_data(s.vif));
    for (u32 i = 0; i < c.model.mem.size(); i++) {
        if (mem[i] != c.model.mem[i]) {
            char t[96];
            std::snprintf(t, sizeof(t), "word 0x%x: 0x%08x, expected 0x%08x", i * 4, mem[i], c.model.mem[i]);
            return t;
        }
    }
    for (u32 i = 0; i < 4; i++)
        if (Vif(s.vif).maskRow[i] != c.model.row[i]) return "row " + std::to_string(i);
    return {};
}

std::string name(const Shape& s) {
    char t[128];
    std::snprintf(t, sizeof(t), "vif%u fmt %u usn %d m %d mode %u cl %u wl %u num %u addr 0x%x", s.vif, s.fmt,
                  s.usn, s.masked, s.mode, s.cl, s.wl, s.num, s.addr);
    return t;
}

class VifUnpack : public VifMachine {
protected:
    // Runs the case's stream in pieces of `piece` words; false with a message on the first difference.
    void TearDown() override { VifUnpackSetRecompiler(true); }
    ::testing::AssertionResult run(const Shape& s, u32 seed, size_t piece, bool recompiled = true) {
        VifUnpackSetRecompiler(recompiled);
        Vif0Reset();
        Vif1Reset();
        prepare_memory(s.vif);
        const Case c = build(s, seed);
        feed(s.vif, c.stream.w, piece);
        if (Vif(s.vif).cmd != 0) return ::testing::AssertionFailure() << name(s) << ": command still open";
        const std::string diff = compare(s, c);
        if (!diff.empty())
            return ::testing::AssertionFailure() << name(s) << (recompiled ? " recompiled" : " interpreted")
                                                 << " piece " << piece << ": " << diff;
        return ::testing::AssertionSuccess();
    }
};

TEST_F(VifUnpack, EveryFormatSignMaskAndModeMatchesThePlainModel) {
    // Each shape set runs over all formats, signs, masks and modes of both VIFs.
    const struct {
        u32 cl, wl, num, addr;
    } cycles[] = {
        {4, 4, 7, 0x10},   // plain consecutive writes
        {4, 2, 9, 0x20},   // CL > WL: skipping
        {1, 3, 8, 0x30},   // CL < WL: filling, fills read the next unread vector
        {2, 4, 11, 0x3F8}, // filling across the end of VU1 memory (VIF0 ignores the high bits)
        {1, 1, 0, 0},      // NUM 0 means 256 vectors
        {3, 0, 5, 0x40},   // WL 0 counts as 256: a filling write
        {0, 2, 4, 0x50},   // CL 0: every write is a fill from the first element
    };
    u32 seed = 1;
    for (const auto& cy : cycles)
        for (u32 vif = 0; vif < 2; vif++)
            for (u32 fmt = 0; fmt < 16; fmt++)
                for (int usn = 0; usn < 2; usn++)
                    for (int m = 0; m < 2; m++)
                        for (u32 mode = 0; mode < 4; mode++) {
                            if (unknown_code(fmt, m)) continue;
                            const Shape s{vif, fmt, usn != 0, m != 0, mode, cy.cl, cy.wl, cy.num, cy.addr};
                            ASSERT_TRUE(run(s, seed, 1 << 20, false));
                            ASSERT_TRUE(run(s, seed++, 1 << 20, true));
                        }
}

TEST_F(VifUnpack, AnUnpackCutAtEveryWordGivesTheSameMemoryAsOnePiece) {
    const Shape shapes[] = {
        {1, 8, false, true, 2, 1, 3, 10, 0x100}, // V3-32 masked, difference mode, filling
        {0, 13, true, false, 1, 4, 2, 9, 0x80},  // V4-16 unsigned, offset, skipping
        {1, 15, false, true, 0, 4, 4, 20, 0x3FC}, // V4-5 wrapping at the end of memory
        {1, 10, false, false, 3, 2, 2, 13, 0x10}, // V3-8, row store
    };
    u32 seed = 77;
    for (const Shape& s : shapes)
        for (size_t piece = 1; piece <= 17; piece++) {
            ASSERT_TRUE(run(s, seed, piece, false));
            ASSERT_TRUE(run(s, seed, piece, true));
        }
}

TEST_F(VifUnpack, NumCountsDownByTheVectorsWhoseDataHasArrived) {
    // V4-32 (4 words a vector) of 8 vectors, skipping nothing; 3 vectors and a half arrive first.
    Stream st;
    st << STCYCL(1, 1) << UNPACK(12, false, false, 8, 0);
    for (u32 i = 0; i < 32; i++) st << i;
    feed(1, std::vector<u32>(st.w.begin(), st.w.begin() + 2 + 14), 1 << 20);
    EXPECT_EQ(VifReg(1, kNum), 5u) << "14 words hold 3 whole vectors";
    EXPECT_EQ(Vif(1).cmd & 0x7F, 0x6Cu) << "the unpack waits for the rest";
    feed(1, std::vector<u32>(st.w.begin() + 16, st.w.end()), 1 << 20);
    EXPECT_EQ(VifReg(1, kNum), 0u);
    EXPECT_EQ(Vif(1).cmd, 0u);
    const u32* mem = reinterpret_cast<const u32*>(vu_data(1));
    for (u32 i = 0; i < 32; i++) ASSERT_EQ(mem[i], i);
}

TEST_F(VifUnpack, Vif1FlgAddsTopsAndVif0IgnoresTheHighAddressBits) {
    VifReg(1, kTops) = 0x20;
    Stream a;
    a << STCYCL(1, 1) << UNPACK(0, false, false, 1, 0x3, true) << 0x1234;
    feed(1, a.w, 64);
    EXPECT_EQ(reinterpret_cast<const u32*>(vu_data(1))[(0x23 * 16) / 4], 0x1234u);
    Stream b;
    b << STCYCL(1, 1) << UNPACK(0, false, false, 1, 0x305) << 0x5678;
    feed(0, b.w, 64);
    EXPECT_EQ(reinterpret_cast<const u32*>(vu_data(0))[(0x05 * 16) / 4], 0x5678u);
}

TEST_F(VifUnpack, InvalidFormatsWriteNothing) {
    // 0x63 and 0x6B are unpacks of no data; 0x67, 0x77 and 0x7B are unknown codes: error 1, nothing written.
    for (u32 cmd : {0x63u, 0x6Bu, 0x73u, 0x67u, 0x77u, 0x7Bu}) {
        SCOPED_TRACE(cmd);
        Vif1Reset();
        prepare_memory(1);
        Stream st;
        st << STCYCL(1, 1) << (cmd << 24 | 4u << 16) << NOP << NOP;
        feed(1, st.w, 64);
        const u32* mem = reinterpret_cast<const u32*>(vu_data(1));
        for (u32 i = 0; i < 0x4000 / 4; i++) ASSERT_EQ(mem[i], 0xA5000000u | i);
        const bool unknown = cmd == 0x67 || cmd == 0x77 || cmd == 0x7B;
        EXPECT_EQ((VifReg(1, kStat) & Stat::ER1) != 0, unknown);
    }
}

TEST_F(VifUnpack, RandomShapesAgreeOnBothEnginesWithTheModel) {
    u32 seed = 4242;
    for (int i = 0; i < 600; i++) {
        Shape s{};
        do {
            s.vif = lcg(seed) & 1;
            s.fmt = lcg(seed) % 16;
            s.masked = lcg(seed) & 1;
        } while (unknown_code(s.fmt, s.masked));
        s.usn = lcg(seed) & 1;
        s.mode = lcg(seed) & 3;
        s.cl = lcg(seed) % 6;
        s.wl = lcg(seed) % 6;
        s.num = lcg(seed) & 0xFF;
        s.addr = lcg(seed) & 0x3FF;
        const u32 data_seed = lcg(seed);
        ASSERT_TRUE(run(s, data_seed, 1 << 20, false));
        ASSERT_TRUE(run(s, data_seed, 1 << 20, true));
    }
}

TEST_F(VifUnpack, AShapeSeenTwiceIsGeneratedOnceAndAFullRegionStartsAfresh) {
    auto unpack = [](u32 mask, u32 addr, bool masked) {
        Stream st;
        st << STCYCL(4, 4) << STMASK << mask << UNPACK(12, masked, false, 4, addr);
        for (u32 i = 0; i < 16; i++) st << i;
        feed(1, st.w, 1 << 20);
    };
    const u32 before = VifDynarecRoutines(1);
    unpack(0x11, 0, false);
    EXPECT_EQ(VifDynarecRoutines(1), before + 1);
    unpack(0x11, 0x40, false);
    EXPECT_EQ(VifDynarecRoutines(1), before + 1) << "another address, the same routine";
    unpack(0x22, 0x80, false);
    EXPECT_EQ(VifDynarecRoutines(1), before + 1) << "MASK counts only for masked or filling unpacks";
    unpack(0x22, 0x80, true);
    EXPECT_EQ(VifDynarecRoutines(1), before + 2);
    VifDynarecFillRegion(1);
    unpack(0x33, 0xC0, true);
    EXPECT_EQ(VifDynarecRoutines(1), 1u) << "a full region empties the cache first";
    const u32* mem = reinterpret_cast<const u32*>(vu_data(1));
    EXPECT_EQ(mem[0xC0 * 4 + 1], 1u) << "and the unpack that found it full still runs";
}

} // namespace
