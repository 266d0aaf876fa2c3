// The span routine written out in ordinary code: each quad of four pixels passes the depth test, the
// texture, colour and test stages, blending and the writes that the key selects. It is the reference of
// what a span does to each pixel.
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"
#include "GS/Renderers/SW/Scanline/GSScanlineMath.h"
#include "GS/Renderers/SW/Scanline/GSScanlineMemory.h"

#include <algorithm>
#include <bit>
#include <cmath>

using namespace gs_scanline;

namespace {

// Lanes excluded from a quad (all ones = not drawn): by skip k, then by 7 + min(remaining, 0).
constexpr u32 kMaskTable[8][4] = {
    {0, 0, 0, 0},          {~0u, 0, 0, 0}, {~0u, ~0u, 0, 0}, {~0u, ~0u, ~0u, 0},
    {0, ~0u, ~0u, ~0u},    {0, 0, ~0u, ~0u}, {0, 0, 0, ~0u}, {0, 0, 0, 0},
};

// One pixel's colour as the 16-bit lanes carry it: red, green, blue, alpha.
struct Colour {
    // Texel channels run from 0 to 255, while interpolated colours carry seven more fraction bits
    // until the texture function shifts them out.
    s16 r = 0, g = 0, b = 0, a = 0;
};

s16 lo16(u32 v) { return static_cast<s16>(v & 0xFFFF); }
s16 hi16(u32 v) { return static_cast<s16>(v >> 16); }
// High 16 bits of a signed 16 x 16 product.
s16 mulhi(s32 a, s32 b) { return static_cast<s16>((static_cast<s16>(a) * static_cast<s32>(static_cast<s16>(b))) >> 16); }
s16 clamp255(s32 v) { return static_cast<s16>(std::clamp(v, 0, 255)); }

Colour unpack_texel(u32 t) {
    return {static_cast<s16>(t & 0xFF), static_cast<s16>((t >> 8) & 0xFF), static_cast<s16>((t >> 16) & 0xFF),
            static_cast<s16>(t >> 24)};
}

// Splits the float into its exponent and a mantissa from 1 up to 2, and approximates the
// mantissa's logarithm with a polynomial. Powers of two come out exact: 8.0 has mantissa 1 and
// exponent 3, giving 3. The sign bit is ignored, and zero gives -127.
float log2_approx(float q) {
    const u32 bits = std::bit_cast<u32>(q);
    const float m = std::bit_cast<float>((bits & 0x007FFFFF) | 0x3F800000);
    const float e = static_cast<float>(static_cast<s32>((bits >> 23) & 0xFF) - 127);
    const float c0 = std::bit_cast<float>(0x3E515A4Bu), c1 = std::bit_cast<float>(0xBF8649E9u),
                c2 = std::bit_cast<float>(0x401221A2u);
    return (m - 1.0f) * ((m * c0 + c1) * m + c2) + e;
}

// One lane of the texture stage: where and how to fetch.
struct TexLane {
    s32 u = 0, v = 0;           // 16.16 coordinates
    int level = 0;              // mip level
    u16 frac = 0;               // fraction toward the next level
    u16 umin = 0, vmin = 0, umax = 0, vmax = 0; // wrap bounds of the level
};

// Lives for one span: Draw loads the lane state from the scan and the skip offsets, then for each
// quad tests depth, lets Pixels do the rest and calls Step to move on. It keeps references to both
// parameter blocks, so they must outlive it.
class SpanDrawer {
public:
    // The key comes separately from the parameters because PortableEdge passes a changed one;
    // stages must read this member and not g.selector.
    SpanDrawer(const GSScanlineDrawParams& g, GSScanlineLocalData& local, GSScanlineKey key)
        : g(g), local(local), key(key) {}

