// Draw path of the CPU back end: points, lines, triangles and sprites through one pixel pipeline.
#include "runtime/gscpu/gs_cpu_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qor_runtime {
namespace {

inline int clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
// Truncates before clamping, so 254.9 becomes 254 and -0.4 becomes 0.
inline int clamp255d(double v) {
    return clamp255(static_cast<int>(std::trunc(v)));
}
inline uint32_t to_u32(double v) {
    // Written as a negated test so that NaN also ends up as 0. The upper limit matters too, since
    // converting an out-of-range double to an integer is undefined.
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}
inline uint32_t bits(uint64_t v, int lo, int n) {
    return static_cast<uint32_t>((v >> lo) & ((1ull << n) - 1));
}

struct Rgba {
    int r, g, b, a;
};
inline Rgba unpack(uint32_t c) {
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF),
            static_cast<int>(c >> 24)};
}

// Vertex colour with the texel, by TFX and TCC.
Rgba texture_function(Rgba c, Rgba t, uint32_t tcc, uint32_t tfx) {
    // 128 stands for 1.0 in these products, hence the shift by 7: vertex red 64 with texel red 200
    // gives 100. With TCC 0 the texel's alpha is ignored and the vertex alpha passes through.
    Rgba o = c;
    switch (tfx) {
    case 0:
        o = {std::min((c.r * t.r) >> 7, 255), std::min((c.g * t.g) >> 7, 255),
             std::min((c.b * t.b) >> 7, 255), tcc ? std::min((c.a * t.a) >> 7, 255) : c.a};
        break;
    case 1:
        o = {t.r, t.g, t.b, tcc ? t.a : c.a};
        break;
    case 2:
    case 3:
        // Highlight modes add the vertex alpha to each colour after the product, so 100 with alpha
        // 32 becomes 132. The two differ only in alpha: mode 2 adds both alphas, mode 3 takes the
        // texel's.
        o = {std::min(((c.r * t.r) >> 7) + c.a, 255), std::min(((c.g * t.g) >> 7) + c.a, 255),
             std::min(((c.b * t.b) >> 7) + c.a, 255),
             tcc ? (tfx == 2 ? std::min(c.a + t.a, 255) : t.a) : c.a};
        break;
    }
    return o;
}

inline int wrap_coord(int c, uint32_t mode, int size, int minc, int maxc) {
    switch (mode) {
    case 0:
        // Relies on size being a power of two. Negative coordinates wrap as well: -1 & 63 is 63.
        return c & (size - 1);
    case 1:
        return c < 0 ? 0 : (c > size - 1 ? size - 1 : c);
    case 2:
        return std::min(std::max(c, minc), maxc);
    default:
        // In region repeat, minc is a bit mask and maxc an offset that is ORed in, not limits.
        // Coordinate 50 with mask 15 and offset 32 gives 2 | 32 = 34.
        return (c & minc) | maxc;
    }
}

} // namespace

// Wraps the coordinates first, then reads the raw texel and expands it to 0xAABBGGRR by format.
// Integer coordinates outside the texture are therefore allowed.
uint32_t GSCpuBackend::fetch_texel(const GSRasterPrimitive& p, int u, int v) {
    const GSTex0& t = p.ctx.tex0;
    const uint64_t cl = p.ctx.clamp;
    u = wrap_coord(u, bits(cl, 0, 2), p.tex_w, static_cast<int>(bits(cl, 4, 10)),
                   static_cast<int>(bits(cl, 14, 10)));
    v = wrap_coord(v, bits(cl, 2, 2), p.tex_h, static_cast<int>(bits(cl, 24, 10)),
                   static_cast<int>(bits(cl, 34, 10)));
    const uint32_t raw =
        read_cached(cache_, mem_, t.psm, t.tbp0, t.tbw, static_cast<uint32_t>(u), static_cast<uint32_t>(v));
    switch (t.psm) {
    case PSMCT32:
    case PSMZ32:
        return raw;
    case PSMCT24:
        return ((p.texa.aem && raw == 0) ? 0u : static_cast<uint32_t>(p.texa.ta0)) << 24 | raw;
    case PSMZ24:
        return raw;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S: {
        // Each 5-bit channel moves to the top of its byte with the low three bits zero, so full
        // intensity is 248.
        uint32_t c = ((raw & 0x1F) << 3) | (((raw >> 5) & 0x1F) << 11) | (((raw >> 10) & 0x1F) << 19);
        uint32_t a;
        if (t.psm == PSMZ16 || t.psm == PSMZ16S)
            a = (raw & 0x8000) ? 0x80 : 0;
        else
            a = (raw & 0x8000) ? p.texa.ta1 : ((p.texa.aem && raw == 0) ? 0 : p.texa.ta0);
        return a << 24 | c;
    }
    case PSMT8:
    case PSMT8H:
    case PSMT4:
    case PSMT4HL:
    case PSMT4HH:
        // For indexed formats raw is only an index, and the colour comes from the CLUT loaded
        // last.
        return clut_lookup(raw, t, p.texa);
    default:
        return 0xFFFF00FF;
    }
}

