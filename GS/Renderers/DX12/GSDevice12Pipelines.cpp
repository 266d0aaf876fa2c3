// The utility pipelines of GSDevice12, all built at creation through the pipeline cache: conversions with
// the colour-clip and destination-alpha passes, presentation filters, deinterlacing, merging, FXAA,
// ShadeBoost, sharpening and the overlay.
#include "GS/Renderers/DX12/GSDevice12.h"

#include "GS/GSUtil/GSShaderNames.h"
#include "GS/Renderers/DX11/D3D11UtilityRules.h"
#include "GS/Renderers/DX11/GSDevice11.h"
#include "GS/Renderers/DX12/D3D12Builders.h"
#include "GS/Renderers/DX12/D3D12TextureStates.h"

#include "common/Console.h"
#include "common/Host.h"

#include <fmt/format.h>

namespace {

using D3D::ShaderType;

// Describes the 32-byte vertex of the utility quads, the same stride DoMultiStretchRects uses for
// its view: the position fills bytes 0 to 15, the texture coordinate 16 to 23 and the colour 28 to
// 31. Bytes 24 to 27 are not read.
void add_quad_layout(D3D12GraphicsPipelineBuilder& gpb) {
    gpb.AddInputElement("POSITION", 0, DXGI::R32G32B32A32Float, 0, 0);
    gpb.AddInputElement("TEXCOORD", 0, DXGI::R32G32Float, 0, 16);
    gpb.AddInputElement("COLOR", 0, DXGI::R8G8B8A8Unorm, 0, 28);
}

// The output texture format of each conversion shader.
GSTexture::Format convert_output_format(u32 shader) {
    using F = GSTexture::Format;
    // These groups must agree with the macros in CompileConvertPipelines: the integer formats
    // belong to shaders 2, 12 and 13, the DepthColor ones to 1 and 17 to 21. A shader not named
    // here renders to the plain colour format.
    switch (shader) {
    case 1: case 17: case 18: case 19: case 20: case 21: return F::DepthColor;
    case 2: case 12: return F::UInt16;
    case 13: return F::UInt32;
    case 7: return F::ColorClip;
    default: return F::Color;
    }
}

bool is_one_of(u32 v, std::initializer_list<u32> set) {
    for (u32 s : set)
        if (s == v) return true;
    return false;
}

} // namespace

// An empty result means the shader could not be obtained; callers test for it before using the
// code.
std::optional<std::vector<u8>> GSDevice12::CompileShader(ShaderType type, const std::string& source,
                                                         const D3D::ShaderMacro* macros, const char* entry) {
    return m_shader_cache->GetShaderBlob(type, source, macros, entry);
}

// Reads a shader source and reports a failure to the host itself, so callers just return false.
std::optional<std::string> GSDevice12::ReadUtilitySource(const char* name) {
    std::optional<std::string> text = m_platform->ReadShaderSource(name);
    if (!text) Host::ReportErrorAsync("GS", fmt::format("Failed to read {}.", name));
    return text;
}

// Sets the state shared by the quad pipelines: no culling, depth, stencil or blending, and one
// RGBA8 target without a depth buffer. Callers then change what differs and create several
// pipelines from one builder, relying on it to keep its state between them.
void GSDevice12::BeginQuadPipeline(D3D12GraphicsPipelineBuilder& gpb, const std::vector<u8>& vs) {
    gpb.SetRootSignature(m_utility_root_signature.get());
    add_quad_layout(gpb);
    gpb.SetTopologyType(D3D12::TopologyType::Triangle);
    gpb.SetRasterizerNoCull();
    gpb.SetDepthDisabled();
    gpb.SetStencilDisabled();
    gpb.SetBlendDisabled();
    gpb.SetVertexShader(vs);
    gpb.ClearRenderTargetFormats();
    gpb.SetRenderTargetFormat(0, DXGI::R8G8B8A8Unorm);
    gpb.SetDepthStencilFormat(0);
}

