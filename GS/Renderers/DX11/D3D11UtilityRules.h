#pragma once
// The index and layout rules of GSDevice11's utility passes: which of the 72 convert shaders a request
// names, the quads and the joined strips of the stretch passes, the constant blocks and the dispatch size
// of the sharpening pass.

#include "common/Types.h"

#include <array>
#include <optional>
#include <vector>

namespace D3D11 {

inline constexpr u32 kConvertShaderCount = 72;
inline constexpr u32 kMaxMultiStretchRects = 262144;

struct ConvertRequest {
    u8 id = 0;       // the device layer's convert shader id, 0-27
    u8 mask = 0xF;   // colour write mask: red 1, green 2, blue 4, alpha 8
    u8 variant = 0;  // bit 0 depth output, bit 1 bilinear in the shader
    static ConvertRequest Unpack(u32 packed) {
        return {u8(packed & 0xFF), u8((packed >> 8) & 0xFF), u8((packed >> 16) & 3)};
    }
};

// The pixel shader index of a request; none for a combination that is not a valid request.
std::optional<u32> ConvertShaderIndex(const ConvertRequest& r);
// The entry point and the two variant macros each of the 72 shaders is compiled with.
struct ConvertShaderSource {
    const char* entry;
    bool depth_output;
    bool bilinear;
    u8 mask; // the copy runs' colour mask, 15 elsewhere
    u8 id;   // the convert shader id it serves
};
ConvertShaderSource ConvertShaderEntry(u32 index);
// The colour-to-depth conversions always sample with the point sampler.
bool ConvertForcesPointSampling(u8 id);

// One quad vertex as the convert and present input layouts read it.
struct QuadVertex {
    float x, y, z, w;
    float u, v;
    u32 pad;
    u32 colour;
};
static_assert(sizeof(QuadVertex) == 32);

struct FloatRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// (left, top), (right, top), (left, bottom), (right, bottom) of the destination in clip space over a
// target of w x h, with the matching corners of the source rectangle.
std::array<QuadVertex, 4> StretchQuad(const FloatRect& dst, const FloatRect& src, float w, float h);

// Runs of consecutive records that share source, filtering and colour mask, as (first, count).
struct RunKey {
    const void* source;
    bool linear;
    u8 mask;
    bool operator==(const RunKey&) const = default;
};
std::vector<std::pair<u32, u32>> SplitRuns(const std::vector<RunKey>& records);
// The strip of n quads joined by degenerate triangles: 6n - 1 indices.
std::vector<u16> MultiStretchIndices(u32 n);

// Thread groups of the 16x16 sharpening shader over a destination.
std::array<u32, 3> CASDispatch(u32 width, u32 height);
inline u32 CLUTShaderIndex(u32 destination_size) { return destination_size == 16 ? 37 : 38; }
inline u32 IndexedShaderIndex(u32 source_psm) { return (source_psm & 0xE) ? 36 : 35; }

// The 96-byte constants of the present pass.
std::array<u8, 96> PresentConstants(const FloatRect& src, const FloatRect& dst, float src_w, float src_h,
                                    float dst_w, float dst_h, float time);
// The 32-byte merge constants: the background colour's bytes over 255, EMODA and EMODC.
std::array<u8, 32> MergeConstants(u32 background, u32 emoda, u32 emodc);
std::array<u8, 32> DownsampleConstants(u32 factor, s32 clamp_x, s32 clamp_y, u32 native_scaling);

// The overlay's row-major orthographic projection over a window of w x h.
std::array<float, 16> ImGuiProjection(float w, float h);
// A draw command whose clip rectangle is empty is skipped (and still counted).
inline bool ImGuiClipVisible(const FloatRect& clip) { return clip.right > clip.left && clip.bottom > clip.top; }

// What a rectangle copy does.
struct CopyPlan {
    bool copy = false;          // false: nothing at all
    bool copy_resource = false; // a whole-resource copy instead of a region
    bool full = false;          // the destination is overwritten whole (its pending clear is dropped)
};
struct CopySide {
    u32 width = 0, height = 0;
    bool depth = false;
};
CopyPlan PlanCopy(const CopySide& src, const CopySide& dst, s32 left, s32 top, s32 right, s32 bottom, s32 x, s32 y);

} // namespace D3D11