// u and v are texel coordinates (already divided by Q where that applies).
uint32_t GSCpuBackend::sample_texture(const GSRasterPrimitive& p, float u, float v) {
    if (!p.bilinear) return fetch_texel(p, static_cast<int>(std::trunc(u)), static_cast<int>(std::trunc(v)));
    // Texel centres lie at .5, so the half-texel shift finds the left and upper neighbours. u =
    // 10.25 becomes 9.75, giving texels 9 and 10 with weight 0.75 on 10.
    const float uu = u - 0.5f, vv = v - 0.5f;
    // Floor rather than truncation, because the shifted coordinate can be negative: -0.25 has to
    // give texel -1 with fraction 0.75.
    const float fu0 = std::floor(uu), fv0 = std::floor(vv);
    const int u0 = static_cast<int>(fu0), v0 = static_cast<int>(fv0);
    const float fu = uu - fu0, fv = vv - fv0;
    // Each neighbour is wrapped and looked up separately. The blend therefore works on final
    // colours, never on CLUT indices, and filters across a repeating edge.
    const Rgba c00 = unpack(fetch_texel(p, u0, v0)), c10 = unpack(fetch_texel(p, u0 + 1, v0));
    const Rgba c01 = unpack(fetch_texel(p, u0, v0 + 1)), c11 = unpack(fetch_texel(p, u0 + 1, v0 + 1));
    auto mix = [&](int a, int b, int c, int d) {
        float top = a + (b - a) * fu, bottom = c + (d - c) * fu;
        return clamp255(static_cast<int>(std::lround(top + (bottom - top) * fv)));
    };
    return static_cast<uint32_t>(mix(c00.r, c10.r, c01.r, c11.r)) |
           static_cast<uint32_t>(mix(c00.g, c10.g, c01.g, c11.g)) << 8 |
           static_cast<uint32_t>(mix(c00.b, c10.b, c01.b, c11.b)) << 16 |
           static_cast<uint32_t>(mix(c00.a, c10.a, c01.a, c11.a)) << 24;
}