// Builds the conversion, colour-clip and destination-alpha pipelines. It must succeed before
// CompileNumberedPipelines and CompilePostProcessingPipelines run, since both dereference the
// vertex shader stored here.
bool GSDevice12::CompileConvertPipelines() {
    const std::optional<std::string> source = ReadUtilitySource("shaders/dx11/convert.fx");
    if (!source) return false;
    ShaderMacroList vs_macros;
    vs_macros.Add("DX12", 1);
    vs_macros.Add("VERTEX_SHADER", 1);
    m_convert_vs = CompileShader(ShaderType::Vertex, *source, vs_macros.Pointers(), "vs_main");
    if (!m_convert_vs) return false;

    D3D12GraphicsPipelineBuilder gpb;
    BeginQuadPipeline(gpb, *m_convert_vs);
    for (u32 i = 0; i < kConvertPipelineCount; i++) {
        // Slot i is defined by this table, and GetConvertPipeline finds slots through
        // ConvertShaderIndex, so the two must describe the same order.
        const D3D11::ConvertShaderSource e = D3D11::ConvertShaderEntry(i);
        const u32 shader = e.id;
        const bool stencil_output = shader >= 3 && shader <= 6;
        // The builder still carries the previous shader's targets. Depth and stencil shaders set
        // no colour format, so without this reset they would inherit one.
        gpb.ClearRenderTargetFormats();
        if (e.depth_output) {
            gpb.SetDepthStencilFormat(DXGI::D32FloatS8X24Uint);
            gpb.SetDepth(true, D3D12::DepthWriteMask::All, D3D12::Compare::Always);
            gpb.SetStencilDisabled();
        } else if (stencil_output) {
            gpb.SetDepthStencilFormat(DXGI::D32FloatS8X24Uint);
            gpb.SetDepthDisabled();
            // The stencil value is replaced where a pixel passes and kept elsewhere, so a pixel
            // the shader discards leaves its stencil untouched. The masks of 1 confine the write
            // to the lowest bit.
            const D3D12::StencilOpDesc op{D3D12::StencilOp::Keep, D3D12::StencilOp::Keep, D3D12::StencilOp::Replace,
                                          D3D12::Compare::Always};
            gpb.SetStencil(true, 1, 1, op, op);
        } else {
            gpb.SetRenderTargetFormat(0, D3D12FormatsOf(convert_output_format(shader), true).rtv);
            gpb.SetDepthStencilFormat(0);
            gpb.SetDepthDisabled();
            gpb.SetStencilDisabled();
        }
        gpb.SetRenderTargetWriteMask(0, e.mask);

        ShaderMacroList m;
        m.Add("DX12", 1);
        m.Add("PIXEL_SHADER", 1);
        m.Add("HAS_BILN", e.bilinear);
        m.Add("HAS_STENCIL_OUTPUT", stencil_output);
        // Shaders 2, 12 and 13 are the ones convert_output_format gives integer targets; the pixel
        // shader's output type has to match the target's.
        m.Add("HAS_INTEGER_OUTPUT", is_one_of(shader, {2, 12, 13}));
        m.Add("HAS_DEPTH_OUTPUT", e.depth_output);
        m.Add("HAS_FLOAT32_INPUT", is_one_of(shader, {1, 12, 13, 14, 15, 16, 21}));
        m.Add("HAS_FLOAT32_OUTPUT", is_one_of(shader, {1, 17, 18, 19, 20, 21}));
        // Defines a macro named after the entry point, so that the source can tell which of its
        // shaders is being compiled.
        m.AddString(fmt::format("__{}__", e.entry).c_str(), "1");
        const std::optional<std::vector<u8>> ps = CompileShader(ShaderType::Pixel, *source, m.Pointers(), e.entry);
        if (!ps) return false;
        gpb.SetPixelShader(*ps);
        m_convert[i] = gpb.Create(*m_device, m_shader_cache.get(), false);
        if (!m_convert[i]) return false;

        // The colour-clip set-up and finish draw with and without the draw's depth target bound: one
        // pipeline for each.
        if (shader == 7 || shader == 8) {
            // Index 1 is the variant with a depth target bound, index 0 the one without. Direct3D
            // 12 fixes the depth format in the pipeline, so one object cannot serve both cases.
            auto& pipelines = shader == 7 ? m_colclip_setup : m_colclip_finish;
            gpb.SetRenderTargetFormat(0, shader == 7 ? DXGI::R16G16B16A16Unorm : DXGI::R8G8B8A8Unorm);
            for (u32 ds = 0; ds < 2; ds++) {
                gpb.SetDepthStencilFormat(ds ? DXGI::D32FloatS8X24Uint : 0);
                pipelines[ds] = gpb.Create(*m_device, m_shader_cache.get(), false);
                if (!pipelines[ds]) return false;
            }
            gpb.SetDepthStencilFormat(0);
        }
    }

    // Destination-alpha image set-up: the primitive id image in red.
    for (u32 datm = 0; datm < 4; datm++) {
        const std::string entry = fmt::format("ps_primid_image_init_{}", datm);
        ShaderMacroList m;
        m.Add("DX12", 1);
        m.Add("PIXEL_SHADER", 1);
        m.AddString(fmt::format("__{}__", entry).c_str(), "1");
        const std::optional<std::vector<u8>> ps = CompileShader(ShaderType::Pixel, *source, m.Pointers(), entry.c_str());
        if (!ps) return false;
        gpb.SetPixelShader(*ps);
        // The builder comes straight from the conversion loop, so the targets, depth, stencil,
        // blending and write mask are set again here instead of relying on what the last
        // conversion left.
        gpb.ClearRenderTargetFormats();
        gpb.SetRenderTargetFormat(0, DXGI::R32Float);
        gpb.SetDepthDisabled();
        gpb.SetStencilDisabled();
        gpb.SetBlendDisabled();
        // A mask of 1 enables red, the one channel an R32Float target has.
        gpb.SetRenderTargetWriteMask(0, 1);
        for (u32 ds = 0; ds < 2; ds++) {
            gpb.SetDepthStencilFormat(ds ? DXGI::D32FloatS8X24Uint : 0);
            // The first index is the depth target and the second the datm value, the reverse of
            // the loop nesting.
            m_date_image_setup[ds][datm] = gpb.Create(*m_device, m_shader_cache.get(), false);
            if (!m_date_image_setup[ds][datm]) return false;
        }
    }
    return true;
}

