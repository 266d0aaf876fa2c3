/*
 * Brings up the Direct3D 11 renderer's long-lived objects, frees them again and creates its
 * textures. Creation opens the device and context through the platform, detects features, then
 * compiles shaders and builds buffers and states; the order matters, because later steps read the
 * flags, cache and objects that earlier ones set. Shaders go through one blob cache, and the small
 * helpers report failure as null or false, which creation passes on as false. What was built by
 * then stays in the members, where teardown finds it. Teardown releases objects through the
 * device, so the device goes after them.
 */
#include "GS/Renderers/DX11/GSDevice11.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSShaderNames.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/DX11/D3DRendererChoice.h"
#include "GS/Renderers/DX11/GSTexture11.h"
#include "common/Assertions.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/Host.h"

#include <fmt/format.h>

using namespace D3D11;

namespace {

// The offsets leave a gap: position fills bytes 0 to 15, the texture coordinate 16 to 23, and
// colour starts at 28, so bytes 24 to 27 of a vertex are not read. Quad vertices written for the
// convert and present shaders must keep this spacing.
constexpr InputElement kQuadLayout[] = {
    {"POSITION", 0, Format::R32G32B32A32_Float, 0},
    {"TEXCOORD", 0, Format::R32G32_Float, 16},
    {"COLOR", 0, Format::R8G8B8A8_Unorm, 28},
};

const char* supported(bool b) { return b ? "Supported" : "Not Supported"; }

} // namespace

void ShaderMacroList::Add(const char* name, int value) { m_entries.emplace_back(name, std::to_string(value)); }

void ShaderMacroList::AddString(const char* name, std::string definition) {
    m_entries.emplace_back(name, std::move(definition));
}

// Rebuilds the array from the entries at each call. The pointers aim into the strings in
// m_entries, so the result holds only until the next Add, AddString, Clear or Pointers call, since
// a growing vector may move its strings. An empty list gives an array with just the terminator.
const D3D::ShaderMacro* ShaderMacroList::Pointers() {
    m_pointers.clear();
    for (const auto& [name, definition] : m_entries) m_pointers.push_back({name.c_str(), definition.c_str()});
    m_pointers.push_back({nullptr, nullptr});
    return m_pointers.data();
}

void ShaderMacroList::Clear() {
    m_entries.clear();
    m_pointers.clear();
}

GSDevice11::GSDevice11(std::unique_ptr<Platform> platform) : m_platform(std::move(platform)) {
    m_features.primitive_id = true;
    m_features.texture_barrier = false;
    m_features.reserved4 = false;
    m_features.provoking_vertex_last = false;
    m_features.point_expand = false;
    m_features.line_expand = false;
    m_features.stencil_buffer = true;
}

GSDevice11::~GSDevice11() { Destroy(); }

std::optional<std::vector<u8>> GSDevice11::compile(D3D::ShaderType type, std::string_view source,
                                                   const D3D::ShaderMacro* m, const char* entry) {
    return m_shader_cache->GetShaderBlob(type, source, m, entry);
}

// Direct3D checks an input layout against the vertex shader's input signature, which is why the
// layout is made from the same bytecode. If the layout fails, vs stays set and the call returns
// false; the callers here pass members, so release_all_objects still frees the shader.
bool GSDevice11::create_vs(std::string_view source, const D3D::ShaderMacro* m, const char* entry, VertexShader*& vs,
                           InputLayout*& layout, const InputElement* elements, u32 count) {
    const std::optional<std::vector<u8>> code = compile(D3D::ShaderType::Vertex, source, m, entry);
    if (!code) return false;
    vs = m_device->CreateVertexShader(*code);
    layout = vs ? m_device->CreateInputLayout(elements, count, *code) : nullptr;
    return vs && layout;
}

// Null stands for both a failed compile and a failed creation, so callers have one test to make.
PixelShader* GSDevice11::create_ps(std::string_view source, const D3D::ShaderMacro* m, const char* entry) {
    const std::optional<std::vector<u8>> code = compile(D3D::ShaderType::Pixel, source, m, entry);
    return code ? m_device->CreatePixelShader(*code) : nullptr;
}

ComputeShader* GSDevice11::create_cs(std::string_view source, const D3D::ShaderMacro* m, const char* entry) {
    const std::optional<std::vector<u8>> code = compile(D3D::ShaderType::Compute, source, m, entry);
    return code ? m_device->CreateComputeShader(*code) : nullptr;
}

