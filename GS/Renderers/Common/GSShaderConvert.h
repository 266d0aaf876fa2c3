#pragma once
// The conversion shaders of the stretch-rect family and the 32-bit request a device's stretch receives.

#include "common/Types.h"

enum class ShaderConvert : u8 {
    COPY = 0, DEPTH_COPY, RGB5A1_TO_16_BITS, DATM_1, DATM_0, DATM_1_RTA_CORRECTION, DATM_0_RTA_CORRECTION,
    COLCLIP_INIT, COLCLIP_RESOLVE, RTA_CORRECTION, RTA_DECORRECTION, TRANSPARENCY_FILTER, DEPTH32_TO_16_BITS,
    DEPTH32_TO_32_BITS, DEPTH32_TO_RGBA8, DEPTH32_TO_RGB8, DEPTH16_TO_RGB5A1, RGBA8_TO_DEPTH32, RGBA8_TO_DEPTH24,
    RGBA8_TO_DEPTH16, RGB5A1_TO_DEPTH16, DEPTH32_TO_DEPTH24, DOWNSAMPLE_COPY, RGBA_TO_8I, RGB5A1_TO_8I, CLUT_4,
    CLUT_8, YUV,
    Count,
    Invalid = 255, // no shader fits the pair of formats
};

// The channels a shader writes: COPY and RTA_CORRECTION keep the caller's, DEPTH32_TO_RGB8 red, green and blue.
constexpr u8 GetShaderWriteMask(ShaderConvert shader, u8 requested = 0xF) {
    if (shader == ShaderConvert::COPY || shader == ShaderConvert::RTA_CORRECTION) return requested;
    return shader == ShaderConvert::DEPTH32_TO_RGB8 ? 0x7 : 0xF;
}

// The four colour-to-depth shaders take their filtering as a pipeline variant, not as sampler filtering.
constexpr bool ShaderTakesFilterVariant(ShaderConvert shader) {
    return shader >= ShaderConvert::RGBA8_TO_DEPTH32 && shader <= ShaderConvert::RGB5A1_TO_DEPTH16;
}

// The shaders that write depth when the destination is a depth-stencil surface.
constexpr bool ShaderWritesDepth(ShaderConvert shader) {
    switch (shader) {
    case ShaderConvert::DEPTH_COPY: case ShaderConvert::RGBA8_TO_DEPTH32: case ShaderConvert::RGBA8_TO_DEPTH24:
    case ShaderConvert::RGBA8_TO_DEPTH16: case ShaderConvert::RGB5A1_TO_DEPTH16: case ShaderConvert::DEPTH32_TO_DEPTH24:
        return true;
    default:
        return false;
    }
}

// Bits 0-7 the shader, 8-15 the write mask (8 red .. 11 alpha), 16 depth output, 17 the filter variant.
struct ShaderConvertRequest {
    u32 bits = 0;

    static constexpr ShaderConvertRequest Make(ShaderConvert shader, u8 mask = 0xF, bool depth_output = false,
                                               bool filter = false) {
        return {static_cast<u32>(shader) | (static_cast<u32>(mask) << 8) | (depth_output ? 1u << 16 : 0u) |
                (filter ? 1u << 17 : 0u)};
    }
    constexpr ShaderConvert Shader() const { return static_cast<ShaderConvert>(bits & 0xFF); }
    constexpr u8 Mask() const { return static_cast<u8>(bits >> 8); }
    constexpr bool DepthOutput() const { return (bits >> 16) & 1; }
    constexpr bool Filter() const { return (bits >> 17) & 1; }
    constexpr ShaderConvertRequest WithMask(u8 mask) const { return {(bits & ~0xFF00u) | (static_cast<u32>(mask) << 8)}; }
    constexpr ShaderConvertRequest WithFilter(bool filter) const {
        return {(bits & ~(1u << 17)) | (filter ? 1u << 17 : 0u)};
    }
    constexpr bool operator==(const ShaderConvertRequest&) const = default;
};
static_assert(sizeof(ShaderConvertRequest) == 4);
