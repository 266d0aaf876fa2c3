/*
 * Computes shader indices, vertices, strip indices, constant blocks and copy decisions as plain
 * values, with no device calls. Convert shaders use three index ranges: 0 to 39 from kIndex, 40 to
 * 55 for copies by colour mask and 56 to 71 for RTA correction by colour mask. ConvertShaderIndex
 * goes from request to index and ConvertShaderEntry goes back, both through kIndex, so they stay
 * in step when the table changes.
 */
#include "GS/Renderers/DX11/D3D11UtilityRules.h"

#include <cstring>

namespace D3D11 {

namespace {
// Marks an id and variant pair that has no shader; ConvertShaderIndex turns it into nullopt.
constexpr s16 N = -1;
// Indices by id x 4 + variant; ids 0 and 9 at variant 0 take their full-mask copies.
constexpr s16 kIndex[28][4] = {
    {55, N, N, N}, {0, 1, N, N},    {2, N, N, N},    {3, N, N, N},    {4, N, N, N},    {5, N, N, N},
    {6, N, N, N},  {7, N, N, N},    {8, N, N, N},    {71, N, N, N},   {9, N, N, N},    {10, N, N, N},
    {11, N, N, N}, {12, N, N, N},   {13, N, N, N},   {14, N, N, N},   {15, N, N, N},   {16, 17, 18, 19},
    {20, 21, 22, 23}, {24, 25, 26, 27}, {28, 29, 30, 31}, {32, 33, N, N}, {34, N, N, N}, {35, N, N, N},
    {36, N, N, N}, {37, N, N, N},   {38, N, N, N},   {39, N, N, N},
};
// Indexed by convert shader id, parallel to the rows of kIndex. Ids 12 and 13 share an entry
// point, as do 14 and 15, yet each keeps its own index. CLUTShaderIndex and IndexedShaderIndex in
// the header hard-code indices 35 to 38, so ids 23 to 26 cannot be renumbered here alone.
constexpr const char* kEntries[28] = {
    "ps_copy",                   "ps_depth_copy",             "ps_convert_rgb5a1_16bits",
    "ps_datm1",                  "ps_datm0",                  "ps_datm1_rta_correction",
    "ps_datm0_rta_correction",   "ps_colclip_init",           "ps_colclip_resolve",
    "ps_rta_correction",         "ps_rta_decorrection",       "ps_filter_transparency",
    "ps_convert_depth32_32bits", "ps_convert_depth32_32bits", "ps_convert_depth32_rgba8",
    "ps_convert_depth32_rgba8",  "ps_convert_depth16_rgb5a1", "ps_convert_rgba8_depth32",
    "ps_convert_rgba8_depth24",  "ps_convert_rgba8_depth16",  "ps_convert_rgb5a1_depth16",
    "ps_convert_depth32_depth24", "ps_downsample_copy",       "ps_convert_rgba_8i",
    "ps_convert_rgb5a1_8i",      "ps_convert_clut_4",         "ps_convert_clut_8",
    "ps_yuv",
};

void put_f(u8* at, float v) { std::memcpy(at, &v, 4); }
void put_u(u8* at, u32 v) { std::memcpy(at, &v, 4); }
} // namespace

std::optional<u32> ConvertShaderIndex(const ConvertRequest& r) {
    if (r.id >= 28) return std::nullopt;
    // The mask keeps the column inside the table. Id 17 with variant 3 gives index 19.
    const s16 i = kIndex[r.id][r.variant & 3];
    if (i < 0) return std::nullopt;
    return u32(i);
}

ConvertShaderSource ConvertShaderEntry(u32 index) {
    if (index >= 40 && index < 56) return {"ps_copy", false, false, u8(index - 40), 0};
    if (index >= 56 && index < 72) return {"ps_rta_correction", false, false, u8(index - 56), 9};
    // Searches the table backwards from index to request: 19 is found at id 17, variant 3, so both
    // the depth and the bilinear macro are set.
    for (u32 id = 0; id < 28; ++id)
        for (u32 v = 0; v < 4; ++v)
            if (kIndex[id][v] == s16(index)) return {kEntries[id], (v & 1) != 0, (v & 2) != 0, 0xF, u8(id)};
    // Index 72, one past the last shader, ends here with a null entry.
    return {nullptr, false, false, 0xF, 0};
}

bool ConvertForcesPointSampling(u8 id) { return id >= 17 && id <= 20; }

std::array<QuadVertex, 4> StretchQuad(const FloatRect& d, const FloatRect& s, float w, float h) {
    // Pixels map to -1..1, so on a 640 wide target a left edge of 160 gives -0.5. Y is flipped
    // because clip space points up. The target size must not be zero.
    const float l = 2.0f * d.left / w - 1.0f, r = 2.0f * d.right / w - 1.0f;
    const float t = 1.0f - 2.0f * d.top / h, b = 1.0f - 2.0f * d.bottom / h;
    return {{{l, t, 0.5f, 1.0f, s.left, s.top, 0, 0},
             {r, t, 0.5f, 1.0f, s.right, s.top, 0, 0},
             {l, b, 0.5f, 1.0f, s.left, s.bottom, 0, 0},
             {r, b, 0.5f, 1.0f, s.right, s.bottom, 0, 0}}};
}

std::vector<std::pair<u32, u32>> SplitRuns(const std::vector<RunKey>& records) {
    std::vector<std::pair<u32, u32>> runs;
    for (u32 i = 0; i < records.size(); ++i) {
        // Only neighbours are merged, which keeps the draw order: keys A A B A give (0,2), (2,1),
        // (3,1).
        if (!runs.empty() && records[runs.back().first] == records[i])
            ++runs.back().second;
        else
            runs.emplace_back(i, 1);
    }
    return runs;
}

std::vector<u16> MultiStretchIndices(u32 n) {
    std::vector<u16> out;
    if (n == 0) return out;
    out.reserve(size_t(n) * 6);
    for (u32 j = 0; j < n; ++j) {
        const u16 m = u16(j * 4);
        // Two quads give 0 1 2 3 3 4 4 5 6 7 7. The repeated indices form triangles without area
        // between the quads, and each quad starts at an even position, so its winding stays the
        // same.
        if (j > 0) out.push_back(m);
        out.insert(out.end(), {m, u16(m + 1), u16(m + 2), u16(m + 3), u16(m + 3)});
    }
    return out;
}

// Rounds up so that a partial group still covers the edge: 1920 x 1080 needs 120 x 68 groups.
std::array<u32, 3> CASDispatch(u32 width, u32 height) { return {(width + 15) / 16, (height + 15) / 16, 1}; }

std::array<u8, 96> PresentConstants(const FloatRect& src, const FloatRect& dst, float src_w, float src_h,
                                    float dst_w, float dst_h, float time) {
    std::array<u8, 96> b{};
    // Six rows of four floats. The source rectangle is in fractions of the texture and is scaled
    // to pixels in the third row (0.25 to 0.75 of 640 gives 320), while the destination is already
    // in pixels. Both sizes are divisors and must not be zero.
    const float v[24] = {src.left, src.top, src.right, src.bottom,
                         dst.left, dst.top, dst.right, dst.bottom,
                         (src.right - src.left) * src_w, (src.bottom - src.top) * src_h,
                         dst.right - dst.left, dst.bottom - dst.top,
                         dst_w, dst_h, 1.0f / dst_w, 1.0f / dst_h,
                         src_w, src_h, 1.0f / src_w, 1.0f / src_h,
                         time, time, time, time};
    std::memcpy(b.data(), v, sizeof(v));
    return b;
}

std::array<u8, 32> MergeConstants(u32 background, u32 emoda, u32 emodc) {
    std::array<u8, 32> b{};
    // The low byte comes first, so 0x000000FF gives 1.0 in the first float. The last eight bytes
    // of the block stay zero.
    for (u32 i = 0; i < 4; ++i) put_f(b.data() + 4 * i, float((background >> (8 * i)) & 0xFF) / 255.0f);
    put_u(b.data() + 16, emoda);
    put_u(b.data() + 20, emodc);
    return b;
}

std::array<u8, 32> DownsampleConstants(u32 factor, s32 clamp_x, s32 clamp_y, u32 native_scaling) {
    std::array<u8, 32> b{};
    // Floats fill the first 16-byte row and integers the second, so a factor of 3 is stored as 9.0
    // at offset 0 and as the integer 3 at offset 24.
    put_f(b.data(), float(factor) * float(factor));
    put_f(b.data() + 4, native_scaling >= 3 ? 2.0f : 1.0f);
    put_u(b.data() + 16, u32(clamp_x));
    put_u(b.data() + 20, u32(clamp_y));
    put_u(b.data() + 24, factor);
    return b;
}

std::array<float, 16> ImGuiProjection(float w, float h) {
    // Laid out for row vectors, with the translation in the last row: x = 0 maps to -1 and x = w
    // to 1, y = 0 to 1 and y = h to -1.
    return {2.0f / w, 0.0f, 0.0f, 0.0f, 0.0f, -2.0f / h, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, -1.0f, 1.0f, 0.5f, 1.0f};
}

CopyPlan PlanCopy(const CopySide& src, const CopySide& dst, s32 left, s32 top, s32 right, s32 bottom, s32 x, s32 y) {
    CopyPlan p;
    if (left >= right || top >= bottom) return p;
    const bool same_size = src.width == dst.width && src.height == dst.height;
    // Depth-stencil resources copy only whole.
    if (src.depth && !same_size) return p;
    p.copy = true;
    // Full concerns the destination only. Copying 0,0 to 640,448 out of a 1280 x 448 source into a
    // 640 x 448 target is full, but it stays a region copy because the sizes differ. A depth
    // source that gets here has matching sizes and counts as full whatever the rectangle.
    p.full = src.depth || (left == 0 && top == 0 && u32(right) == dst.width && u32(bottom) == dst.height);
    p.copy_resource = same_size && (src.depth || (x == 0 && y == 0 && left == 0 && top == 0 &&
                                                  u32(right) == src.width && u32(bottom) == src.height));
    return p;
}

} // namespace D3D11
