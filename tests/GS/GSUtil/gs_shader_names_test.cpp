/*
 * Pins the entry point names and labels that shader indices map to, for conversion and
 * presentation, and what an index past the end gives.
 */
#include "GS/GSUtil/GSShaderNames.h"

#include <gtest/gtest.h>

namespace {

TEST(GSShaderNames, ConversionShadersByIndex) {
    struct Case {
        unsigned index;
        const char* entry;
        const char* label;
    };
    // Indices 12 and 13 share one entry point, as do 14 and 15, so only the label tells them
    // apart.
    const Case cases[] = {
        {0, "ps_copy", "COPY"},
        {2, "ps_convert_rgb5a1_16bits", "RGB5A1_TO_16_BITS"},
        {11, "ps_filter_transparency", "TRANSPARENCY_FILTER"},
        {12, "ps_convert_depth32_32bits", "DEPTH32_TO_16_BITS"},
        {13, "ps_convert_depth32_32bits", "DEPTH32_TO_32_BITS"},
        {14, "ps_convert_depth32_rgba8", "DEPTH32_TO_RGBA8"},
        {15, "ps_convert_depth32_rgba8", "DEPTH32_TO_RGB8"},
        {16, "ps_convert_depth16_rgb5a1", "DEPTH16_TO_RGB5A1"},
        {22, "ps_downsample_copy", "DOWNSAMPLE_COPY"},
        {27, "ps_yuv", "YUV"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GSShaderConvertName(c.index), c.entry) << c.index;
        EXPECT_STREQ(GSShaderConvertEnumName(c.index), c.label) << c.index;
    }
    // Index 28 is one past the last shader. The entry name falls back to a placeholder string but
    // the label is null, so a caller must check the label before printing it.
    EXPECT_STREQ(GSShaderConvertName(28), "ShaderConvertUnknownShader");
    EXPECT_EQ(GSShaderConvertEnumName(28), nullptr);
}

TEST(GSShaderNames, PresentShadersByIndex) {
    EXPECT_STREQ(GSPresentShaderName(0), "ps_copy");
    EXPECT_STREQ(GSPresentShaderName(5), "ps_filter_crt_mask");
    EXPECT_STREQ(GSPresentShaderName(7), "ps_auto_supersampling");
    EXPECT_STREQ(GSPresentShaderName(8), "DisplayShaderUnknownShader");
}

} // namespace
