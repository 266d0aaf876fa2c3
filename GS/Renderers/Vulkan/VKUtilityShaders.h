#pragma once
// The text every utility shader is compiled from: the device's prelude, the stage marker, the entry
// name, and for the conversions the defines that pick their output and filtering.

#include "GS/Renderers/Vulkan/VKShaderCache.h"

#include "common/Types.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Reads a shader file by its name under the resources folder ("shaders/vulkan/convert.glsl").
using VKShaderSourceReader = std::function<std::optional<std::string>(const char* name)>;

// Replaces the two sharpening includes by the files' texts; false (source unchanged) unless both exist.
bool InlineCASIncludes(std::string& source, const VKShaderSourceReader& read);

// Device facts that change the prelude.
struct VKShaderFeatures {
    bool texture_barrier = false;
    bool feedback_loop_layout = false; // the device draws feedback loops in the feedback-loop layout
    bool rov = false;
};

std::string VKShaderPrelude(const VKShaderFeatures& features);

// Prelude, stage marker, "#define <entry> main" when an entry is named, then the source.
std::string VKUtilitySourceText(const VKShaderFeatures& features, VKShaderType stage, std::string_view source,
                                const char* entry);

VkShaderModule CompileUtilityVertexShader(VKShaderCache& cache, const VKShaderFeatures& features,
                                          std::string_view source, const char* entry = nullptr);
VkShaderModule CompileUtilityFragmentShader(VKShaderCache& cache, const VKShaderFeatures& features,
                                            std::string_view source, const char* entry = nullptr);

// A packed conversion request: bits 0-7 the convert shader, 8-11 the RGBA write mask, bit 16 depth
// output, bit 17 bilinear.
constexpr u32 MakeConvertRequest(u32 shader, u32 mask = 0xF, bool depth_output = false, bool bilinear = false) {
    return shader | (mask << 8) | (depth_output ? 1u << 16 : 0u) | (bilinear ? 1u << 17 : 0u);
}
constexpr u32 ConvertRequestShader(u32 request) { return request & 0xFF; }
constexpr u32 ConvertRequestMask(u32 request) { return (request >> 8) & 0xFF; }
constexpr bool ConvertRequestDepthOutput(u32 request) { return (request >> 16) & 1; }
constexpr bool ConvertRequestBilinear(u32 request) { return (request >> 17) & 1; }

inline constexpr size_t kConvertPipelineCount = 72;

// The requests of the device's conversion pipelines, in pipeline order.
const std::array<u32, kConvertPipelineCount>& ConvertPipelineRequests();

// Index of the pipeline that serves a request, or -1 when none does.
int ConvertPipelineIndex(u32 request);

// The six HAS_ defines put before convert.glsl for a request.
std::string ConvertShaderDefines(u32 request);

// GSTexture format that a convert shader writes.
u8 ConvertShaderOutputFormat(u32 shader);