Buffer* GSDevice11::create_constant_buffer(u32 size) {
    return m_device->CreateBuffer({size, Usage::Default, Bind::ConstantBuffer, 0, 0, 0}, nullptr);
}

// Returns false at the first required step that fails and frees nothing itself; the members keep
// what was made until Destroy or the destructor runs.
bool GSDevice11::Create(u8 vsync_mode, bool allow_present_throttle) {
    if (!GSDevice::Create(vsync_mode, allow_present_throttle)) return false;
    m_debug = GSConfig.UseDebugDevice;

    OpenedDevice opened = m_platform->OpenDevice(GSConfig.Adapter, m_debug);
    if (!opened.device || !opened.context) {
        // Translated text is known only at run time, hence fmt::runtime. The cast to u32 keeps a
        // failure code such as 0x80004005 in its usual hex form, where a negative signed value
        // would print with a minus sign.
        Host::ReportErrorAsync(
            "GS", fmt::format(fmt::runtime(Host::TranslateView(
                                  "GS", "Failed to create D3D11 device: 0x{:08X}. A GPU which supports Direct3D "
                                        "Feature Level 10.0 is required.")),
                              u32(opened.result)));
        return false;
    }
    m_device = std::move(opened.device);
    m_context = std::move(opened.context);
    m_feature_level = m_device->GetFeatureLevel();
    m_tearing_supported = opened.tearing_supported;
    m_vendor_pci_id = opened.vendor_pci_id;
    if (opened.adapter_name) {
        m_adapter_name = *opened.adapter_name;
        LogInfo("D3D11: Adapter: %s", m_adapter_name.c_str());
    } else {
        LogError("D3D11: Failed to obtain adapter name.");
    }
    // These helpers work on the context, and the ImGui pass on the state cache too, so Destroy
    // must reset them before the context.
    m_state = std::make_unique<StateCache>(*m_context);
    m_timing = std::make_unique<GPUTiming>(*m_context);
    m_stats = std::make_unique<GPUStats>(*m_context);
    m_imgui_pass = std::make_unique<ImGuiPass>(*m_context, *m_state);

    if (!AcquireWindow()) return false;
    m_surface = m_platform->MakeSurface(GSConfig.UseBlitSwapChain);
    if (m_window_info.type != RenderWindowInfo::Type::Surfaceless && !create_swap_chain()) return false;

    m_shader_cache = std::make_unique<D3D::ShaderBlobCache>(m_platform->Compiler());
    // Without its files the cache still compiles every shader.
    if (!m_shader_cache->Open(m_feature_level, m_debug, EmuFolders::Cache, ShaderCacheFilesDisabled()))
        LogWarning("D3D11: Shader cache failed to open.");

    m_features.reserved0 = D3D::VendorFromPciId(m_vendor_pci_id) == D3D::VendorID::AMD;
    // Has to come before create_stream_buffers and the CAS step, which read the flags it sets. It
    // needs the device and its feature level.
    detect_features();

    std::optional<std::string> tfx = m_platform->ReadShaderSource("shaders/dx11/tfx.fx");
    const std::optional<std::string> convert = m_platform->ReadShaderSource("shaders/dx11/convert.fx");
    if (!tfx || !convert) return false;
    m_tfx_source = std::move(*tfx);

    ShaderMacroList macros;
    macros.Add("VERTEX_SHADER", 1);
    if (!create_vs(*convert, macros.Pointers(), "vs_main", m_convert.vs, m_convert.il, kQuadLayout, 3)) return false;
    if (!create_convert_shaders(*convert)) return false;

    const std::optional<std::string> present = m_platform->ReadShaderSource("shaders/dx11/present.fx");
    if (!present) return false;
    if (!create_vs(*present, nullptr, "vs_main", m_present.vs, m_present.il, kQuadLayout, 3)) return false;
    for (u32 i = 0; i < m_present.ps.size(); ++i)
        if (!(m_present.ps[i] = create_ps(*present, nullptr, GSPresentShaderName(i)))) return false;
    if (!(m_present.cb = create_constant_buffer(kPresentConstantsSize))) return false;

    m_convert.dss = m_device->CreateDepthStencilState({});
    // Direct3D writes depth only while the depth test is on, so the test is enabled with a
    // comparison that passes every pixel.
    DepthStencilDesc write{};
    write.depth_enable = write.depth_write = true;
    write.depth_func = Compare::Always;
    m_convert.dss_write = m_device->CreateDepthStencilState(write);
    // One state for each of the 16 channel masks, stored at the mask's own value, so a mask can be
    // used as the index. Mask 7, for example, writes red, green and blue and keeps the target's
    // alpha.
    for (u8 mask = 0; mask < 16; ++mask) {
        BlendDesc bd{};
        bd.write_mask = mask;
        m_convert.bs[mask] = m_device->CreateBlendState(bd);
    }

    if (!(m_merge_cb = create_constant_buffer(kMergeConstantsSize))) return false;
    const std::optional<std::string> merge = m_platform->ReadShaderSource("shaders/dx11/merge.fx");
    if (!merge) return false;
    for (size_t i = 0; i < m_merge_ps.size(); ++i)
        if (!(m_merge_ps[i] = create_ps(*merge, nullptr, fmt::format("ps_main{}", i).c_str()))) return false;
    // Colour is mixed by source alpha while alpha is replaced by the source's. A source of 200
    // with alpha 0.25 over 100 gives 200 x 0.25 + 100 x 0.75 = 125, and the target's alpha becomes
    // 0.25.
    BlendDesc merge_blend{true, BlendValue::SrcAlpha, BlendValue::InvSrcAlpha, BlendValue::OpAdd, BlendValue::One,
                          BlendValue::Zero, BlendValue::OpAdd, 0xF};
    m_merge_bs = m_device->CreateBlendState(merge_blend);

    if (!(m_interlace_cb = create_constant_buffer(kInterlaceConstantsSize))) return false;
    const std::optional<std::string> interlace = m_platform->ReadShaderSource("shaders/dx11/interlace.fx");
    if (!interlace) return false;
    for (size_t i = 0; i < m_interlace_ps.size(); ++i)
        if (!(m_interlace_ps[i] = create_ps(*interlace, nullptr, fmt::format("ps_main{}", i).c_str()))) return false;

    if (!(m_shadeboost_cb = create_constant_buffer(kShadeBoostConstantsSize))) return false;
    const std::optional<std::string> shadeboost = m_platform->ReadShaderSource("shaders/dx11/shadeboost.fx");
    if (!shadeboost || !(m_shadeboost_ps = create_ps(*shadeboost, nullptr, "ps_main"))) return false;

    if (!create_stream_buffers()) return false;

    m_rs = m_device->CreateRasterizerState();
    m_device->RSSetState(m_rs);
    m_convert.ln = m_device->CreateSamplerState(true);
    m_convert.pt = m_device->CreateSamplerState(false);

    if (!(m_vs_cb = create_constant_buffer(kVSConstantsSize))) {
        LogError("D3D11: Failed to create vertex shader constant buffer.");
        return false;
    }
    if (!(m_vs_push_cb = create_constant_buffer(kPushConstantBufferSize))) {
        LogError("D3D11: Failed to create vertex shader push constant buffer.");
        return false;
    }
    if (!(m_ps_cb = create_constant_buffer(kPSConstantsSize))) {
        LogError("D3D11: Failed to create pixel shader constant buffer.");
        return false;
    }
    // Starts from the streams that create_stream_buffers stored; setting a fresh StreamBuffers
    // here would drop the vertex and index buffers.
    StreamBuffers streams = m_state->Streams();
    streams.push_constants = m_vs_push_cb;
    m_state->SetStreams(streams);
    m_state->SetVSPushConstants(0, 0, true);
    // The first draws' vertex shader is ready before them; a failure here is met again at the draw.
    m_tfx_vs.Get(0, [this] { return make_tfx_vs({}); });

    // The masks confine the stencil write to bit 0, and each pixel that passes stores the
    // reference's low bit. With reference 1, a stencil value of 0x80 becomes 0x81; the upper seven
    // bits survive.
    DepthStencilDesc date{};
    date.stencil_enable = true;
    date.stencil_read_mask = date.stencil_write_mask = 1;
    date.stencil_fail = date.depth_fail = StencilOp::Keep;
    date.pass = StencilOp::Replace;
    date.stencil_func = Compare::Always;
    m_date_dss = m_device->CreateDepthStencilState(date);
    BlendDesc no_writes{};
    no_writes.write_mask = 0;
    m_date_bs = m_device->CreateBlendState(no_writes);
    // The primitive-ID image keeps the lowest primitive that reaches each pixel.
    m_primid_bs = m_device->CreateBlendState(
        {true, D3D::Blend::One, D3D::Blend::One, D3D::BlendOp::Min, D3D::Blend::One, D3D::Blend::Zero,
         D3D::BlendOp::Add, 0x1});

    // These come from the convert source too, compiled with PIXEL_SHADER and a macro named after
    // the entry, such as __ps_primid_image_init_0__. A fresh macro list in each round keeps the
    // previous entry's macro out.
    for (size_t n = 0; n < m_primid_init_ps.size(); ++n) {
        const std::string entry = fmt::format("ps_primid_image_init_{}", n);
        ShaderMacroList m;
        m.Add("PIXEL_SHADER", 1);
        m.Add(fmt::format("__{}__", entry).c_str(), 1);
        if (!(m_primid_init_ps[n] = create_ps(*convert, m.Pointers(), entry.c_str()))) return false;
    }

    // Skipped below feature level 11.0, where cas_pipelines is false; where the flag is set, a CAS
    // failure fails the whole creation.
    if (m_features.cas_pipelines && !create_cas_shaders()) return false;
    if (!create_imgui_resources()) return false;

    if (m_feature_level < FeatureLevel::L11_0)
        ImGuiManager::QueueOSDMessage(
            "d3d11_feature_level_warning", "\xef\x81\xb1",
            Host::TranslateView("GS", "The Direct3D 11 renderer is running at feature level 10.0, which is not "
                                      "supported; update the graphics driver or hardware."),
            10.0f);

    // The cast in the next statement holds because CreateSurface gives a GSTexture11 or null once
    // the device exists. A null surface makes Create fail.
    m_placeholder = CreateSurface(m_feature_level >= FeatureLevel::L11_0 ? 14 : 6, 1, 1, 1, GSTexture::Format::Color);
    m_state->SetPlaceholderTarget(static_cast<GSTexture11*>(m_placeholder));
    return m_placeholder != nullptr;
}