    void Draw(int pixels, int left, int top, const GSVertexSW& scan);

private:
    // One texel coordinate (saturated to 16 bits) wrapped by the repeat or the clamp kind of its axis.
    u16 wrap(s32 c, int axis, u16 lo, u16 hi) const {
        // For the repeat kind, lo is an AND mask and hi an OR value: with 0xFF and 0, 300 becomes
        // 44 and -1 becomes 255. For the clamp kind they are the signed lowest and highest texel,
        // and hi wins if the two cross.
        const s16 x = static_cast<s16>(std::clamp(c, -32768, 32767));
        const bool repeat = static_cast<s32>(g.wrap_select[axis == 0 ? 0 : 2]) < 0;
        if (repeat) return static_cast<u16>((static_cast<u16>(x) & lo) | hi);
        return static_cast<u16>(std::min<s32>(std::max<s32>(x, static_cast<s16>(lo)), static_cast<s16>(hi)));
    }
    u32 fetch(int level, u32 u, u32 v) const {
        // Levels past 6 read from the last base pointer, which keeps the index inside the table
        // even for the second level of a blend.
        const u8* base = g.level_base[std::min(level, 6)];
        // Rows are 1 << (tw + 3) texels apart: with tw 5 that is 256, so u 3, v 2 is texel 515.
        // With tlu a texel is one byte that indexes the palette, otherwise it is a 32-bit colour.
        const u32 index = u + (v << (key.tw + 3));
        if (key.tlu) return g.clut[base[index]];
        u32 t;
        std::memcpy(&t, base + 4 * static_cast<size_t>(index), 4);
        return t;
    }
    // The (filtered) texel of one lane at one level.
    Colour sample(const TexLane& l, int level, bool half_texel) const;
    Colour Texture(int lane) const;
    // The stages after the depth test, up to the writes.
    void Pixels(int top, const s32 row[2], const s32 col[2], u32 test[4], const u32 z[4], const u32 zs[4]);
    void Step(bool sprite, bool depth, bool fog_on, bool textured, bool colour_needed);

