/*
 * Answers questions about pixel formats and register fields from constants and small tables, and
 * scans an image for its alpha range. The format checks compare format numbers only and keep no
 * state. The name functions share name_of, which turns a value past the end of a table into an
 * empty string, not null. GSFindRGBAMinMax has an SSE2 path and a plain loop, which cover the same
 * pixels and give the same result.
 */
#include "GS/GSUtil/GSUtil.h"

#include "GS/GSLocalMemory/GSLocalMemory.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

template <size_t N> const char* name_of(const char* const (&names)[N], u32 i) { return i < N ? names[i] : ""; }

// Compares in order: {x, y} does not match the swapped pair, so a relation that holds both ways
// has to be listed twice.
bool pair_in(u32 a, u32 b, std::initializer_list<std::pair<u32, u32>> pairs) {
    for (auto [x, y] : pairs)
        if (a == x && b == y) return true;
    return false;
}

} // namespace

// Bit n of the constant answers for format n: 2 is valid, 3 is not. The bound ends just after the
// highest set bit, 58, and keeps the shift below 64, from where it would be undefined.
bool GSIsValidPsm(u32 psm) { return psm < 59 && ((0x04071010081C0407ull >> psm) & 1); }

// Symmetric, and true unless a pair is ruled out: PSMCT24 with PSMT8H gives false, PSMT8H with
// PSMT4HL gives true, and so does any pair with a number outside the two sets.
bool GSHasSharedBits(u32 a, u32 b) {
    // Only the 24-bit formats against the alpha-only ones, and the two 4-bit alpha halves, share nothing; the
    // texture cache asks this for every source and target a write meets.
    const auto in = [](u32 psm, u64 set) { return psm < 64 && ((set >> psm) & 1) != 0; };
    constexpr u64 rgb_only = (u64{1} << PSMCT24) | (u64{1} << PSMZ24);
    constexpr u64 alpha_only = (u64{1} << PSMT8H) | (u64{1} << PSMT4HL) | (u64{1} << PSMT4HH);
    if ((in(a, rgb_only) && in(b, alpha_only)) || (in(a, alpha_only) && in(b, rgb_only))) return false;
    return !((a == PSMT4HL && b == PSMT4HH) || (a == PSMT4HH && b == PSMT4HL));
}

// Narrower than GSHasSharedBits: PSMCT32 with PSMZ32 passes there, but is not listed here and
// gives false.
bool GSHasContainedBits(u32 a, u32 b) {
    return a == b || pair_in(a, b,
                             {{PSMCT32, PSMCT24}, {PSMCT32, PSMT8H}, {PSMCT32, PSMT4HL}, {PSMCT32, PSMT4HH},
                              {PSMCT24, PSMCT32}, {PSMT8H, PSMCT32}, {PSMT4HL, PSMCT32}, {PSMT4HH, PSMCT32},
                              {PSMZ32, PSMZ24}, {PSMZ24, PSMZ32}});
}

u32 GSGetChannelMask(u32 psm) {
    switch (psm) {
    case PSMT8H: case PSMT4HL: case PSMT4HH: return 8;
    case PSMCT24: case PSMZ24: return 7;
    // Unknown numbers land here too and count as holding all four channels.
    default: return 15;
    }
}

u32 GSGetChannelMaskFromFrame(u32 psm, u32 m) {
    u32 mask = GSGetChannelMask(psm);
    // Set bits in m block writing. With PSMCT32 and m = 0xFF0000FF, red and alpha go: 15 becomes
    // 14, then 6. A byte masked only in part, such as 0x7F, keeps its channel.
    if ((m & 0xFF) == 0xFF) mask &= ~1u;
    if (((m >> 8) & 0xFF) == 0xFF) mask &= ~2u;
    if (((m >> 16) & 0xFF) == 0xFF) mask &= ~4u;
    if (m >= 0xFF000000u) mask &= ~8u;
    return mask;
}