// Builds one presentation pipeline for each slot of m_present, with the vertex shader of
// present.fx instead of the conversion one. The slot number selects the entry point through
// GSPresentShaderName, so both must keep the same order.
bool GSDevice12::CompilePresentPipelines() {
    const std::optional<std::string> source = ReadUtilitySource("shaders/dx11/present.fx");
    if (!source) return false;
    ShaderMacroList vs_macros;
    vs_macros.Add("DX12", 1);
    vs_macros.Add("VERTEX_SHADER", 1);
    const std::optional<std::vector<u8>> vs = CompileShader(ShaderType::Vertex, *source, vs_macros.Pointers(), "vs_main");
    if (!vs) return false;
    D3D12GraphicsPipelineBuilder gpb;
    BeginQuadPipeline(gpb, *vs);
    ShaderMacroList m;
    m.Add("DX12", 1);
    for (u32 i = 0; i < m_present.size(); i++) {
        const std::optional<std::vector<u8>> ps =
            CompileShader(ShaderType::Pixel, *source, m.Pointers(), GSPresentShaderName(i));
        if (!ps) return false;
        gpb.SetPixelShader(*ps);
        m_present[i] = gpb.Create(*m_device, m_shader_cache.get(), false);
        if (!m_present[i]) return false;
    }
    return true;
}