    const GSScanlineDrawParams& g;
    GSScanlineLocalData& local;
    const GSScanlineKey key;
    // Interpolated state of the current quad.
    double zd[4] = {};
    // Stands in for zd when the key says that depth is equal along the span; Step then leaves
    // depth alone.
    u32 zconst = 0;
    u16 fog[4] = {};
    s32 u[4] = {}, v[4] = {};
    float s[4] = {}, t[4] = {}, q[4] = {};
    Colour colour[4];
    // Read just by the aa1 stage of an edge key, as that span's coverage.
    u32 m_coverage_word = 0;
};

Colour SpanDrawer::sample(const TexLane& l, int level, bool half_texel) const {
    s32 uu = l.u, vv = l.v;
    // Moves the sample point back half a texel so that a texel centre gets weight zero: 2.5
    // becomes 2.0 and yields texel 2 unmixed. Texture passes false for fst draws without mip
    // levels, whose coordinates are used as they come.
    if (key.ltf && half_texel) {
        uu -= 0x8000;
        vv -= 0x8000;
    }
    // The weights keep the top four fraction bits, 0 to 15, so the second texel contributes at
    // most 15/16. The arithmetic shift on the next line rounds negative coordinates down, which
    // matches these non-negative fractions.
    const s32 fu = (uu & 0xFFFF) >> 12, fv = (vv & 0xFFFF) >> 12;
    const s32 iu = uu >> 16, iv = vv >> 16;
    auto wrapped = [&](s32 c, int axis) {
        return axis == 0 ? wrap(c, 0, l.umin, l.umax) : wrap(c, 1, l.vmin, l.vmax);
    };
    const u16 u0 = wrapped(iu, 0), v0 = wrapped(iv, 1);
    const Colour a = unpack_texel(fetch(level, u0, v0));
    if (!key.ltf) return a;
    // The neighbour is found before wrapping, so that at a repeat edge it comes from the other
    // side. At 32767 the step wraps to -32768, which the clamp kind then raises to its low bound.
    const u16 u1 = wrapped(static_cast<s16>(static_cast<s16>(std::clamp(iu, -32768, 32767)) + 1), 0);
    const u16 v1 = wrapped(static_cast<s16>(static_cast<s16>(std::clamp(iv, -32768, 32767)) + 1), 1);
    const Colour b = unpack_texel(fetch(level, u1, v0));
    const Colour c = unpack_texel(fetch(level, u0, v1));
    const Colour d = unpack_texel(fetch(level, u1, v1));
    // With x 100, y 200 and weight 8 this gives 100 + (800 >> 4) = 150.
    auto lerp = [](s32 x, s32 y, s32 f) { return static_cast<s16>(x + (((y - x) * f) >> 4)); };
    auto mix = [&](s16 Colour::*ch) {
        const s16 top = lerp(a.*ch, b.*ch, fu), bottom = lerp(c.*ch, d.*ch, fu);
        return lerp(top, bottom, fv);
    };
    return {mix(&Colour::r), mix(&Colour::g), mix(&Colour::b), mix(&Colour::a)};
}

// Without mip levels one sample of level 0 is enough. Otherwise the level comes from the draw
// (lcm) or from the lane's q, the coordinates are shifted down to it, and mmin 2 blends in the
// level below it in size.
Colour SpanDrawer::Texture(int lane) const {
    TexLane l;
    const int i = lane;
    // The wrap bounds of the level-0 draw, and of a level shifted from the base bounds.
    auto base_bounds = [&](TexLane& x, int level) {
        auto sh = [level](u16 b) -> u16 { return level >= 16 ? 0 : static_cast<u16>(b >> level); };
        x.umin = sh(g.wrap_quad[0]);
        x.vmin = sh(g.wrap_quad[1]);
        x.umax = sh(g.wrap_quad[2]);
        x.vmax = sh(g.wrap_quad[3]);
    };
    if (!key.mmin) {
        if (key.fst) {
            l.u = u[i];
            l.v = v[i];
        } else {
            // The division is done per lane for perspective, and its result is already a 16.16
            // coordinate.
            l.u = cvtt(s[i] / q[i]);
            l.v = cvtt(t[i] / q[i]);
        }
        l.umin = g.wrap_min[i];
        l.vmin = g.wrap_min[4 + i];
        l.umax = g.wrap_max[i];
        l.vmax = g.wrap_max[4 + i];
        return sample(l, 0, !key.fst);
    }

    s32 uu = key.fst ? u[i] : cvtt(s[i] / q[i]);
    s32 vv = key.fst ? v[i] : cvtt(t[i] / q[i]);
    // The bounds of a constant level are in the local data, so BindLocalData has to have run for
    // this draw. Fractions sit in every second 16-bit entry, hence the index 2 * i.
    if (key.lcm) {
        l.level = g.fixed_level[i];
        l.frac = g.fixed_level_frac[2 * i];
        l.umin = local.level_wrap_min[i];
        l.vmin = local.level_wrap_min[4 + i];
        l.umax = local.level_wrap_max[i];
        l.vmax = local.level_wrap_max[4 + i];
    } else {
        // The level is computed in 1/65536 steps, so after conversion the high half is the whole
        // level and the low half the fraction.
        float lod = log2_approx(q[i]) * g.lod_scale[i] + g.lod_bias[i];
        // The maximum first: with MXL 0 it is below level 0 (trilinear gives -1), and no level lies there.
        lod = std::max(std::min(lod, g.lod_max[i]), 0.0f);
        const s32 lodi = cvtr(lod);
        // Adding one half rounds to the nearest level: 0x18000, level 1.5, picks level 2. The
        // other branch splits the same value into level 1 and fraction 0x8000 for the blend.
        if (key.mmin == 1) {
            l.level = (lodi + 0x8000) >> 16;
        } else {
            l.level = lodi >> 16;
            l.frac = static_cast<u16>(lodi & 0xFFFF);
        }
        base_bounds(l, l.level);
    }
    // Each level halves the texture, so coordinates are shifted right once per level; the clamp
    // keeps the shift count valid for a 32-bit value.
    const int shift = std::clamp(l.level, 0, 31);
    l.u = uu >> shift;
    l.v = vv >> shift;
    const Colour c0 = sample(l, l.level, true);
    if (key.mmin != 2) return c0;
    TexLane n = l;
    n.u = uu >> std::min(shift + 1, 31);
    n.v = vv >> std::min(shift + 1, 31);
    base_bounds(n, l.level + 1);
    // A constant level already has its own bounds, so the next level's are those halved, replacing
    // the ones just derived from the base bounds.
    if (key.lcm) {
        n.umin = static_cast<u16>(l.umin >> 1);
        n.vmin = static_cast<u16>(l.vmin >> 1);
        n.umax = static_cast<u16>(l.umax >> 1);
        n.vmax = static_cast<u16>(l.vmax >> 1);
    }
    const Colour c1 = sample(n, l.level + 1, true);
    // The fraction drops to 15 bits so that it stays positive as a signed 16-bit factor; doubling
    // the difference makes up for it. From 100 to 200 with fraction 0x8000 this adds (200 *
    // 0x4000) >> 16 = 50, giving 150.
    const s32 f = l.frac >> 1;
    auto mix = [&](s16 x, s16 y) { return static_cast<s16>(x + mulhi((y - x) * 2, f)); };
    return {mix(c0.r, c1.r), mix(c0.g, c1.g), mix(c0.b, c1.b), mix(c0.a, c1.a)};
}

// Takes a quad that still has a lane alive after the depth test. The order matters: alpha is
// needed by the alpha test, both tests must finish before the masks are final, and depth is
// written before blending. Rejections are added to test, which Draw rebuilds for the next quad.
void SpanDrawer::Pixels(int top, const s32 row[2], const s32 col[2], u32 test[4], const u32 z[4], const u32 zs[4]) {
    u8* vm = g.local_memory;
    const bool frame = key.fwrite || key.ftest;
    Colour cs[4];
    u32 fm[4], zm[4];
    for (int i = 0; i < 4; ++i) {
        // A set mask bit protects the stored bit, and all ones means no write. These are per-quad
        // copies because the tests below add to them lane by lane.
        fm[i] = key.fwrite ? g.fm[i] : ~0u;
        zm[i] = key.zw ? g.zm[i] : ~0u;
    }
    // The colour stages also run for ftest without a frame write, because the alpha test can still
    // hold back depth.
    if (frame) {
        Colour tex[4];
        if (key.tfx != 4)
            for (int i = 0; i < 4; ++i) tex[i] = Texture(i);
        // Green/alpha of the texture function.
        for (int i = 0; i < 4; ++i) {
            const Colour& T = tex[i];
            const Colour& C = colour[i];
            // Shifts out the seven fraction bits of the interpolated alpha.
            const s16 ca = static_cast<s16>(static_cast<u16>(C.a) >> 7);
            Colour& o = cs[i];
            switch (key.tfx) {
                case 0:
                    // The result is T * C / 128 with C as a whole value, so 128 leaves the texel
                    // unchanged: T 200 with C 128 << 7 gives (800 * 16384) >> 16 = 200. A C of 255
                    // would give 398 and is clamped.
                    o.g = clamp255(mulhi(T.g << 2, C.g));
                    o.a = key.tcc ? clamp255(mulhi(T.a << 2, C.a)) : ca;
                    break;
                case 1:
                    o.g = T.g;
                    o.a = key.tcc ? T.a : ca;
                    break;
                case 2:
                    // Green is just the raw texel here for functions 2 and 3; the red and blue
                    // loop multiplies it and adds the alpha later.
                    o.g = T.g;
                    o.a = key.tcc ? static_cast<s16>(std::min(ca + T.a, 255)) : ca;
                    break;
                case 3:
                    o.g = T.g;
                    o.a = key.tcc ? T.a : ca;
                    break;
                default:
                    // Flat colours are taken unshifted here, so the set-up must deliver them
                    // without fraction bits when there is no texture.
                    o.g = key.iip ? static_cast<s16>(static_cast<u16>(C.g) >> 7) : C.g;
                    o.a = key.iip ? ca : C.a;
                    break;
            }
            if (key.aa1) {
                // An edge pixel's coverage is the low half of the word cut to seven bits: 0x8000
                // gives 64, and the most is 127. Pixels inside the primitive count as 128, full
                // coverage. With abe on, it replaces just an alpha of exactly 128.
                const s16 coverage = key.edge ? static_cast<s16>((m_coverage_word & 0xFFFF) >> 9) : 128;
                if (!key.abe || o.a == 128) o.a = coverage;
            }
        }
        // Alpha test, where its result can matter.
        const bool run_test = key.afail == 1 ? key.zw != 0
                              : key.afail == 2 ? key.fwrite != 0
                              : key.afail == 3 ? (key.fpsm != 1 || key.zw)
                                               : true;
        // Function 1 passes every pixel, so it has nothing to do here. run_test also skips cases
        // where a failure would protect something that the key does not write anyway.
        if (run_test && key.atst != 1) {
            bool any = false;
            for (int i = 0; i < 4; ++i) {
                const s32 a = cs[i].a, ref = static_cast<s32>(g.alpha_ref[i]);
                bool fail;
                // Functions 2 and 3 share one comparison, as do 5 and 6, so any difference between
                // strict and non-strict must already be in alpha_ref.
                switch (key.atst) {
                    case 0: fail = true; break;
                    case 2:
                    case 3: fail = a > ref; break;
                    case 4: fail = a != ref; break;
                    case 5:
                    case 6: fail = a < ref; break;
                    case 7: fail = a == ref; break;
                    default: fail = false; break;
                }
                const u32 f = fail ? ~0u : 0u;
                // A failed pixel is dropped (0), keeps its stored depth (1), keeps its stored
                // colour (2), or keeps both depth and stored alpha (3). Just the first kind
                // touches test, so the others cannot end the quad early.
                switch (key.afail) {
                    case 0: test[i] |= f; break;
                    case 1: zm[i] |= f; break;
                    case 2: fm[i] |= f; break;
                    default:
                        zm[i] |= f;
                        fm[i] |= f & 0xFF000000u;
                        break;
                }
                any |= test[i] != ~0u;
            }
            if (!any) return;
        }
        // Red/blue of the texture function, and fog.
        if (key.fwrite) {
            // Done after the alpha test so that a fully rejected quad skips this work.
            for (int i = 0; i < 4; ++i) {
                const Colour& T = tex[i];
                const Colour& C = colour[i];
                const s32 ca = static_cast<u16>(C.a) >> 7;
                Colour& o = cs[i];
                switch (key.tfx) {
                    case 0:
                        o.r = clamp255(mulhi(T.r << 2, C.r));
                        o.b = clamp255(mulhi(T.b << 2, C.b));
                        break;
                    case 2:
                    case 3:
                        o.r = clamp255(mulhi(T.r << 2, C.r) + ca);
                        o.b = clamp255(mulhi(T.b << 2, C.b) + ca);
                        // Overwrites the raw green of the first loop, so red, green and blue all
                        // get the same multiply, add and clamp.
                        o.g = clamp255(mulhi(T.g << 2, C.g) + ca);
                        break;
                    case 1:
                        o.r = T.r;
                        o.b = T.b;
                        break;
                    default:
                        o.r = key.iip ? static_cast<s16>(static_cast<u16>(C.r) >> 7) : C.r;
                        o.b = key.iip ? static_cast<s16>(static_cast<u16>(C.b) >> 7) : C.b;
                        break;
                }
                if (key.fge) {
                    // Fog is a 15-bit weight of the pixel's own colour: 0 gives pure fog colour,
                    // and 0x4000 turns 200 against fog 100 into 150. Sprites take one constant
                    // value, since Draw loads no per-lane fog for them. Alpha is not fogged.
                    const s32 f = key.prim == 3 ? lo16(local.sprite_f[0]) : static_cast<s16>(fog[i]);
                    const s16 fr = lo16(g.fog_rb[0]), fb = hi16(g.fog_rb[0]), fg = lo16(g.fog_ga[0]);
                    o.r = static_cast<s16>(fr + mulhi((o.r - fr) * 2, f));
                    o.g = static_cast<s16>(fg + mulhi((o.g - fg) * 2, f));
                    o.b = static_cast<s16>(fb + mulhi((o.b - fb) * 2, f));
                }
            }
        }
    }

    // Frame read and the destination alpha test.
    const u32 fa = static_cast<u32>(col[0] + row[0]) & kUnitMask;
    u32 fd[4] = {};
    // The destination alpha test, blending and partial masks below use fd, so a key that needs the
    // stored pixel must have rfb set; otherwise fd stays zero.
    if (key.rfb)
        for (int i = 0; i < 4; ++i) fd[i] = read_pixel(vm, fa + kQuadOffset[i], key.fpsm);
    if (key.date && (key.fpsm == 0 || key.fpsm == 2)) {
        const u32 bit = key.fpsm == 2 ? 0x8000u : 0x80000000u;
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            const bool set = (fd[i] & bit) != 0;
            // The test looks at the top alpha bit alone. With datm set, pixels whose bit is clear
            // are rejected; with datm clear, those whose bit is set.
            if (key.datm ? !set : set) test[i] = ~0u;
            any |= test[i] != ~0u;
        }
        if (!any) return;
    }

