/*
 * Executes geometry commands directly on the coprocessor's data and control registers, reached
 * through D and C. GteCommand clears FLAG, picks a routine by the low six bits of the word, and
 * finish() then sums up the error bits in bit 31. Routines pass results on through the registers:
 * SXY, SZ and RGB0-RGB2 act as short queues, and IR1-IR3 are both inputs and outputs, so the order
 * of reads, shifts and writes matters. The saturating helpers set FLAG bits as they clamp, which
 * means that calling one also has an effect on FLAG.
 */
#include "core/iop/ps1/IopGte.h"

#include "core/iop/state/IopState.h"

#include <algorithm>
#include <cmath>

namespace {
u32* const D = iopRegs.cop2Data;
u32* const C = iopRegs.cop2Control;

// The order is relied on: loops reach neighbours with expressions such as D[MAC1 + k] and D[SZ0 +
// i].
enum : u32 { VXY0 = 0, VZ0, VXY1, VZ1, VXY2, VZ2, RGB, OTZ, IR0, IR1, IR2, IR3, SXY0, SXY1, SXY2, SXYP,
             SZ0, SZ1, SZ2, SZ3, RGB0, RGB1, RGB2, RES1, MAC0, MAC1, MAC2, MAC3, IRGB, ORGB, LZCS, LZCR };
enum : u32 { TRX = 5, TRY, TRZ, RBK = 13, GBK, BBK, RFC = 21, GFC, BFC, OFX = 24, OFY, H, DQA, DQB, ZSF3, ZSF4, FLAG };
constexpr u32 kRt = 0, kLlm = 8, kLcm = 16;
// Indexed by IR number, so channel k uses entry k + 1; entry 0 has no bit.
constexpr u32 kIrFlag[4] = {0, 1u << 24, 1u << 23, 1u << 22};
constexpr u32 kColourFlag[3] = {1u << 21, 1u << 20, 1u << 19};

s32 lo16(u32 v) { return static_cast<s16>(v & 0xFFFF); }
s32 hi16(u32 v) { return static_cast<s16>(v >> 16); }
s32 S(u32 v) { return static_cast<s32>(v); }

// Element (row, col) of the 3x3 matrix at control register base.
s32 element(u32 base, int row, int col) {
    const int n = row * 3 + col;
    const u32 w = C[base + n / 2];
    return (n & 1) ? hi16(w) : lo16(w);
}
// Vectors 0 to 2 come from the V registers, with x and y sharing one word and z in the next.
// Vector 3 stands for IR1-IR3.
s32 vec(int v, int k) {
    if (v == 3) return lo16(D[IR1 + k]);
    return k == 0 ? lo16(D[v * 2]) : k == 1 ? hi16(D[v * 2]) : lo16(D[v * 2 + 1]);
}
u32 colour(int k) {
    return (D[RGB] >> (8 * k)) & 0xFF;
}
s32 sf_shift(u32 code) {
    return (code & (1u << 19)) ? 12 : 0;
}
bool lm(u32 code) {
    return (code & (1u << 10)) != 0;
}

void flag(u32 bits) { C[FLAG] |= bits; }

// Clamps v to lo..hi, both inclusive, and sets the given FLAG bits only when it had to clamp.
s32 limit(s64 v, s64 lo, s64 hi, u32 bits) {
    if (v < lo) { flag(bits); return static_cast<s32>(lo); }
    if (v > hi) { flag(bits); return static_cast<s32>(hi); }
    return static_cast<s32>(v);
}
void set_ir(int k, s64 v, bool lower_zero) {
    D[IR0 + k] = static_cast<u32>(limit(v, lower_zero ? 0 : -0x8000, 0x7FFF, kIrFlag[k]));
}
// top is the largest value that still shifts down to 255: 4095 >> 4 and 0xFFFFF >> 12 both give
// 255. Anything above or below is clamped and flagged for channel k.
u8 colour_byte(s64 x, s64 top, int shift, int k) {
    if (x < 0) { flag(kColourFlag[k]); return 0; }
    if (x > top) { flag(kColourFlag[k]); return 255; }
    return static_cast<u8>(x >> shift);
}
// Moves RGB1 and RGB2 down one place and writes the new colour to RGB2. The top byte is taken from
// the RGB register, not from the result. Set wide when x carries eight more fraction bits, as a
// product with a colour byte does.
void push_colour(const s64 x[3], bool wide = false) {
    D[RGB0] = D[RGB1];
    D[RGB1] = D[RGB2];
    u32 v = D[RGB] & 0xFF000000;
    for (int k = 0; k < 3; ++k)
        v |= static_cast<u32>(wide ? colour_byte(x[k], 0xFFFFF, 12, k) : colour_byte(x[k], 4095, 4, k)) << (8 * k);
    D[RGB2] = v;
}
void finish(u32 mask) {
    if (C[FLAG] & mask) C[FLAG] |= 0x80000000;
}

// Counts the leading bits equal to the sign bit by inverting negative values and counting zeros: 1
// gives 31 and 0xFFFF0000 gives 16.
s32 leading_sign_bits(u32 v) {
    const u32 x = (v & 0x80000000) ? ~v : v;
    // 0 and 0xFFFFFFFF both arrive here as 0, which has no set bit to end the loop below.
    if (x == 0) return 32;
    s32 n = 0;
    while (!(x & (0x80000000u >> n))) ++n;
    return n;
}

// The perspective step on vector v; returns q for the depth cue.
u32 perspective(int v, bool ir3, bool rtpt) {
    s64 mac[3];
    for (int k = 0; k < 3; ++k) {
        // The products are added as unsigned values, so the sum wraps at 32 bits without signed
        // overflow; the translation is added after the shift, in 64 bits.
        const s64 dot = static_cast<s32>(static_cast<u32>(element(kRt, k, 0) * vec(v, 0)) +
                                         static_cast<u32>(element(kRt, k, 1) * vec(v, 1)) +
                                         static_cast<u32>(element(kRt, k, 2) * vec(v, 2)));
        mac[k] = (dot >> 12) + S(C[TRX + k]);
        D[MAC1 + k] = static_cast<u32>(mac[k]);
    }
    set_ir(1, mac[0], false);
    set_ir(2, mac[1], false);
    if (ir3) set_ir(3, mac[2], false);
    D[SZ3] = static_cast<u32>(limit(mac[2], 0, 0xFFFF, 1u << 18));
    u32 q;
    const u32 sz = D[SZ3];
    if (sz == 0) {
        q = 0x20000;
        flag(1u << 17);
    } else {
        // H / SZ3 with 16 fraction bits, capped at 0x20000, which is 2.0. H = 0x100 and SZ3 =
        // 0x200 give 0x8000, or 0.5. A zero depth takes the cap directly and avoids the division.
        q = static_cast<u32>((static_cast<u64>(C[H] & 0xFFFF) << 16) / sz);
        if (q > 0x20000) {
            q = 0x20000;
            flag(1u << 17);
        }
    }
    auto screen = [&](s32 ir, u32 of, u32 sat_flag, u32 low_flag, u32 high_flag) {
        // With IR1 = 100, q = 0x8000 and OFX = 160 << 16, x is 50 + 160 in 16.16 form and the
        // result is 210. Results are clamped to -0x400..0x3FF and kept as 16 bits for packing.
        s64 x = static_cast<s64>(ir) * q;
        x = (x << 16) >> 16; // 48 bits
        x += S(C[of]);
        if (rtpt && x >= (1ll << 47)) { flag(high_flag); }
        if (rtpt && x < -(1ll << 47)) { flag(low_flag); }
        if (x > 0x3FFFFFF) { flag(sat_flag); return static_cast<u32>(0x3FF); }
        if (x <= -0x4000001) { flag(sat_flag); return static_cast<u32>(-0x400) & 0xFFFF; }
        return static_cast<u32>(x >> 16) & 0xFFFF;
    };
    const u32 sx = screen(lo16(D[IR1]), OFX, 1u << 14, 1u << 15, 1u << 16);
    const u32 sy = screen(lo16(D[IR2]), OFY, 1u << 13, 1u << 15, 1u << 16);
    D[SXY0] = D[SXY1];
    D[SXY1] = D[SXY2];
    // SXYP mirrors the newest point.
    D[SXY2] = D[SXYP] = sx | (sy << 16);
    return q;
}

void depth_cue(u32 q) {
    s64 m = static_cast<s64>(lo16(C[DQA])) * q;
    m = (m << 8) >> 8; // 56 bits
    m += S(C[DQB]);
    D[MAC0] = static_cast<u32>(m);
    D[IR0] = static_cast<u32>(limit(m >> 12, 0, 0xFFFF, 1u << 12));
}

void rtps(u32) {
    // The depths move down before perspective() stores the new one in SZ3.
    D[SZ0] = D[SZ1];
    D[SZ1] = D[SZ2];
    D[SZ2] = D[SZ3];
    depth_cue(perspective(0, true, false));
}

void rtpt(u32) {
    // After three vertices only the previous newest depth survives, in SZ0.
    D[SZ0] = D[SZ3];
    u32 q = 0;
    for (int v = 0; v < 3; ++v) {
        q = perspective(v, v == 2, true);
        // perspective() leaves each depth in SZ3, so it is copied to its own slot before the next
        // vertex overwrites it. For the last vertex the slot is SZ3 itself.
        D[SZ1 + v] = D[SZ3];
    }
    // Only the third vertex's q reaches the depth cue.
    depth_cue(q);
}

// Twice the signed area of the screen triangle, its sign giving the winding. (0,0), (10,0), (0,10)
// yields 100, and swapping two points yields -100.
void nclip(u32) {
    auto sx = [](int i) { return static_cast<s64>(lo16(D[SXY0 + i])); };
    auto sy = [](int i) { return static_cast<s64>(hi16(D[SXY0 + i])); };
    D[MAC0] = static_cast<u32>(sx(0) * (sy(1) - sy(2)) + sx(1) * (sy(2) - sy(0)) + sx(2) * (sy(0) - sy(1)));
}

// first = 1 sums the three newest depths and first = 0 all four. With a factor of 1365, about a
// third of 4096, a sum of 300 gives 409500 >> 12 = 99.
void avsz(u32 zsf, int first) {
    s64 sum = 0;
    for (int i = first; i < 4; ++i) sum += D[SZ0 + i] & 0xFFFF;
    const s64 m = static_cast<s64>(lo16(C[zsf])) * sum;
    D[MAC0] = static_cast<u32>(m);
    if (m < 0) {
        D[OTZ] = 0;
        // Bit 31 is included here because GteCommand returns after this routine without calling
        // finish().
        C[FLAG] = 0x80040000;
    } else if (m > 0xFFFFFFF) {
        D[OTZ] = 0xFFFF;
        C[FLAG] = 0x80040000;
    } else {
        D[OTZ] = static_cast<u32>(m >> 12);
    }
}

void op(u32 code) {
    const s64 r11 = element(kRt, 0, 0), r22 = element(kRt, 1, 1), r33 = element(kRt, 2, 2);
    // IR1-IR3 are copied before the loop, which overwrites them while later components still need
    // the old values.
    const s64 i1 = lo16(D[IR1]), i2 = lo16(D[IR2]), i3 = lo16(D[IR3]);
    const s64 m[3] = {r22 * i3 - r33 * i2, r33 * i1 - r11 * i3, r11 * i2 - r22 * i1};
    for (int k = 0; k < 3; ++k) {
        const s64 v = m[k] >> sf_shift(code);
        D[MAC1 + k] = static_cast<u32>(v);
        set_ir(k + 1, v, false);
    }
}

void mvmva(u32 code) {
    const u32 mx = (code >> 17) & 3, v = (code >> 15) & 3, cv = (code >> 13) & 3;
    static constexpr u32 kMatrix[3] = {kRt, kLlm, kLcm};
    static constexpr u32 kTrans[3] = {TRX, RBK, RFC};
    static constexpr u32 kLow[3] = {1u << 29, 1u << 28, 1u << 27}, kHigh[3] = {1u << 26, 1u << 25, 1u << 24};
    for (int k = 0; k < 3; ++k) {
        s64 sum = 0;
        // Matrix selector 3 leaves the sum at zero, so only the translation contributes. Selector
        // 3 for cv adds no translation and skips the 32-bit range flags.
        if (mx != 3)
            for (int j = 0; j < 3; ++j) sum += static_cast<s64>(element(kMatrix[mx], k, j)) * vec(static_cast<int>(v), j);
        sum >>= sf_shift(code);
        if (cv != 3) {
            sum += S(C[kTrans[cv] + k]);
            if (sum < -(1ll << 31)) flag(kLow[k]);
            if (sum >= (1ll << 31)) flag(kHigh[k]);
        }
        D[MAC1 + k] = static_cast<u32>(sum);
        set_ir(k + 1, sum, lm(code));
    }
}

void sqr(u32 code) {
    for (int k = 0; k < 3; ++k) {
        const s64 ir = lo16(D[IR1 + k]);
        const u64 m = static_cast<u64>(ir * ir) >> sf_shift(code);
        D[MAC1 + k] = static_cast<u32>(m);
        // A square cannot be negative, so only the upper limit is tested.
        D[IR1 + k] = static_cast<u32>(std::min<u64>(m, 0x7FFF));
        if (m > 0x7FFF) flag(kIrFlag[k + 1]);
    }
}

// Light and colour steps on vector v: the colour c of each channel.
void light_colour(int v, s64 c[3]) {
    s64 light[3];
    for (int k = 0; k < 3; ++k) {
        const s32 d = static_cast<s32>(static_cast<u32>(element(kLlm, k, 0) * vec(v, 0)) +
                                       static_cast<u32>(element(kLlm, k, 1) * vec(v, 1)) +
                                       static_cast<u32>(element(kLlm, k, 2) * vec(v, 2)));
        if (d < 0) {
            light[k] = 0;
            flag(kIrFlag[k + 1]);
        } else {
            light[k] = static_cast<u32>(d) / 4096;
        }
    }
    for (int k = 0; k < 3; ++k) {
        s64 dot = 0;
        for (int j = 0; j < 3; ++j) dot += element(kLcm, k, j) * light[j];
        c[k] = limit(S(C[RBK + k]) + (dot >> 12), 0, 0x7FFF000, kIrFlag[k + 1]);
    }
}

// c has twelve fraction bits: 0x800 becomes the byte 0x80, and 0x1000 is already past 4095 and
// saturates to 255.
void ncs_one(int v) {
    s64 c[3];
    light_colour(v, c);
    for (int k = 0; k < 3; ++k) {
        D[MAC1 + k] = static_cast<u32>(c[k]);
        D[IR1 + k] = static_cast<u32>(std::min<s64>(c[k], 0x7FFF));
        if (c[k] > 0x7FFF) flag(kIrFlag[k + 1]);
    }
    push_colour(c);
}

void nccs_one(int v) {
    s64 c[3], m[3];
    light_colour(v, c);
    for (int k = 0; k < 3; ++k) {
        // The colour byte scales the light: c = 0x1000 with colour 0x80 gives 0x800, which
        // push_colour turns into 0x80.
        m[k] = (c[k] * colour(k)) >> 8;
        D[MAC1 + k] = static_cast<u32>(m[k]);
        D[IR1 + k] = static_cast<u32>(std::min<s64>(m[k], 0x7FFF));
        if (m[k] > 0x7FFF) flag(kIrFlag[k + 1]);
    }
    push_colour(m);
}

void ncds_one(int v) {
    s64 c[3], m[3];
    light_colour(v, c);
    const s64 ir0 = lo16(D[IR0]);
    for (int k = 0; k < 3; ++k) {
        const s64 diff = limit(static_cast<s64>(S(C[RFC + k])) * 256 - c[k] * colour(k), -0x8000000, 0x7FFF000,
                               kIrFlag[k + 1]);
        const s64 scaled = static_cast<s64>(static_cast<u64>(ir0 * diff) / 4096);
        m[k] = (scaled + c[k] * colour(k)) >> 8;
        D[MAC1 + k] = static_cast<u32>(m[k]);
        set_ir(k + 1, m[k], true);
    }
    push_colour(m);
}

// Blends a colour towards the far colour by IR0, where 0x1000 is the whole way. Channel 128
// becomes 2048; with a far colour of 4096 and IR0 = 0x800, the step is 1024, m is 3072 and the
// byte is 192.
void dpcs_one(u32 rgb) {
    const s64 ir0 = lo16(D[IR0]);
    s64 m[3];
    for (int k = 0; k < 3; ++k) {
        const s64 ck = (rgb >> (8 * k)) & 0xFF;
        const s64 d = limit(S(C[RFC + k]) - 16 * ck, -0x8000, 0x7FFF, kIrFlag[k + 1]);
        m[k] = 16 * ck + ((ir0 * d) >> 12);
        D[MAC1 + k] = static_cast<u32>(m[k]);
        set_ir(k + 1, m[k], false);
    }
    push_colour(m);
}

void intpl(u32) {
    const s64 ir0 = lo16(D[IR0]);
    s64 m[3];
    for (int k = 0; k < 3; ++k) {
        const s64 ir = lo16(D[IR1 + k]);
        // The same blend as in dpcs_one, but starting from IR instead of a colour byte.
        const s64 d = limit(S(C[RFC + k]) - ir, -0x8000, 0x7FFF, kIrFlag[k + 1]);
        m[k] = ir + ((ir0 * d) >> 12);
        D[MAC1 + k] = static_cast<u32>(m[k]);
        set_ir(k + 1, m[k], false);
    }
    push_colour(m);
}

void gpf(u32 code, bool add) {
    const s64 ir0 = lo16(D[IR0]);
    s64 m[3];
    for (int k = 0; k < 3; ++k) {
        const s64 p = (ir0 * lo16(D[IR1 + k])) >> sf_shift(code);
        // The old MAC is added after the product is shifted, so it must already be in the shifted
        // scale.
        m[k] = add ? S(D[MAC1 + k]) + p : p;
        D[MAC1 + k] = static_cast<u32>(m[k]);
        set_ir(k + 1, m[k], false);
    }
    push_colour(m);
}

void cc(u32) {
    s64 wide[3];
    for (int k = 0; k < 3; ++k) {
        s64 dot = 0;
        for (int j = 0; j < 3; ++j) dot += element(kLcm, k, j) * lo16(D[IR1 + j]);
        // The eight extra bits from the colour byte are kept for push_colour: 0x1000 * 0x80 =
        // 0x80000, and >> 12 gives 0x80. MAC and IR take the value shifted down by 8.
        wide[k] = (S(C[RBK + k]) + (dot >> 12)) * colour(k);
        const s64 m = wide[k] >> 8;
        D[MAC1 + k] = static_cast<u32>(m);
        set_ir(k + 1, m, true);
    }
    push_colour(wide, true);
}

void cdp(u32) {
    const double ir0 = lo16(D[IR0]);
    s64 m[3];
    for (int k = 0; k < 3; ++k) {
        double dot = 0;
        for (int j = 0; j < 3; ++j) dot += static_cast<double>(element(kLcm, k, j)) * lo16(D[IR1 + j]);
        const double col = colour(k) * (dot + S(C[RBK + k]));
        const double diff = std::clamp(S(C[RFC + k]) - col, -32768.0, 32767.0);
        if (S(C[RFC + k]) - col < -32768.0 || S(C[RFC + k]) - col > 32767.0) flag(kIrFlag[k + 1]);
        const double mac = col + diff * ir0;
        // Converting a double beyond the s64 range is undefined in C++, so such a value is
        // replaced by 0.
        m[k] = std::isfinite(mac) && std::fabs(mac) < 9.0e18 ? static_cast<s64>(mac) : 0;
        D[MAC1 + k] = static_cast<u32>(m[k]);
        set_ir(k + 1, m[k], true);
    }
    push_colour(m);
}

void dcpl(u32) {
    const s64 ir0 = lo16(D[IR0]);
    s64 t[3];
    for (int k = 0; k < 3; ++k) {
        const s64 ck = colour(k), ir = lo16(D[IR1 + k]);
        const s64 e = limit(S(C[RFC + k]) - ((ck * ir) >> 12), -0x8000, 0x7FFF, kIrFlag[k + 1]);
        t[k] = ck * ir + ir0 * e;
        D[MAC1 + k] = static_cast<u32>(t[k] >> 8);
        // Clamping before the shift gives the usual IR range, since 0x7FFFFF >> 8 is 0x7FFF and
        // -0x800000 >> 8 is -0x8000.
        D[IR1 + k] = static_cast<u32>(limit(t[k], -0x800000, 0x7FFFFF, kIrFlag[k + 1]) >> 8);
    }
    push_colour(t, true);
}
} // namespace