// Builds the pixel shaders in list order, so a position in m_convert.ps is the list index, not the
// id. Each macro is defined for each shader, with 0 where a trait is absent.
bool GSDevice11::create_convert_shaders(std::string_view source) {
    for (u32 i = 0; i < kConvertShaderCount; ++i) {
        const ConvertShaderSource s = ConvertShaderEntry(i);
        const u8 id = s.id;
        ShaderMacroList m;
        m.Add("PIXEL_SHADER", 1);
        m.Add("HAS_BILN", s.bilinear);
        // These tests use the id, not the list index i. Id 12, for instance, gets integer output
        // and float32 input as 1, and stencil and float32 output as 0.
        m.Add("HAS_STENCIL_OUTPUT", id >= 3 && id <= 6);
        m.Add("HAS_INTEGER_OUTPUT", id == 2 || id == 12 || id == 13);
        m.Add("HAS_DEPTH_OUTPUT", s.depth_output);
        m.Add("HAS_FLOAT32_INPUT", id == 1 || (id >= 12 && id <= 16) || id == 21);
        m.Add("HAS_FLOAT32_OUTPUT", id == 1 || (id >= 17 && id <= 21));
        m.Add(fmt::format("__{}__", s.entry).c_str(), 1);
        if (!(m_convert.ps[i] = create_ps(source, m.Pointers(), s.entry))) return false;
    }
    return true;
}