// Fills the span from the entry points ps_main0, ps_main1 and so on in one source file: a span of
// five needs ps_main0 to ps_main4. It stops at the first failure, leaving the pipelines built
// before it in place.
bool GSDevice12::CompileNumberedPipelines(const char* file, std::span<D3D12::PipelineStatePtr> pipelines,
                                          bool merge_blend) {
    const std::optional<std::string> source = ReadUtilitySource(file);
    if (!source) return false;
    D3D12GraphicsPipelineBuilder gpb;
    BeginQuadPipeline(gpb, *m_convert_vs);
    using namespace D3D12::Blend;
    // Colour is mixed by source alpha, while the target's alpha is replaced by the source's. A
    // source of 1.0 with alpha 0.25 over 0.2 gives 0.25 + 0.75 * 0.2 = 0.4.
    if (merge_blend) gpb.SetRenderTargetBlend(0, true, SrcAlpha, InvSrcAlpha, OpAdd, One, Zero, OpAdd, 0xF);
    ShaderMacroList m;
    m.Add("DX12", 1);
    for (u32 i = 0; i < pipelines.size(); i++) {
        const std::string entry = fmt::format("ps_main{}", i);
        const std::optional<std::vector<u8>> ps = CompileShader(ShaderType::Pixel, *source, m.Pointers(), entry.c_str());
        if (!ps) return false;
        gpb.SetPixelShader(*ps);
        pipelines[i] = gpb.Create(*m_device, m_shader_cache.get(), false);
        if (!pipelines[i]) return false;
    }
    return true;
}

bool GSDevice12::CompilePostProcessingPipelines() {
    D3D12GraphicsPipelineBuilder gpb;
    BeginQuadPipeline(gpb, *m_convert_vs);
    struct Pass {
        const char* file;
        const char* entry;
        bool fxaa;
        D3D12::PipelineStatePtr* pipeline;
    };
    // The two passes differ in file, entry point and one macro, so a table drives a shared loop
    // and the result is stored through the pointer to its member.
    for (const Pass& p : {Pass{"shaders/common/fxaa.fx", "main", true, &m_fxaa_pipeline},
                          Pass{"shaders/dx11/shadeboost.fx", "ps_main", false, &m_shadeboost_pipeline}}) {
        const std::optional<std::string> source = ReadUtilitySource(p.file);
        if (!source) return false;
        ShaderMacroList m;
        m.Add("DX12", 1);
        if (p.fxaa) m.Add("FXAA_HLSL", 1);
        const std::optional<std::vector<u8>> ps = CompileShader(ShaderType::Pixel, *source, m.Pointers(), p.entry);
        if (!ps) return false;
        gpb.SetPixelShader(*ps);
        *p.pipeline = gpb.Create(*m_device, m_shader_cache.get(), false);
        if (!*p.pipeline) return false;
    }
    return true;
}

// Builds the two compute pipelines for sharpening. They need a root signature of their own,
// because the shader writes through an unordered access view; its parameters are, in order, twelve
// 32-bit constants, the source table and the output table.
bool GSDevice12::CreateCASPipelines() {
    using V = D3D12::ShaderVisibility;
    D3D12RootSignatureBuilder rsb;
    rsb.AddRootConstants(0, 12, V::All);
    rsb.AddTable(D3D12::RangeType::Srv, 0, 1, V::All);
    rsb.AddTable(D3D12::RangeType::Uav, 0, 1, V::All);
    m_cas_root_signature = rsb.Create(*m_device);
    if (!m_cas_root_signature) return false;
    std::optional<std::string> source = m_platform->ReadShaderSource("shaders/dx11/cas.hlsl");
    // GetCASShaderSource receives the text by name and a callback for reading further sources, and
    // the result is what both variants are compiled from.
    if (!source ||
        !GetCASShaderSource(*source, [this](const char* name) { return m_platform->ReadShaderSource(name); }))
        return false;
    ShaderMacroList sharpen;
    sharpen.Add("CAS_SHARPEN_ONLY", 1);
    // One entry point is compiled twice: without macros for upscaling, and with CAS_SHARPEN_ONLY
    // for sharpening at the same size.
    const std::optional<std::vector<u8>> upscale = CompileShader(ShaderType::Compute, *source, nullptr, "main");
    const std::optional<std::vector<u8>> sharpen_only =
        CompileShader(ShaderType::Compute, *source, sharpen.Pointers(), "main");
    D3D12ComputePipelineBuilder cpb;
    for (auto [code, pipeline] : {std::pair{&upscale, &m_cas_upscale_pipeline}, std::pair{&sharpen_only, &m_cas_sharpen_pipeline}}) {
        // A shader that failed to compile is passed over here; its pipeline stays unset, and the
        // test after the loop reports compile and creation failures together.
        if (!*code) continue;
        cpb.SetRootSignature(m_cas_root_signature.get());
        cpb.SetComputeShader((*code)->data(), (*code)->size());
        *pipeline = cpb.Create(*m_device, m_shader_cache.get());
    }
    if (!m_cas_upscale_pipeline || !m_cas_sharpen_pipeline) {
        LogError("D3D12: Failed to create CAS pipelines");
        return false;
    }
    return true;
}