    // Which pixels are written.
    bool fwrite_px[4], zwrite_px[4];
    for (int i = 0; i < 4; ++i) {
        if (key.notest) {
            fwrite_px[i] = zwrite_px[i] = true;
            continue;
        }
        // Rejected lanes become fully masked, so one comparison with all ones covers both a test
        // failure and a full write mask.
        if (key.fwrite) fm[i] |= test[i];
        if (key.zw) zm[i] |= test[i];
        fwrite_px[i] = fm[i] != ~0u;
        zwrite_px[i] = zm[i] != ~0u;
    }
    if (!key.fwrite && !key.zw) return;

    if (key.zw) {
        const u32 za = static_cast<u32>(col[1] + row[1]) & kUnitMask;
        for (int i = 0; i < 4; ++i) {
            // After a depth test, lanes 0-1 and 2-3 are stored as pairs: one live lane makes both
            // be written, and the protected one gets its stored value back from zs.
            const bool pair = zwrite_px[i & ~1] || zwrite_px[i | 1];
            const u32 a = za + kQuadOffset[i];
            if (key.ztest && key.zpsm != 2) {
                if (!pair) continue;
                u32 v = 0;
                for (int byte = 0; byte < 4; ++byte) {
                    // The top bit of each mask byte decides for the whole byte: 0xFF000000 keeps
                    // the stored top byte and takes the lower three from the new depth.
                    const u32 m = 0xFFu << (8 * byte);
                    v |= (zm[i] & (0x80u << (8 * byte))) ? (zs[i] & m) : (z[i] & m);
                }
                write32(vm, a, v);
            } else if (!zwrite_px[i]) {
                continue;
            } else if (key.zpsm == 2) {
                write16(vm, a, z[i]);
            } else if (key.zpsm == 1) {
                // A 24-bit depth shares its word with eight other bits, which are read back and
                // kept.
                write32(vm, a, (read32(vm, a) & 0xFF000000u) | (z[i] & 0xFFFFFFu));
            } else {
                write32(vm, a, z[i]);
            }
        }
    }
    if (!key.fwrite) return;