u32 GteReadData(u32 rd) {
    if (rd == ORGB) {
        // Takes bits 7 to 11 of each IR, the reverse of the IRGB write: 31 is stored as 0xF80 and
        // reads back as 31.
        auto five = [](u32 r) { return (static_cast<u32>(lo16(D[r])) >> 7) & 0x1F; };
        D[ORGB] = five(IR1) | (five(IR2) << 5) | (five(IR3) << 10);
    }
    return D[rd];
}

void GteWriteData(u32 rd, u32 value) {
    switch (rd) {
    case IR0: case IR1: case IR2: case IR3: D[rd] = static_cast<u32>(lo16(value)); return;
    case SZ0: case SZ1: case SZ2: case SZ3: D[rd] = value & 0xFFFF; return;
    case SXYP:
        // A write to SXYP pushes the point queue, while writes to SXY0-SXY2 replace one entry
        // only.
        D[SXY0] = D[SXY1];
        D[SXY1] = D[SXY2];
        D[SXY2] = D[SXYP] = value;
        return;
    case IRGB:
        D[IRGB] = value;
        D[IR1] = (value & 0x1F) << 7;
        D[IR2] = ((value >> 5) & 0x1F) << 7;
        D[IR3] = ((value >> 10) & 0x1F) << 7;
        return;
    case LZCS:
        D[LZCS] = value;
        // The count is worked out on the write, so reading LZCR is a plain register read.
        D[LZCR] = static_cast<u32>(leading_sign_bits(value));
        return;
    default: D[rd] = value; return;
    }
}