const char* GSAlphaTestName(u32 v) {
    static const char* const n[] = {"NEVER", "ALWAYS", "LESS", "LEQUAL", "EQUAL", "GEQUAL", "GREATER", "NOTEQUAL"};
    return name_of(n, v);
}
const char* GSAlphaFailName(u32 v) {
    static const char* const n[] = {"KEEP", "FB_ONLY", "ZB_ONLY", "RGB_ONLY"};
    return name_of(n, v);
}
const char* GSClampModeName(u32 v) {
    static const char* const n[] = {"REPEAT", "CLAMP", "REGION_CLAMP", "REGION_REPEAT"};
    return name_of(n, v);
}
// Not the alpha test's order: value 2 is GEQUAL here and LESS there.
const char* GSDepthTestName(u32 v) {
    static const char* const n[] = {"NEVER", "ALWAYS", "GEQUAL", "GREATER"};
    return name_of(n, v);
}
const char* GSPrimTypeName(u32 v) {
    static const char* const n[] = {"POINT", "LINE", "LINESTRIP", "TRIANGLE", "TRIANGLESTRIP", "TRIANGLEFAN", "SPRITE", "INVALID"};
    return name_of(n, v);
}
// Classes have numbers of their own: 3 is SPRITE here but TRIANGLE in GSPrimTypeName.
const char* GSPrimClassName(u32 v) {
    static const char* const n[] = {"POINT", "LINE", "TRIANGLE", "SPRITE", "INVALID"};
    return name_of(n, v);
}
const char* GSMagFilterName(u32 v) {
    static const char* const n[] = {"NEAREST", "LINEAR"};
    return name_of(n, v);
}
const char* GSMinFilterName(u32 v) {
    static const char* const n[] = {"NEAREST", "LINEAR", "NEAREST_MIPMAP_NEAREST", "NEAREST_MIPMAP_LINEAR",
                                    "LINEAR_MIPMAP_NEAREST", "LINEAR_MIPMAP_LINEAR"};
    return name_of(n, v);
}
const char* GSLodModeName(u32 v) {
    static const char* const n[] = {"Formula", "K"};
    return name_of(n, v);
}
const char* GSScanMaskName(u32 v) {
    static const char* const n[] = {"Normal", "Reserved", "Even prohibited", "Odd prohibited"};
    return name_of(n, v);
}
const char* GSDestAlphaTestName(u32 v) {
    static const char* const n[] = {"0 pass", "1 pass"};
    return name_of(n, v);
}
const char* GSTextureFunctionName(u32 v) {
    static const char* const n[] = {"MODULATE", "DECAL", "HIGHLIGHT", "HIGHLIGHT2"};
    return name_of(n, v);
}
const char* GSTexColorComponentName(u32 v) {
    static const char* const n[] = {"RGB", "RGBA"};
    return name_of(n, v);
}
const char* GSPrimAttributeControlName(u32 v) {
    static const char* const n[] = {"PRMODE", "PRIM"};
    return name_of(n, v);
}

u32 GSFindRGBAMinMax(const u8* pixels, u32 width, u32 height, u32 pitch) {
    // Rows are walked four pixels at a time; the pixels of a last partial group do not count. Only alpha is
    // asked for, so the byte-wise extremes of the pixels (16 bytes at a step) hold it in every fourth byte.
    const u32 whole = width & ~3u;
    // Without this, an image narrower than four pixels would return a smallest alpha of 255 and a
    // largest of 0.
    if (whole == 0 || height == 0) return 0;
    u32 lo = 0xFF, hi = 0;
#if defined(__SSE2__)
    // Two pairs of extremes, 64 bytes a step, so that no step waits on the one before.
    __m128i vlo = _mm_set1_epi8(-1), vhi = _mm_setzero_si128(), wlo = vlo, whi = vhi;
    const auto at = [](const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (u32 y = 0; y < height; ++y) {
        const u8* row = pixels + static_cast<size_t>(y) * pitch;
        u32 x = 0;
        // For width 23, whole is 20: one step here, one in the loop below, and three pixels left
        // out.
        for (; x + 16 <= whole; x += 16) {
            const u8* p = row + x * 4;
            const __m128i a = at(p), b = at(p + 16), c = at(p + 32), d = at(p + 48);
            vlo = _mm_min_epu8(vlo, _mm_min_epu8(a, b));
            wlo = _mm_min_epu8(wlo, _mm_min_epu8(c, d));
            vhi = _mm_max_epu8(vhi, _mm_max_epu8(a, b));
            whi = _mm_max_epu8(whi, _mm_max_epu8(c, d));
        }
        for (; x < whole; x += 4) {
            const __m128i v = at(row + x * 4);
            vlo = _mm_min_epu8(vlo, v);
            vhi = _mm_max_epu8(vhi, v);
        }
    }
    // If the rows have fewer than 16 pixels, the second pair still holds 255 and 0, which change
    // nothing in this merge.
    vlo = _mm_min_epu8(vlo, wlo);
    vhi = _mm_max_epu8(vhi, whi);
    alignas(16) u8 l[16], h[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), vlo);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), vhi);
    for (int i = 3; i < 16; i += 4) {
        lo = std::min<u32>(lo, l[i]);
        hi = std::max<u32>(hi, h[i]);
    }
#else
    for (u32 y = 0; y < height; ++y) {
        const u8* row = pixels + static_cast<size_t>(y) * pitch;
        for (u32 x = 0; x < whole; ++x) {
            lo = std::min<u32>(lo, row[x * 4 + 3]);
            hi = std::max<u32>(hi, row[x * 4 + 3]);
        }
    }
#endif
    // Alphas from 16 to 128 give 0x8010.
    return lo | (hi << 8);
}