    // Blending.
    if (key.abe || key.aa1) {
        // The stored colour is unpacked just when the formula uses it. If the first two inputs are
        // the same their difference is zero, and the third and fourth selectors matter no more
        // than through abd.
        const bool need_cd = key.abd == 1 || (key.aba != key.abb && (key.aba == 1 || key.abb == 1 || key.abc == 1 || key.abd == 1));
        for (int i = 0; i < 4; ++i) {
            Colour cd;
            if (need_cd) {
                const u32 v = fd[i];
                if (key.fpsm == 2)
                    cd = {static_cast<s16>((v & 0x1F) << 3), static_cast<s16>(((v >> 5) & 0x1F) << 3),
                          static_cast<s16>(((v >> 10) & 0x1F) << 3), static_cast<s16>(v & 0x8000 ? 0x80 : 0)};
                else
                    cd = unpack_texel(v);
            }
            const Colour zero{};
            const Colour& src = cs[i];
            // Selector 0 is the source, 1 the stored pixel, and other values stand for zero.
            auto input = [&](u32 sel) -> const Colour& { return sel == 0 ? src : (sel == 1 ? cd : zero); };
            const Colour& A = input(key.aba);
            const Colour& B = input(key.abb);
            const Colour& D = input(key.abd);
            Colour out;
            if (key.aba == key.abb) {
                out = D;
            } else {
                // A 24-bit frame has no stored alpha, so it counts as 128, a factor of exactly
                // one, and the difference is added unscaled.
                const bool unit_ad = key.abc == 1 && key.fpsm == 1;
                // Factors are scaled by 128 to fit mulhi: a difference of 100 with alpha 64 gives
                // (400 * 8192) >> 16 = 50. alpha_fix must arrive with this scale already applied.
                const s32 c128 = key.abc == 0 ? src.a << 7 : (key.abc == 1 ? cd.a << 7 : g.alpha_fix[0]);
                auto blend = [&](s16 Colour::*ch) {
                    const s32 diff = A.*ch - B.*ch;
                    return static_cast<s16>((unit_ad ? diff : mulhi(diff << 2, c128)) + D.*ch);
                };
                out = {blend(&Colour::r), blend(&Colour::g), blend(&Colour::b), blend(&Colour::a)};
            }
            // With pabe, a pixel whose source alpha is below 128 keeps its unblended colour. This
            // has to precede the alpha choice below, which reads the same source.
            if (key.pabe && !(src.a & 0x80)) out = src;
            out.a = key.fpsm == 1 ? out.a : src.a;
            cs[i] = out;
        }
    }