// Creates the CPU-written geometry buffers and hands them to the state cache in one go at the end.
// A failure returns before that, so the cache does not see a partial set.
bool GSDevice11::create_stream_buffers() {
    const u32 dynamic_write = CpuAccess::Write;
    if (!(m_vb = m_device->CreateBuffer({kVertexBufferSize, Usage::Dynamic, Bind::VertexBuffer, dynamic_write, 0, 0},
                                        nullptr))) {
        LogError("D3D11: Failed to create vertex buffer.");
        return false;
    }
    if (!(m_ib = m_device->CreateBuffer({kIndexBufferSize, Usage::Dynamic, Bind::IndexBuffer, dynamic_write, 0, 0},
                                        nullptr))) {
        LogError("D3D11: Failed to create index buffer.");
        return false;
    }
    StreamBuffers streams;
    streams.vertex = m_vb;
    streams.index = m_ib;
    m_context->IASetIndexBuffer(m_ib);

    if (m_features.vs_expand) {
        if (!(m_expand_vb = m_device->CreateBuffer({kVertexBufferSize, Usage::Dynamic, Bind::ShaderResource,
                                                    dynamic_write, Misc::BufferStructured, 32},
                                                   nullptr))) {
            LogError("D3D11: Failed to create expand vertex buffer.");
            return false;
        }
        // The view counts elements, not bytes: 0x2000000 / 32 = 1048576. The divisor must match
        // the structure stride given to CreateBuffer.
        if (!(m_expand_vb_srv = m_device->CreateBufferView(m_expand_vb, kVertexBufferSize / 32))) {
            LogError("D3D11: Failed to create expand vertex buffer SRV.");
            return false;
        }
        m_device->VSSetShaderResource(0, m_expand_vb_srv);
        // An immutable buffer takes its contents at creation and cannot be filled later, which is
        // why the indices are generated first; the vector can go afterwards.
        std::vector<u8> indices(kExpandIndexBufferSize);
        GSDevice::GenerateExpansionIndexBuffer(indices.data());
        if (!(m_expand_ib = m_device->CreateBuffer(
                  {kExpandIndexBufferSize, Usage::Immutable, Bind::IndexBuffer, 0, 0, 0}, indices.data()))) {
            LogError("D3D11: Failed to create expand index buffer.");
            return false;
        }
        streams.structured_vertex = m_expand_vb;
        streams.expand_index = m_expand_ib;
    }
    if (m_features.aa1_vertex_expand) {
        if (!(m_vs_ib = m_device->CreateBuffer({kVSIndexBufferSize, Usage::Dynamic, Bind::ShaderResource,
                                                dynamic_write, Misc::BufferStructured, 4},
                                               nullptr))) {
            LogError("D3D11: Failed to create vertex shader index buffer.");
            return false;
        }
        if (!(m_vs_ib_srv = m_device->CreateBufferView(m_vs_ib, kVSIndexBufferSize / 4))) {
            LogError("D3D11: Failed to create vertex shader index buffer SRV.");
            return false;
        }
        m_device->VSSetShaderResource(5, m_vs_ib_srv);
        streams.vs_index = m_vs_ib;
    }
    m_state->SetStreams(streams);
    return true;
}