bool GSDevice12::CompileImGuiPipeline() {
    const std::optional<std::string> source = m_platform->ReadShaderSource("shaders/dx11/imgui.fx");
    if (!source) {
        LogError("D3D12: Failed to read imgui.fx");
        return false;
    }
    const std::optional<std::vector<u8>> vs = CompileShader(ShaderType::Vertex, *source, nullptr, "vs_main");
    const std::optional<std::vector<u8>> ps = CompileShader(ShaderType::Pixel, *source, nullptr, "ps_main");
    if (!vs || !ps) {
        LogError("D3D12: Failed to compile ImGui shaders");
        return false;
    }
    D3D12GraphicsPipelineBuilder gpb;
    gpb.SetRootSignature(m_utility_root_signature.get());
    // The layout is Dear ImGui's default 20-byte vertex: position at 0, texture coordinate at 8,
    // packed colour at 16. DrawImGuiLists copies the vertices unconverted, so this layout and
    // kImGuiVertexSize must match ImDrawVert.
    gpb.AddInputElement("POSITION", 0, DXGI::R32G32Float, 0, 0);
    gpb.AddInputElement("TEXCOORD", 0, DXGI::R32G32Float, 0, 8);
    gpb.AddInputElement("COLOR", 0, DXGI::R8G8B8A8Unorm, 0, 16);
    gpb.SetTopologyType(D3D12::TopologyType::Triangle);
    gpb.SetRasterizerNoCull();
    gpb.SetDepthDisabled();
    using namespace D3D12::Blend;
    // Alpha blending lets the overlay's transparent parts show the frame beneath, while the
    // written alpha is the overlay's own.
    gpb.SetRenderTargetBlend(0, true, SrcAlpha, InvSrcAlpha, OpAdd, One, Zero, OpAdd, 0xF);
    gpb.SetVertexShader(*vs);
    gpb.SetPixelShader(*ps);
    gpb.SetRenderTargetFormat(0, DXGI::R8G8B8A8Unorm);
    m_imgui_pipeline = gpb.Create(*m_device, m_shader_cache.get());
    if (!m_imgui_pipeline) {
        LogError("D3D12: Failed to compile ImGui pipeline");
        return false;
    }
    return true;
}

// Looks up the pipeline for a request; the device keeps ownership. The key's last byte holds depth
// output in bit 0 and filtering in bit 1, so a request with both gives 3. An unknown combination
// returns null.
D3D12::PipelineState* GSDevice12::GetConvertPipeline(ShaderConvertRequest request) const {
    const std::optional<u32> index = D3D11::ConvertShaderIndex(
        {static_cast<u8>(request.Shader()), request.Mask(),
         static_cast<u8>((request.DepthOutput() ? 1 : 0) | (request.Filter() ? 2 : 0))});
    if (!index) return nullptr;
    // The copies of a chosen colour mask.
    u32 i = *index;
    // Unfiltered colour copies have one slot per write mask, 40 to 55 for COPY and 56 to 71 for
    // RTA_CORRECTION, so a COPY with mask 0xF ends at 55. The lookup above must still succeed
    // first.
    if (!request.DepthOutput() && !request.Filter()) {
        if (request.Shader() == ShaderConvert::COPY) i = 40 + (request.Mask() & 0xF);
        if (request.Shader() == ShaderConvert::RTA_CORRECTION) i = 56 + (request.Mask() & 0xF);
    }
    return m_convert[i].get();
}