    for (int i = 0; i < 4; ++i) {
        Colour& c = cs[i];
        if (key.dthe && key.fpsm == 2) {
            // The dither row repeats every four lines and has one entry per lane. It is added
            // before the range is limited, so sums outside 0 to 255 are still handled below.
            const GSDitherRow& d = g.dither_table[top & 3];
            c.r = static_cast<s16>(c.r + d.rb[2 * i]);
            c.b = static_cast<s16>(c.b + d.rb[2 * i + 1]);
            c.g = static_cast<s16>(c.g + lo16(d.ga[i]));
            c.a = static_cast<s16>(c.a + hi16(d.ga[i]));
        }
        // Without cclamp a channel wraps modulo 256, so 260 becomes 4 and -1 becomes 255. With it,
        // clamp255 below gives 255 and 0 instead.
        if (!key.cclamp) {
            c.r &= 0xFF;
            c.g &= 0xFF;
            c.b &= 0xFF;
            c.a &= 0xFF;
        }
        u32 out = static_cast<u32>(clamp255(c.r)) | static_cast<u32>(clamp255(c.g)) << 8 |
                  static_cast<u32>(clamp255(c.b)) << 16 | static_cast<u32>(clamp255(c.a)) << 24;
        // Set while alpha is still in the top byte, before the 16-bit conversion.
        if (key.fba && key.fpsm != 1) out |= 0x80000000u;
        if (key.fpsm == 2) out = to_rgb5a1(out);
        // Merging must follow the conversion, because fd and fm are in the frame's own pixel
        // format.
        if (key.rfb) out = (fd[i] & fm[i]) | (out & ~fm[i]);
        if (!fwrite_px[i]) continue;
        const u32 a = fa + kQuadOffset[i];
        // A 24-bit frame without rfb rereads the word to keep its top byte; with rfb that is left
        // to the mask merged above.
        if (key.fpsm == 2)
            write16(vm, a, out);
        else if (key.fpsm == 1 && !key.rfb)
            write32(vm, a, (read32(vm, a) & 0xFF000000u) | (out & 0xFFFFFFu));
        else
            write32(vm, a, out);
    }
}