// Order counts within this function: vs_expand and reserved4 are assigned before
// depth_feedback_loop and aa1_vertex_expand, which are worked out from them.
void GSDevice11::detect_features() {
    const bool level11 = m_feature_level >= FeatureLevel::L11_0;
    m_features.vs_expand = level11 && !GSConfig.DisableVertexShaderExpand;
    m_features.reserved4 = GSConfig.OverrideTextureBarriers != 0;
    const auto texture2d = [this](u32 format) {
        return (m_device->GetFormatSupport(format) & FormatSupport::Texture2D) != 0;
    };
    m_features.bc1_3_textures =
        texture2d(Format::BC1_Unorm) && texture2d(Format::BC2_Unorm) && texture2d(Format::BC3_Unorm);
    m_features.bc7_textures = texture2d(Format::BC7_Unorm);
    m_features.framebuffer_fetch = false;
    m_features.stencil_buffer = true;
    m_features.cas_pipelines = level11;
    m_features.sample_own_target = level11;
    m_features.depth_feedback_loop = GSConfig.DepthFeedbackMode == 2 && m_features.reserved4;
    m_features.aa1_vertex_expand =
        GSConfig.HWAA1 && m_features.vs_expand && (m_features.texture_barrier || m_features.reserved4);
    // The largest 2D texture side Direct3D guarantees: 16384 at feature level 11.0, 8192 at 10.0.
    m_max_texture_size = level11 ? 16384 : 8192;
    m_conservative_depth = level11;
    const u32 rgba16 = m_device->GetFormatSupport(Format::R16G16B16A16_Unorm);
    m_rgba16_unorm_blend = (rgba16 & FormatSupport::RenderTarget) && (rgba16 & FormatSupport::Blendable);
    m_feature_level_11 = level11;
    // Starts from the device's answer and drops to false at the first format in class 1 or 6,
    // among formats 1 to 10, that lacks typed unordered access; the loop condition then ends the
    // search. Below level 11.0 neither the device query nor the loop body runs.
    bool rov = level11 && m_device->ROVsSupported();
    for (u8 f = 1; rov && f <= 10; ++f) {
        if (!IsFormatClass1Or6(static_cast<GSTexture::Format>(f))) continue;
        rov = (m_device->GetFormatSupport(DXGIFormat(f)) & FormatSupport::TypedUnorderedAccessView) != 0;
    }
    m_features.rov = rov;
    log_capabilities();
}

