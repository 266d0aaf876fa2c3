/*
 * Assembles the GLSL text that goes to the shader cache and ties packed conversion requests to
 * pipeline slots. Each compiled text is the prelude, a stage marker, an optional entry rename and
 * the source, in that order. make_requests and ConvertPipelineIndex describe the same slot order
 * twice, once as a list and once as arithmetic, so a shader that is added, moved or given more
 * variants has to change in both.
 */
#include "GS/Renderers/Vulkan/VKUtilityShaders.h"

#include "GS/Renderers/Common/GSDevice.h"
#include "common/StringUtil.h"

#include <fmt/format.h>

bool InlineCASIncludes(std::string& source, const VKShaderSourceReader& read) {
    return GSDevice::GetCASShaderSource(source, read);
}

// GLSL wants #version first and #extension lines ahead of ordinary code, so this text has to stay
// in front of everything else. With feedback_loop_layout set but texture_barrier off, only
// DISABLE_TEXTURE_BARRIER is written.
std::string VKShaderPrelude(const VKShaderFeatures& f) {
    std::string s = "#version 460 core\n#extension GL_EXT_samplerless_texture_functions : require\n";
    if (!f.texture_barrier) s += "#define DISABLE_TEXTURE_BARRIER 1\n";
    if (f.texture_barrier && f.feedback_loop_layout) s += "#define HAS_FEEDBACK_LOOP_LAYOUT 1\n";
    if (f.rov)
        s += "#extension GL_ARB_fragment_shader_interlock : require\n#extension GL_ARB_shader_image_load_store : require\n";
    return s;
}

std::string VKUtilitySourceText(const VKShaderFeatures& features, VKShaderType stage, std::string_view source,
                                const char* entry) {
    std::string s = VKShaderPrelude(features);
    s += stage == VKShaderType::Vertex ? "#define VERTEX_SHADER 1\n" : "#define FRAGMENT_SHADER 1\n";
    // Turns the named function into main by macro, so one source can hold several entry points. It
    // must precede the source to take effect.
    if (entry) s += fmt::format("#define {} main\n", entry);
    s += source;
    return s;
}

VkShaderModule CompileUtilityVertexShader(VKShaderCache& cache, const VKShaderFeatures& features,
                                          std::string_view source, const char* entry) {
    return cache.GetVertexShaderModule(VKUtilitySourceText(features, VKShaderType::Vertex, source, entry));
}

VkShaderModule CompileUtilityFragmentShader(VKShaderCache& cache, const VKShaderFeatures& features,
                                            std::string_view source, const char* entry) {
    return cache.GetFragmentShaderModule(VKUtilitySourceText(features, VKShaderType::Fragment, source, entry));
}

namespace {

std::array<u32, kConvertPipelineCount> make_requests() {
    std::array<u32, kConvertPipelineCount> r{};
    size_t k = 0;
    r[k++] = MakeConvertRequest(1);
    r[k++] = MakeConvertRequest(1, 0xF, true);
    // Slots 2 to 8 match their shader numbers. Shader 9 is kept for the end, so 10 to 14 land one
    // lower, in slots 9 to 13.
    for (u32 s = 2; s <= 8; ++s) r[k++] = MakeConvertRequest(s);
    for (u32 s = 10; s <= 14; ++s) r[k++] = MakeConvertRequest(s);
    r[k++] = MakeConvertRequest(15, 0x7);
    r[k++] = MakeConvertRequest(16);
    // Slots 16 to 31, four per shader. v is laid out like request bits 16 and 17, so v = 2 is
    // bilinear without depth output.
    for (u32 s = 17; s <= 20; ++s)
        for (u32 v = 0; v < 4; ++v) r[k++] = MakeConvertRequest(s, 0xF, v & 1, v & 2);
    r[k++] = MakeConvertRequest(21);
    r[k++] = MakeConvertRequest(21, 0xF, true);
    for (u32 s = 22; s <= 27; ++s) r[k++] = MakeConvertRequest(s);
    // One slot for each write mask: 40 to 55 for shader 0, then 56 to 71 for shader 9, which fills
    // the 72.
    for (u32 m = 0; m < 16; ++m) r[k++] = MakeConvertRequest(0, m);
    for (u32 m = 0; m < 16; ++m) r[k++] = MakeConvertRequest(9, m);
    return r;
}

} // namespace

const std::array<u32, kConvertPipelineCount>& ConvertPipelineRequests() {
    static const std::array<u32, kConvertPipelineCount> requests = make_requests();
    return requests;
}

// The mask picks a slot for shaders 0 and 9 only; for the others, requests that differ just in
// their mask share one.
int ConvertPipelineIndex(u32 request) {
    const u32 shader = ConvertRequestShader(request);
    const u32 variant = (request >> 16) & 3;
    const u32 mask = ConvertRequestMask(request) & 0xF;
    if ((shader == 0 || shader == 9) && variant == 0) return 40 + static_cast<int>(mask) + (shader == 9 ? 16 : 0);
    if (shader == 1) return variant <= 1 ? static_cast<int>(variant) : -1;
    // Also turns away shaders 0 and 9 when they carry a variant bit, since the first test takes
    // them only without one.
    if (variant != 0 && (shader < 17 || shader > 21)) return -1;
    if (shader >= 2 && shader <= 8) return static_cast<int>(shader);
    if (shader >= 10 && shader <= 16) return static_cast<int>(shader) - 1;
    // Shader 18 with bilinear alone has variant 2: 16 + (1 * 4 + 2) = 22.
    if (shader >= 17 && shader <= 20) return 16 + static_cast<int>((shader - 17) * 4 + variant);
    if (shader == 21) return variant <= 1 ? 32 + static_cast<int>(variant) : -1;
    if (shader >= 22 && shader <= 27) return static_cast<int>(shader) + 12;
    return -1;
}

// All six names are defined each time, as 0 or 1. The write mask has no part in the text, so the
// sixteen requests of shader 0 give the same defines.
std::string ConvertShaderDefines(u32 request) {
    const u32 s = ConvertRequestShader(request);
    const bool stencil = s >= 3 && s <= 6;
    const bool integer = s == 2 || s == 12 || s == 13;
    const bool f32_in = s == 1 || (s >= 12 && s <= 16) || s == 21;
    const bool f32_out = s == 1 || (s >= 17 && s <= 21);
    return fmt::format("#define HAS_BILN {}\n#define HAS_STENCIL_OUTPUT {}\n#define HAS_INTEGER_OUTPUT {}\n"
                       "#define HAS_DEPTH_OUTPUT {}\n#define HAS_FLOAT32_INPUT {}\n#define HAS_FLOAT32_OUTPUT {}\n",
                       ConvertRequestBilinear(request) ? 1 : 0, stencil ? 1 : 0, integer ? 1 : 0,
                       ConvertRequestDepthOutput(request) ? 1 : 0, f32_in ? 1 : 0, f32_out ? 1 : 0);
}

// The shaders that give 6 are the ones ConvertShaderDefines marks with HAS_FLOAT32_OUTPUT, and
// those that give 8 or 9 are the ones with HAS_INTEGER_OUTPUT; keep the two functions in step.
u8 ConvertShaderOutputFormat(u32 shader) {
    switch (shader) {
        case 1: return 6;
        case 2: return 8;
        case 7: return 4;
        case 12: return 8;
        case 13: return 9;
        default: return shader >= 17 && shader <= 21 ? 6 : 1;
    }
}