// Moves the lane state one quad to the right. The conditions must mirror those in Draw, so that
// what was loaded is also stepped. Sprites have constant depth and fog, and without mip levels a
// constant v in fst draws.
void SpanDrawer::Step(bool sprite, bool depth, bool fog_on, bool textured, bool colour_needed) {
    if (!sprite) {
        if (depth && !key.zequal)
            for (double& z : zd) z += local.group_step.z[0];
        if (fog_on)
            for (u16& f : fog) f = static_cast<u16>(f + lo16(local.group_step.f[0]));
    }
    if (textured) {
        if (key.fst) {
            for (s32& x : u) x += local.group_step.stq.i[0];
            if (!(sprite && key.mmin == 0))
                for (s32& x : v) x += local.group_step.stq.i[1];
        } else {
            for (int i = 0; i < 4; ++i) {
                s[i] += local.group_step.stq.f[0];
                t[i] += local.group_step.stq.f[1];
                q[i] += local.group_step.stq.f[2];
            }
        }
    }
    if (key.iip && colour_needed) {
        const u32 rb = local.group_step.c[0], ga = local.group_step.c[1];
        for (Colour& c : colour) {
            // A step past the primitive's edge can turn a channel negative. It is held at zero
            // because later shifts read it as unsigned: -128 would become 511 instead of a dark
            // value.
            c.r = static_cast<s16>(std::max<s32>(static_cast<s16>(c.r + lo16(rb)), 0));
            c.b = static_cast<s16>(std::max<s32>(static_cast<s16>(c.b + hi16(rb)), 0));
            c.g = static_cast<s16>(std::max<s32>(static_cast<s16>(c.g + lo16(ga)), 0));
            c.a = static_cast<s16>(std::max<s32>(static_cast<s16>(c.a + hi16(ga)), 0));
        }
    }
}