// The common end of the pixel pipeline: scissor, fog, alpha test, destination alpha test, depth
// test, blending, then the writes. The order matters, because a rejected pixel must leave both
// frame and depth memory untouched. Coordinates already have the window offset removed, and colour
// channels are expected within 0 to 255.
void GSCpuBackend::draw_pixel(const GSRasterPrimitive& p, int x, int y, uint32_t z, int r, int g, int b,
                              int a, int f) {
    const GSRasterContext& c = p.ctx;
    if (x < c.scax0 || x > c.scax1 || y < c.scay0 || y > c.scay1) return;
    if (p.prim.fge) {
        // Fog weights the pixel by f and the fog colour by 255 - f. Red 200 with f 128 and fog red
        // 100 gives 100 + 49 = 149.
        r = ((r * f) >> 8) + ((p.fcr * (255 - f)) >> 8);
        g = ((g * f) >> 8) + ((p.fcg * (255 - f)) >> 8);
        b = ((b * f) >> 8) + ((p.fcb * (255 - f)) >> 8);
    }
    const uint64_t test = c.test;
    bool write_color = true, write_z = true, rgb_only = false;
    if (test & 1) {
        const int aref = static_cast<int>(bits(test, 4, 8));
        bool pass;
        switch (bits(test, 1, 3)) {
        case 0:
            pass = false;
            break;
        case 1:
            pass = true;
            break;
        case 2:
            pass = a < aref;
            break;
        case 3:
            pass = a <= aref;
            break;
        case 4:
            pass = a == aref;
            break;
        case 5:
            pass = a >= aref;
            break;
        case 6:
            pass = a > aref;
            break;
        default:
            pass = a != aref;
            break;
        }
        if (!pass) {
            // A failed alpha test need not drop the pixel: 0 drops it, 1 writes colour only, 2
            // depth only, and 3 RGB only. Mode 3 preserves stored alpha only in PSMCT32 and
            // otherwise acts like 1. The remaining tests still apply to what is left.
            switch (bits(test, 12, 2)) {
            case 0:
                return;
            case 1:
                write_z = false;
                break;
            case 2:
                write_color = false;
                break;
            default:
                write_z = false;
                rgb_only = c.frame_psm == PSMCT32;
                break;
            }
        }
    }
    const uint32_t psm = c.frame_psm;
    const uint32_t fbw = std::max<uint32_t>(c.fbw, 1);
    const uint32_t fbp = c.fbp * 32;
    // Formats without stored alpha skip the destination alpha test.
    const bool date = (test >> 14) & 1 && (psm == PSMCT32 || psm == PSMCT16 || psm == PSMCT16S);
    const bool abe = p.prim.abe;
    uint32_t dst = 0;
    // The frame is read only when something below needs the old pixel. A new use of dst has to be
    // added to this condition, or it will see 0.
    if (date || (write_color && (abe || c.fbmsk != 0 || rgb_only))) {
        uint32_t d = read_[psm & 63](mem_, fbp, fbw, x, y);
        // The old pixel is widened to 32 bits so that blending and masking handle one layout. A
        // set 16-bit alpha bit becomes 0x80, and 24-bit frames count as alpha 0x80, which is 1.0
        // for the blend.
        if (gs_psm_is_16bit(psm))
            dst = ((d & 0x1F) << 3) | (((d >> 5) & 0x1F) << 11) | (((d >> 10) & 0x1F) << 19) |
                  ((d & 0x8000) ? 0x80000000u : 0u);
        else if (psm == PSMCT24)
            dst = d | 0x80000000u;
        else
            dst = d;
    }
    if (date && ((dst >> 31) & 1) != ((test >> 15) & 1)) return;
    const uint32_t zpsm = c.zbuf_psm;
    const uint32_t zbp = c.zbp * 32;
    // Larger z is nearer. Method 0 rejects everything, 1 accepts everything, 2 passes equal or
    // greater z, and 3 only greater z.
    switch (bits(test, 17, 2)) {
    case 0:
        return;
    case 1:
        break;
    case 2:
        if (z < read_[zpsm & 63](mem_, zbp, fbw, x, y)) return;
        break;
    default:
        if (z <= read_[zpsm & 63](mem_, zbp, fbw, x, y)) return;
        break;
    }
    if (write_color) {
        // With PABE set, only pixels whose alpha has its high bit set are blended; the others are
        // written as they are.
        if (abe && ((a & 0x80) || !p.pabe)) {
            const uint64_t al = c.alpha;
            const Rgba d = unpack(dst);
            const int fix = static_cast<int>(bits(al, 32, 8));
            auto pick = [](uint32_t sel, int s, int dd) { return sel == 0 ? s : (sel == 1 ? dd : 0); };
            const uint32_t sa = bits(al, 0, 2), sb = bits(al, 2, 2), sc = bits(al, 4, 2), sd = bits(al, 6, 2);
            const int cc = sc == 0 ? a : (sc == 1 ? d.a : fix);
            auto blend = [&](int s, int dd) {
                // Computes (A - B) * C / 128 + D, each term chosen by the ALPHA register. With A
                // source 200, B and D destination 100 and C source alpha 64, the result is 50 +
                // 100 = 150.
                return clamp255((((pick(sa, s, dd) - pick(sb, s, dd)) * cc) >> 7) + pick(sd, s, dd));
            };
            r = blend(r, d.r);
            g = blend(g, d.g);
            b = blend(b, d.b);
        }
        // Comes after blending, so the forced alpha bit changes what is stored but not the blend
        // factor.
        if (!rgb_only && (c.fba & 1) && psm != PSMCT24) a |= 0x80;
        uint32_t col = static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
                       static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(a) << 24;
        // Set mask bits keep the old pixel. This has to precede the 16-bit packing, because dst is
        // in the widened layout.
        if (c.fbmsk) col = (col & ~c.fbmsk) | (dst & c.fbmsk);
        if (rgb_only) col = (col & 0x00FFFFFF) | (dst & 0xFF000000);
        if (gs_psm_is_16bit(psm))
            col = ((col & 0xFF) >> 3) | (((col >> 8) & 0xFF) >> 3) << 5 | (((col >> 16) & 0xFF) >> 3) << 10 |
                  (col >> 31) << 15;
        write_[psm & 63](mem_, fbp, fbw, x, y, col);
    }
    // Reached only by pixels that passed the depth test. It is separate from the colour write
    // because a failed alpha test may allow just one of the two.
    if (write_z && !c.zmsk) write_[zpsm & 63](mem_, zbp, fbw, x, y, z);
}