void GSDevice11::log_capabilities() {
    if (GetMaxLogLevel() < LogLevel::Info) return;
    LogInfo("D3D11: DXTn Texture Compression: %s", supported(m_features.bc1_3_textures));
    LogInfo("D3D11: BC6/7 Texture Compression: %s", supported(m_features.bc7_textures));
    LogInfo("D3D11: Conservative Depth: %s", supported(m_conservative_depth));
    LogInfo("D3D11: Depth Testing and Sampling: %s", supported(m_features.sample_own_target));
    LogInfo("D3D11: RGBA16 UNORM Hardware Blending: %s", supported(m_rgba16_unorm_blend));
    LogInfo("D3D11: Rasterizer Ordered Views: %s", supported(m_features.rov));
}

bool GSDevice11::create_cas_shaders() {
    if (!(m_cas_cb = create_constant_buffer(kCASConstantsSize))) return false;
    std::optional<std::string> cas = m_platform->ReadShaderSource("shaders/dx11/cas.hlsl");
    if (!cas) return false;
    const auto read = [this](const char* name) { return m_platform->ReadShaderSource(name); };
    if (!GetCASShaderSource(*cas, read)) return false;
    // Both shaders share the entry main and differ by this macro. Both are tried before the check,
    // so one message covers either failure.
    ShaderMacroList m;
    m.AddString("CAS_SHARPEN_ONLY", "1");
    m_cas_sharpen = create_cs(*cas, m.Pointers(), "main");
    m_cas_upscale = create_cs(*cas, nullptr, "main");
    if (m_cas_sharpen && m_cas_upscale) return true;
    LogError("D3D11: Failed to create CAS compute shaders.");
    return false;
}

bool GSDevice11::create_imgui_resources() {
    const std::optional<std::string> source = m_platform->ReadShaderSource("shaders/dx11/imgui.fx");
    if (!source) return false;
    static constexpr InputElement layout[] = {
        {"POSITION", 0, Format::R32G32_Float, 0},
        {"TEXCOORD", 0, Format::R32G32_Float, 8},
        {"COLOR", 0, Format::R8G8B8A8_Unorm, 16},
    };
    if (!create_vs(*source, nullptr, "vs_main", m_imgui.vs, m_imgui.layout, layout, 3)) return false;
    if (!(m_imgui.ps = create_ps(*source, nullptr, "ps_main"))) return false;
    // Alpha accumulates instead of being scaled by itself: 0.5 drawn over 0.5 gives 0.5 + 0.5 x
    // 0.5 = 0.75. Colour uses the usual source-alpha mix.
    BlendDesc blend{true, BlendValue::SrcAlpha, BlendValue::InvSrcAlpha, BlendValue::OpAdd, BlendValue::One,
                    BlendValue::InvSrcAlpha, BlendValue::OpAdd, 0xF};
    m_imgui.blend = m_device->CreateBlendState(blend);
    m_imgui.depth = m_convert.dss;
    m_imgui.linear = m_convert.ln;
    m_imgui.constants = create_constant_buffer(64);
    return m_imgui.blend && m_imgui.constants;
}

// The order is the point: the placeholder texture goes while the device can still take its object
// back, queries and objects are released next, then the helpers that use the context, then the
// context, the device and last the platform's Close.
void GSDevice11::Destroy() {
    delete m_placeholder;
    m_placeholder = nullptr;
    GSDevice::Destroy();
    if (m_surface) m_surface->Destroy();
    m_surface.reset();
    if (m_timing) m_timing->ReleaseQueries();
    if (m_stats) m_stats->ReleaseQueries();
    // Needs m_device, which is reset below; run later, it would return at once and free nothing.
    release_all_objects();
    if (m_state) m_state->Reset();
    if (m_shader_cache) m_shader_cache->Close();
    m_shader_cache.reset();
    m_imgui_pass.reset();
    m_timing.reset();
    m_stats.reset();
    m_state.reset();
    m_context.reset();
    m_device.reset();
    m_platform->Close();
}