bool GteCommand(u32 code) {
    u32 mask = kGteFlagErrorMask;
    const u32 fn = code & 0x3F;
    // Command 42 clears FLAG itself, before its last pass. For a code that is no command, FLAG is
    // cleared as well before false is returned.
    if (fn != 42) C[FLAG] = 0;
    switch (fn) {
    case 1: rtps(code); break;
    case 48: rtpt(code); break;
    // Returns without finish() because nclip sets no FLAG bits.
    case 6: nclip(code); return true;
    case 12: op(code); break;
    case 18: mvmva(code); mask = kGteFlagErrorMaskMvmva; break;
    case 40: sqr(code); break;
    case 45: avsz(ZSF3, 1); return true;
    case 46: avsz(ZSF4, 0); return true;
    case 30: ncs_one(0); break;
    case 32: for (int v = 0; v < 3; ++v) ncs_one(v); break;
    case 27: nccs_one(0); break;
    case 63: for (int v = 0; v < 3; ++v) nccs_one(v); mask = kGteFlagErrorMaskNcdt; break;
    case 19: ncds_one(0); break;
    case 22: for (int v = 0; v < 3; ++v) ncds_one(v); mask = kGteFlagErrorMaskNcdt; break;
    case 28: cc(code); break;
    case 20: cdp(code); break;
    case 16: dpcs_one(D[RGB]); break;
    case 42: {
        // Each pass starts on the colour at RGB0 and pushes its result; only the third keeps its flags.
        const s64 ir[3] = {lo16(D[IR1]), lo16(D[IR2]), lo16(D[IR3])};
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 2) C[FLAG] = 0;
            // Each push moves the queue down, so RGB0 holds the next original colour on every
            // pass, and after three passes all three entries are results.
            dpcs_one((D[RGB0] & 0x00FFFFFF) | (D[RGB] & 0xFF000000));
            if (pass < 2)
                for (int k = 0; k < 3; ++k) D[IR1 + k] = static_cast<u32>(ir[k]);
        }
        break;
    }
    case 17: intpl(code); break;
    case 41: dcpl(code); break;
    case 61: gpf(code, false); break;
    case 62: gpf(code, true); break;
    default: return false;
    }
    finish(mask);
    return true;
}
