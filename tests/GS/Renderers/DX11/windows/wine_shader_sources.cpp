// Shader sources within what Wine's HLSL compiler accepts, in place of the device's own files: each file
// name the device reads gives every entry point the device compiles from it, all of them plain sampled
// copies (the overlay's with its projection), so that creation and the copy passes run under Wine.
#include "tests/GS/Renderers/DX11/windows/win_test.h"

#include <fmt/format.h>

#include <string>

namespace {

// Passes position and texture coordinate through untouched. The vertex colour stays in the input
// so that its COLOR semantic is declared, but nothing reads it.
constexpr const char* kQuadVertexShader = R"(
struct VS_INPUT { float4 p : POSITION; float2 t : TEXCOORD0; float4 c : COLOR; };
struct VS_OUTPUT { float4 p : SV_Position; float2 t : TEXCOORD0; };
VS_OUTPUT vs_main(VS_INPUT input) { VS_OUTPUT o; o.p = input.p; o.t = input.t; return o; }
)";

// PS_INPUT repeats the members and semantics of the quad's VS_OUTPUT in the same order, so the two
// stages link. The texture and sampler are fixed at t0 and s0.
constexpr const char* kSampled = R"(
Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);
struct PS_INPUT { float4 p : SV_Position; float2 t : TEXCOORD0; };
)";

// Appends one pixel function per name after the shared declarations. The doubled braces are fmt
// escapes for single ones, so "ps_main" gives "float4 ps_main(PS_INPUT input) : SV_Target0 {
// return ... }". An empty list would leave the declarations alone.
std::string copies(std::initializer_list<std::string> entries) {
    std::string s = kSampled;
    for (const std::string& e : entries)
        s += fmt::format("float4 {}(PS_INPUT input) : SV_Target0 {{ return Texture.Sample(TextureSampler, input.t); }}\n", e);
    return s;
}

} // namespace

// Compares the whole name, case and folder included, and returns a complete text for a match. In
// the first one the vertex shader scales and offsets the integer position, flips y and divides the
// colour by 255, so a component of 255 becomes 1.0.
std::optional<std::string> win_test::wine_shader_source(std::string_view name) {
    // The hardware draw's variants reduced to a flat colour at the vertices' positions.
    if (name == "shaders/dx11/tfx.fx")
        return std::string(R"(
cbuffer cb_vs : register(b0) { float2 VertexScale; float2 VertexOffset; float2 TextureScale; float2 TextureOffset; };
struct VS_INPUT {
    float2 st : TEXCOORD0; uint4 c : COLOR0; float q : TEXCOORD1; uint2 p : POSITION0; uint z : POSITION1;
    uint2 uv : TEXCOORD2; float4 f : COLOR1;
};
struct VS_OUTPUT { float4 p : SV_Position; float4 c : COLOR0; };
VS_OUTPUT vs_main(VS_INPUT input) {
    VS_OUTPUT o;
    float2 p = float2(input.p) * VertexScale - VertexOffset;
    o.p = float4(p.x, -p.y, 0.0, 1.0);
    o.c = float4(input.c) / 255.0;
    return o;
}
float4 ps_main(VS_OUTPUT input) : SV_Target0 { return input.c; }
)");
    // vs_main comes first and once, followed by the pixel entry points. An entry point is looked
    // up by its exact name, so one left out of the list fails to compile. Even those named after
    // depth formats return a plain float4 colour.
    if (name == "shaders/dx11/convert.fx") {
        std::string s = std::string(kQuadVertexShader) +
                        copies({"ps_copy", "ps_depth_copy", "ps_convert_rgb5a1_16bits", "ps_datm1", "ps_datm0",
                                "ps_datm1_rta_correction", "ps_datm0_rta_correction", "ps_colclip_init",
                                "ps_colclip_resolve", "ps_rta_correction", "ps_rta_decorrection",
                                "ps_filter_transparency", "ps_convert_depth32_32bits", "ps_convert_depth32_rgba8",
                                "ps_convert_depth16_rgb5a1", "ps_convert_rgba8_depth32", "ps_convert_rgba8_depth24",
                                "ps_convert_rgba8_depth16", "ps_convert_rgb5a1_depth16", "ps_convert_depth32_depth24",
                                "ps_downsample_copy", "ps_convert_rgba_8i", "ps_convert_rgb5a1_8i",
                                "ps_convert_clut_4", "ps_convert_clut_8", "ps_yuv", "ps_primid_image_init_0",
                                "ps_primid_image_init_1", "ps_primid_image_init_2", "ps_primid_image_init_3"});
        return s;
    }
    if (name == "shaders/dx11/present.fx")
        return std::string(kQuadVertexShader) +
               copies({"ps_copy", "ps_filter_scanlines", "ps_filter_diagonal", "ps_filter_triangular",
                       "ps_filter_complex", "ps_filter_crt_mask", "ps_4x_rgss", "ps_auto_supersampling"});
    // This text and the next three hold pixel functions only, with no vs_main to compile from
    // them.
    if (name == "shaders/dx11/merge.fx") return copies({"ps_main0", "ps_main1"});
    if (name == "shaders/dx11/interlace.fx") return copies({"ps_main0", "ps_main1", "ps_main2", "ps_main3", "ps_main4"});
    if (name == "shaders/dx11/shadeboost.fx") return copies({"ps_main"});
    if (name == "shaders/common/fxaa.fx") return copies({"main"});
    // The order of the includes matters: the first declares OutputTexture, which main in the
    // second writes to. The include names carry no folder, while the two texts are answered below
    // under shaders/common/.
    if (name == "shaders/dx11/cas.hlsl")
        return std::string("#include \"cas_common.h\"\n#include \"cas.h\"\n");
    if (name == "shaders/common/cas_common.h")
        return std::string("RWTexture2D<float4> OutputTexture : register(u0);\n");
    // All 256 threads of a group write the same zero to texel (0, 0), so the result does not
    // depend on their order.
    if (name == "shaders/common/cas.h")
        return std::string("[numthreads(16, 16, 1)] void main() { OutputTexture[uint2(0, 0)] = float4(0, 0, 0, 0); }\n");
    // Unlike the copies, this one transforms its vertices by the matrix in b0 and multiplies the
    // sampled texel by the vertex colour.
    if (name == "shaders/dx11/imgui.fx")
        return std::string(R"(
cbuffer vertexBuffer : register(b0) { float4x4 ProjectionMatrix; };
struct VS_INPUT { float2 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };
struct PS_INPUT { float4 pos : SV_POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
PS_INPUT vs_main(VS_INPUT input) {
    PS_INPUT o; o.pos = mul(ProjectionMatrix, float4(input.pos.xy, 0.0, 1.0)); o.col = input.col; o.uv = input.uv;
    return o;
}
Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
float4 ps_main(PS_INPUT input) : SV_Target { return input.col * texture0.Sample(sampler0, input.uv); }
)");
    // An unknown name gives no value, which a caller can tell apart from an empty source.
    return std::nullopt;
}