void GSDevice11::release_all_objects() {
    if (!m_device) return;
    release(m_convert.il);
    release(m_convert.vs);
    for (auto& ps : m_convert.ps) release(ps);
    release(m_convert.dss);
    release(m_convert.dss_write);
    // Counts down with an unsigned index: the test reads i before the decrement, so the loop
    // visits 15 to 0 and stops without using a wrapped value.
    for (size_t i = m_convert.bs.size(); i-- > 0;) release(m_convert.bs[i]);
    release(m_convert.ln);
    release(m_convert.pt);
    release(m_present.il);
    release(m_present.vs);
    for (auto& ps : m_present.ps) release(ps);
    release(m_present.cb);
    for (auto& ps : m_merge_ps) release(ps);
    release(m_merge_cb);
    release(m_merge_bs);
    for (auto& ps : m_interlace_ps) release(ps);
    release(m_interlace_cb);
    release(m_shadeboost_ps);
    release(m_shadeboost_cb);
    release(m_fxaa_ps);
    release(m_date_dss);
    release(m_date_bs);
    release(m_primid_bs);
    release_tfx_caches();
    for (auto& ps : m_primid_init_ps) release(ps);
    release(m_cas_cb);
    release(m_cas_upscale);
    release(m_cas_sharpen);
    release(m_imgui.layout);
    release(m_imgui.vs);
    release(m_imgui.ps);
    release(m_imgui.blend);
    release(m_imgui.constants);
    // Also forgets the borrowed depth state and sampler, which were freed with m_convert;
    // releasing them here too would free them twice.
    m_imgui = {};
    release(m_expand_vb_srv);
    release(m_vs_ib_srv);
    release(m_vb);
    release(m_ib);
    release(m_expand_vb);
    release(m_expand_ib);
    release(m_vs_ib);
    release(m_vs_cb);
    release(m_vs_push_cb);
    release(m_ps_cb);
    release(m_rs);
    // New buffers of a later Create hold nothing yet. Were the shadows kept, equal data would look
    // already uploaded and the upload would be skipped.
    m_present_shadow.clear();
    m_merge_shadow.clear();
    m_interlace_shadow.clear();
    m_shadeboost_shadow.clear();
}

// Before the device exists the base class answers instead. The new texture object belongs to the
// caller, who deletes it, as Destroy does with the placeholder.
GSTexture* GSDevice11::CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format) {
    if (!m_device) return GSDevice::CreateSurface(type, width, height, levels, format);
    const Texture2DDesc desc = SurfaceDesc(type, u32(width), u32(height), u32(levels), u8(format));
    s32 result = 0;
    Texture* texture = m_device->CreateTexture2D(desc, result);
    if (!texture) {
        LogError("D3D11: Failed to allocate %dx%d surface", width, height);
        return nullptr;
    }
    return new GSTexture11(*this, texture, desc, type, format);
}

GSDownloadTexture* GSDevice11::CreateDownloadTexture(u32 w, u32 h, GSTexture::Format format) {
    if (!m_device) return GSDevice::CreateDownloadTexture(w, h, format);
    return GSDownloadTexture11::Create(*this, w, h, format).release();
}

void GSDevice11::CommitClear(GSTexture* t) {
    // dynamic_cast yields null for a null pointer or another texture type, such as the base class
    // may make without a device, and then nothing happens.
    if (auto* t11 = dynamic_cast<GSTexture11*>(t)) t11->CommitClear();
}

bool GSDevice11::SetGPUTimingEnabled(bool enabled) { return m_timing && m_timing->SetEnabled(enabled); }

bool GSDevice11::SetGPUStatsEnabled(bool enabled) { return m_stats && m_stats->SetEnabled(enabled); }

float GSDevice11::GetAndResetAccumulatedGPUTime() { return m_timing ? m_timing->GetAndResetAccumulatedMs() : 0.0f; }

std::array<u64, 2> GSDevice11::GetAndResetGPUStats() {
    return m_stats ? m_stats->GetAndReset() : std::array<u64, 2>{0, 0};
}