// Aligns the span to quads, loads the state of the first one and loops. From here on, pixels
// counts what remains after the current quad, and a negative value says how many of its last lanes
// lie outside.
void SpanDrawer::Draw(int pixels, int left, int top, const GSVertexSW& scan) {
    const bool sprite = key.prim == 3;
    const bool frame = key.fwrite || key.ftest;
    const bool textured = frame && key.tfx != 4;
    const bool depth = key.zw || key.ztest;
    const bool fog_on = key.fge && key.fwrite;
    // Function 1 with tcc takes all channels from the texture, so the interpolated colour need not
    // be loaded or stepped.
    const bool colour_needed = frame && !(key.tfx == 1 && key.tcc);
    const u8* vm = g.local_memory;

    u32 test[4] = {};
    int k = 0;
    // Such spans get no lane masks, so they must start on a multiple of four and cover whole
    // quads.
    if (key.notest) {
        pixels -= 4;
    } else {
        k = left & 3;
        pixels = pixels + k - 4;
        // For left 5 and 6 pixels, k is 1 and pixels becomes 3: lane 0 is masked and 5 to 7 are
        // drawn. The next quad has pixels -1, which masks lane 3 and draws 8 to 10. A span inside
        // one quad gets both masks at once.
        for (int i = 0; i < 4; ++i) test[i] = kMaskTable[k][i] | kMaskTable[7 + std::min(pixels, 0)][i];
        left -= k;
    }
    // The scan holds values at the original left, while the quad starts k pixels earlier; the
    // offsets for k bring each lane to its own position.
    const auto& skip = local.skip_offsets[k];

    if (!sprite) {
        if (fog_on) {
            const s32 f = cvtt(scan.t[3]);
            for (int i = 0; i < 4; ++i) fog[i] = static_cast<u16>(f + lo16(skip.f[i]));
        }
        if (depth) {
            // An equal depth is converted once, through 64 bits so that values above the signed
            // 32-bit range survive; the clamp keeps that conversion in range.
            if (key.zequal)
                zconst = static_cast<u32>(static_cast<u64>(std::llrint(std::trunc(std::clamp(scan.z, -9.2e18, 9.2e18)))));
            else
                for (int i = 0; i < 4; ++i) zd[i] = static_cast<double>(skip.z[i]) + scan.z;
        }
    }
    m_coverage_word = scan.coverage();
    if (textured) {
        if (key.fst) {
            const s32 u0 = cvtt(scan.t[0]), v0 = cvtt(scan.t[1]);
            const bool v_constant = sprite && key.mmin == 0;
            for (int i = 0; i < 4; ++i) {
                u[i] = u0 + skip.s.i[i];
                v[i] = v_constant ? v0 : v0 + skip.t.i[i];
            }
        } else {
            for (int i = 0; i < 4; ++i) {
                s[i] = scan.t[0] + skip.s.f[i];
                t[i] = scan.t[1] + skip.t.f[i];
                q[i] = scan.t[2] + skip.q[i];
            }
        }
    }
    if (colour_needed) {
        if (key.iip) {
            const s32 r = cvtt(scan.c[0]), gg = cvtt(scan.c[1]), b = cvtt(scan.c[2]), a = cvtt(scan.c[3]);
            for (int i = 0; i < 4; ++i)
                colour[i] = {static_cast<s16>(r + lo16(skip.rb[i])), static_cast<s16>(gg + lo16(skip.ga[i])),
                             static_cast<s16>(b + hi16(skip.rb[i])), static_cast<s16>(a + hi16(skip.ga[i]))};
        } else {
            for (int i = 0; i < 4; ++i)
                colour[i] = {lo16(local.flat_rb[i]), lo16(local.flat_ga[i]), hi16(local.flat_rb[i]), hi16(local.flat_ga[i])};
        }
    }

    const s32(*row)[2] = &g.row_offsets[top];
    // Offsets are kept per quad, and a pixel's address is row plus column plus the lane's offset,
    // so moving right is one step of this pointer.
    const s32(*col)[2] = &g.column_offsets[left >> 2];
    for (;; ++col) {
        bool drawn = true;
        u32 z[4] = {}, zs[4] = {};
        if (depth) {
            for (int i = 0; i < 4; ++i) {
                // With zoverflow the depth may not fit a signed conversion, so about 2^31 is
                // subtracted first and flipping the top bit adds it back.
                if (sprite)
                    z[i] = local.sprite_z[i];
                else if (key.zequal)
                    z[i] = zconst;
                else if (key.zoverflow)
                    z[i] = static_cast<u32>(cvtr(zd[i] - 2147483648.4999995)) ^ 0x80000000u;
                else
                    z[i] = static_cast<u32>(cvtt(zd[i]));
                // Limits depth to what the format can hold: 0xFFFFFF for zpsm 1 and 0xFFFF for
                // zpsm 2.
                if (key.zclamp) z[i] = std::min(z[i], 0xFFFFFFFFu >> (8 * key.zpsm));
            }
            const u32 za = static_cast<u32>((*col)[1] + (*row)[1]) & kUnitMask;
            if (key.ztest) {
                const u32 zmask = key.zpsm == 0 ? ~0u : (key.zpsm == 1 ? 0xFFFFFFu : 0xFFFFu);
                bool any = false;
                for (int i = 0; i < 4; ++i) {
                    zs[i] = read_pixel(vm, za + kQuadOffset[i], key.zpsm);
                    const u32 stored = zs[i] & zmask;
                    // Equal depth passes for ztst 2 and fails for ztst 3; other values reject
                    // nothing here. The unmasked word stays in zs for the write stage.
                    const bool fail = key.ztst == 2 ? z[i] < stored : (key.ztst == 3 ? z[i] <= stored : false);
                    if (fail) test[i] = ~0u;
                    any |= test[i] != ~0u;
                }
                drawn = any;
            }
        }
        // A fully rejected quad skips the pixel stages but must still be stepped, or later quads
        // would use stale values.
        if (drawn) Pixels(top, *row, *col, test, z, zs);
        // An edge key draws a single group whatever the count. Otherwise the loop ends when
        // nothing lies beyond this quad.
        if (key.edge || pixels < 1) break;
        Step(sprite, depth, fog_on, textured, colour_needed);
        pixels -= 4;
        if (!key.notest)
            for (int i = 0; i < 4; ++i) test[i] = pixels < 0 ? kMaskTable[pixels + 7][i] : 0;
    }
}

} // namespace

void GSDrawScanline::PortableScanline(int pixels, int left, int top, const GSVertexSW& scan, GSScanlineLocalData& local) {
    SpanDrawer(*local.global_data, local, local.global_data->selector).Draw(pixels, left, top, scan);
}

void GSDrawScanline::PortableEdge(int pixels, int left, int top, const GSVertexSW& scan, GSScanlineLocalData& local) {
    SpanDrawer(*local.global_data, local, local.global_data->selector.EdgeKey()).Draw(pixels, left, top, scan);
}

GSDrawScanlineFn GSDrawScanline::PortableScanlineFor(u64 key) {
    return GSScanlineKey::From(key).edge ? &GSDrawScanline::PortableEdge : &GSDrawScanline::PortableScanline;
}