void GSCpuBackend::draw_unlocked(const GSRasterPrimitive& p) {
    // Strips and fans share the code of single lines and triangles, since the draw functions take
    // one primitive's vertices from v[0] onwards.
    switch (p.prim.type) {
    case 0:
        draw_point(p);
        break;
    case 1:
    case 2:
        draw_line(p);
        break;
    case 3:
    case 4:
    case 5:
        draw_triangle(p);
        break;
    case 6:
        draw_sprite(p);
        break;
    default:
        break;
    }
}

void GSCpuBackend::draw_point(const GSRasterPrimitive& p) {
    const GSRasterVertex& v = p.v[0];
    // The window offset has four fraction bits and only its whole part is used: an OFX of 32768 is
    // 2048, so x 2060.7 lands on pixel 12.
    const int x = static_cast<int>(std::trunc(v.x)) - (p.ctx.ofx >> 4);
    const int y = static_cast<int>(std::trunc(v.y)) - (p.ctx.ofy >> 4);
    draw_pixel(p, x, y, to_u32(std::trunc(v.z)), v.r, v.g, v.b, v.a, v.f);
}

// Steps from a to b by Bresenham's method and draws both end points. From (0,0) to (4,2) it visits
// (0,0), (1,1), (2,1), (3,2) and (4,2).
void GSCpuBackend::draw_line(const GSRasterPrimitive& p) {
    const GSRasterVertex &a = p.v[0], &b = p.v[1];
    const int ox = p.ctx.ofx >> 4, oy = p.ctx.ofy >> 4;
    int x0 = static_cast<int>(std::trunc(a.x)) - ox, y0 = static_cast<int>(std::trunc(a.y)) - oy;
    const int x1 = static_cast<int>(std::trunc(b.x)) - ox, y1 = static_cast<int>(std::trunc(b.y)) - oy;
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // The longer axis gives the number of steps, so t reaches 1 on the last pixel. The minimum of
    // 1 avoids 0 / 0 when both ends share a pixel.
    const int n = std::max({dx, dy, 1});
    int err = dx - dy;
    for (int k = 0;; ++k) {
        const double t = static_cast<double>(k) / n;
        const uint32_t z = to_u32(std::trunc(a.z + (b.z - a.z) * t));
        const int f = clamp255d(a.f + t * (b.f - a.f));
        // Without IIP the whole line takes the colour of its second vertex; z and fog are
        // interpolated either way.
        int r = b.r, g = b.g, bl = b.b, al = b.a;
        if (p.prim.iip) {
            r = clamp255d(a.r + t * (b.r - a.r));
            g = clamp255d(a.g + t * (b.g - a.g));
            bl = clamp255d(a.b + t * (b.b - a.b));
            al = clamp255d(a.a + t * (b.a - a.a));
        }
        draw_pixel(p, x0, y0, z, r, g, bl, al, f);
        if (x0 == x1 && y0 == y1) break;
        // Both tests must use the error from before this step, because the x branch changes err.
        const int e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void GSCpuBackend::draw_triangle(const GSRasterPrimitive& p) {
    const GSRasterVertex* v = p.v;
    const double ox = p.ctx.ofx >> 4, oy = p.ctx.ofy >> 4;
    const double x0 = v[0].x - ox, y0 = v[0].y - oy, x1 = v[1].x - ox, y1 = v[1].y - oy, x2 = v[2].x - ox,
                 y2 = v[2].y - oy;
    // Twice the signed area. Either winding is accepted, because the sign cancels when the weights
    // are multiplied by inv; nearly flat triangles are left out before that division.
    const double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (std::fabs(area) < 0.001) return;
    const GSRasterContext& c = p.ctx;
    // Clipping the bounding box to the scissor here spares the loops from visiting pixels that
    // draw_pixel would reject.
    const int bx0 = std::max(static_cast<int>(std::floor(std::min({x0, x1, x2}))), static_cast<int>(c.scax0));
    const int bx1 = std::min(static_cast<int>(std::ceil(std::max({x0, x1, x2}))), static_cast<int>(c.scax1));
    const int by0 = std::max(static_cast<int>(std::floor(std::min({y0, y1, y2}))), static_cast<int>(c.scay0));
    const int by1 = std::min(static_cast<int>(std::ceil(std::max({y0, y1, y2}))), static_cast<int>(c.scay1));
    const double inv = 1.0 / area;
    // The GS samples a pixel at its integer position: a row y is covered between the edges that cross it
    // (an edge holds rows from its upper end up to, not including, its lower end), and pixels from the
    // left crossing's ceiling up to, not including, the right crossing's ceiling.
    const double ex[3][4] = {{x0, y0, x1, y1}, {x1, y1, x2, y2}, {x2, y2, x0, y0}};
    for (int y = by0; y <= by1; ++y) {
        const double py = y;
        double cross[2];
        int n = 0;
        for (const auto& e : ex) {
            const double ya = std::min(e[1], e[3]), yb = std::max(e[1], e[3]);
            // A horizontal edge has ya equal to yb and never passes, so the division below cannot
            // have a zero divisor. The n test keeps cross within its two elements.
            if (!(ya <= py && py < yb) || n == 2) continue;
            // For the edge from (0,0) to (8,4), row 1 crosses at 0 + 1 * 8 / 4 = 2.
            cross[n++] = e[0] + (py - e[1]) * (e[2] - e[0]) / (e[3] - e[1]);
        }
        if (n < 2) continue;
        // Crossings at 2.0 and 5.5 cover pixels 2 to 5. A neighbour that starts at 5.5 begins at
        // 6, so a shared edge is neither drawn twice nor left with a gap.
        const int xs = std::max(bx0, static_cast<int>(std::ceil(std::min(cross[0], cross[1]))));
        const int xe = std::min(bx1 + 1, static_cast<int>(std::ceil(std::max(cross[0], cross[1]))));
        for (int x = xs; x < xe; ++x) {
            const double px = x;
            // Each weight is 1 at its own vertex and 0 along the opposite edge. The third is the
            // remainder, which keeps the sum at 1.
            const double w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) * inv;
            const double w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) * inv;
            const double w2 = 1.0 - w0 - w1;
            auto lerp = [&](double a, double b, double cc) { return w0 * a + w1 * b + w2 * cc; };
            const uint32_t z = to_u32(std::trunc(lerp(v[0].z, v[1].z, v[2].z) + 0.5));
            const int f = clamp255d(lerp(v[0].f, v[1].f, v[2].f));
            // Flat shading takes the colour of the last vertex.
            Rgba col{v[2].r, v[2].g, v[2].b, v[2].a};
            if (p.prim.iip)
                col = {clamp255d(lerp(v[0].r, v[1].r, v[2].r)), clamp255d(lerp(v[0].g, v[1].g, v[2].g)),
                       clamp255d(lerp(v[0].b, v[1].b, v[2].b)), clamp255d(lerp(v[0].a, v[1].a, v[2].a))};
            if (p.prim.tme) {
                float tu, tv;
                if (p.prim.fst) {
                    // U and V are in sixteenths of a texel and are cut to that precision first:
                    // 168.7 becomes 168, then 10.5 texels.
                    tu = static_cast<float>(std::trunc(lerp(v[0].u, v[1].u, v[2].u))) / 16.0f;
                    tv = static_cast<float>(std::trunc(lerp(v[0].v, v[1].v, v[2].v))) / 16.0f;
                } else {
                    // S, T and Q are interpolated separately and divided for each pixel, which
                    // gives perspective-correct coordinates. A Q near zero is replaced by 1 to
                    // avoid a huge quotient.
                    const double s = lerp(v[0].s, v[1].s, v[2].s), t = lerp(v[0].t, v[1].t, v[2].t);
                    const double q = lerp(v[0].q, v[1].q, v[2].q);
                    const double qi = std::fabs(q) > 1e-8 ? 1.0 / q : 1.0;
                    tu = static_cast<float>(s * qi * p.tex_w);
                    tv = static_cast<float>(t * qi * p.tex_h);
                }
                col = texture_function(col, unpack(sample_texture(p, tu, tv)), c.tex0.tcc, c.tex0.tfx);
            }
            draw_pixel(p, x, y, z, col.r, col.g, col.b, col.a, f);
        }
    }
}

