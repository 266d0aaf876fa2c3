/*
 * Maps shader indexes to fixed strings through three constant tables. The first two run in
 * parallel: index 15 gives the entry ps_convert_depth32_rgba8 and the label DEPTH32_TO_RGB8. Each
 * lookup checks the index against its own table's length, and since the index is unsigned, a
 * negative value passed in becomes a huge one and takes the fallback too.
 */
#include "GS/GSUtil/GSShaderNames.h"

#include <iterator>

namespace {

// Two depth conversions share one entry each (12-13 and 14-15): their output formats differ, not the code.
constexpr const char* kConvertEntries[] = {
    "ps_copy", "ps_depth_copy", "ps_convert_rgb5a1_16bits", "ps_datm1", "ps_datm0", "ps_datm1_rta_correction",
    "ps_datm0_rta_correction", "ps_colclip_init", "ps_colclip_resolve", "ps_rta_correction", "ps_rta_decorrection",
    "ps_filter_transparency", "ps_convert_depth32_32bits", "ps_convert_depth32_32bits", "ps_convert_depth32_rgba8",
    "ps_convert_depth32_rgba8", "ps_convert_depth16_rgb5a1", "ps_convert_rgba8_depth32", "ps_convert_rgba8_depth24",
    "ps_convert_rgba8_depth16", "ps_convert_rgb5a1_depth16", "ps_convert_depth32_depth24", "ps_downsample_copy",
    "ps_convert_rgba_8i", "ps_convert_rgb5a1_8i", "ps_convert_clut_4", "ps_convert_clut_8", "ps_yuv",
};

// The order must match kConvertEntries, with a label for each index even where two indexes share
// an entry.
constexpr const char* kConvertEnums[] = {
    "COPY", "DEPTH_COPY", "RGB5A1_TO_16_BITS", "DATM_1", "DATM_0", "DATM_1_RTA_CORRECTION", "DATM_0_RTA_CORRECTION",
    "COLCLIP_INIT", "COLCLIP_RESOLVE", "RTA_CORRECTION", "RTA_DECORRECTION", "TRANSPARENCY_FILTER",
    "DEPTH32_TO_16_BITS", "DEPTH32_TO_32_BITS", "DEPTH32_TO_RGBA8", "DEPTH32_TO_RGB8", "DEPTH16_TO_RGB5A1",
    "RGBA8_TO_DEPTH32", "RGBA8_TO_DEPTH24", "RGBA8_TO_DEPTH16", "RGB5A1_TO_DEPTH16", "DEPTH32_TO_DEPTH24",
    "DOWNSAMPLE_COPY", "RGBA_TO_8I", "RGB5A1_TO_8I", "CLUT_4", "CLUT_8", "YUV",
};

constexpr const char* kPresentEntries[] = {
    "ps_copy",           "ps_filter_scanlines", "ps_filter_diagonal", "ps_filter_triangular",
    "ps_filter_complex", "ps_filter_crt_mask",  "ps_4x_rgss",         "ps_auto_supersampling",
};

// Only the lengths are checked; two swapped rows still compile and give wrong names.
static_assert(std::size(kConvertEntries) == 28 && std::size(kConvertEnums) == 28 && std::size(kPresentEntries) == 8);

} // namespace

const char* GSShaderConvertName(unsigned index) {
    return index < std::size(kConvertEntries) ? kConvertEntries[index] : "ShaderConvertUnknownShader";
}

const char* GSShaderConvertEnumName(unsigned index) {
    // Null and not a placeholder, so a caller has to test the result before printing it.
    return index < std::size(kConvertEnums) ? kConvertEnums[index] : nullptr;
}

const char* GSPresentShaderName(unsigned index) {
    return index < std::size(kPresentEntries) ? kPresentEntries[index] : "DisplayShaderUnknownShader";
}