// Draws an axis-aligned rectangle between two corners. Colour, z and fog come from the second
// vertex and stay constant; only texture coordinates vary.
void GSCpuBackend::draw_sprite(const GSRasterPrimitive& p) {
    const GSRasterVertex &a = p.v[0], &b = p.v[1];
    const GSRasterContext& c = p.ctx;
    const int ox = c.ofx >> 4, oy = c.ofy >> 4;
    const int x0 = static_cast<int>(std::trunc(a.x)) - ox, y0 = static_cast<int>(std::trunc(a.y)) - oy;
    const int x1 = static_cast<int>(std::trunc(b.x)) - ox, y1 = static_cast<int>(std::trunc(b.y)) - oy;
    const int left = std::min(x0, x1), top = std::min(y0, y1);
    // The far edge is excluded, so corners at x 10 and 14 cover 10 to 13. Equal coordinates still
    // give one pixel.
    const int width = std::max(std::abs(x1 - x0), 1), height = std::max(std::abs(y1 - y0), 1);
    const int right = left + width - 1, bottom = top + height - 1;
    // Leaving early also guarantees that xe is not below xs, on which the size of the column table
    // depends.
    if (right < c.scax0 || left > c.scax1 || bottom < c.scay0 || top > c.scay1) return;
    const int xs = std::max(left, static_cast<int>(c.scax0)), xe = std::min(right, static_cast<int>(c.scax1));
    const int ys = std::max(top, static_cast<int>(c.scay0)), ye = std::min(bottom, static_cast<int>(c.scay1));
    const uint32_t z = to_u32(b.z);
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    if (p.prim.tme) {
        if (p.prim.fst) {
            u0 = a.u >> 4;
            u1 = b.u >> 4;
            v0 = a.v >> 4;
            v1 = b.v >> 4;
        } else {
            const double qa = std::fabs(a.q) <= 1e-8 ? 1.0 : a.q, qb = std::fabs(b.q) <= 1e-8 ? 1.0 : b.q;
            u0 = a.s / qa * p.tex_w;
            u1 = b.s / qb * p.tex_w;
            v0 = a.t / qa * p.tex_h;
            v1 = b.t / qb * p.tex_h;
        }
    }
    // Texture coordinates depend on x only (u) or y only (v): work them out once per column and row.
    auto coordinate = [&](double c0, double c1, int i, int size) {
        // Samples at the pixel centre: over 8 pixels from u 0 to 8, the first pixel gets 0.5.
        const double t = c0 + (c1 - c0) * ((i + 0.5) / size);
        if (!p.prim.fst) return static_cast<float>(t);
        // Fixed coordinates are rounded to the nearest sixteenth and held to 16 bits: 0.53 gives
        // trunc(8.98) / 16 = 0.5.
        double q = std::trunc(0.5 + 16.0 * t);
        q = q < 0 ? 0.0 : (q > 65535 ? 65535.0 : q);
        return static_cast<float>(q / 16.0);
    };
    // A member rather than a local vector, so its storage is reused between sprites; draw holds
    // mutex_ while it is in use.
    std::vector<float>& us = sprite_u_;
    if (p.prim.tme) {
        us.resize(static_cast<size_t>(xe - xs + 1));
        for (int x = xs; x <= xe; ++x)
            us[static_cast<size_t>(x - xs)] = coordinate(u0, u1, x - left, width);
    }
    const Rgba flat{b.r, b.g, b.b, b.a};
    for (int y = ys; y <= ye; ++y) {
        const float sv = p.prim.tme ? coordinate(v0, v1, y - top, height) : 0.0f;
        for (int x = xs; x <= xe; ++x) {
            Rgba col = flat;
            if (p.prim.tme)
                col = texture_function(col, unpack(sample_texture(p, us[static_cast<size_t>(x - xs)], sv)),
                                       c.tex0.tcc, c.tex0.tfx);
            draw_pixel(p, x, y, z, col.r, col.g, col.b, col.a, b.f);
        }
    }
}

} // namespace qor_runtime
