/*
 * Holds the renderer's state: the Direct3D device and context, the helpers that work on the
 * context, and the shaders, buffers and fixed states of the passes. Create fills these members and
 * Destroy empties them; in between, the draw and pass methods share them. Shaders and states of
 * the hardware draw are looked up by selector in caches, while the convert, present, merge and
 * interlace shaders are built up front. Copies of the last uploaded constants let a pass skip an
 * unchanged upload.
 */
#pragma once
// The Direct3D 11 back end of the device layer: creation with its capability log, textures, the windowed
// swap chain and each presented frame, the driver information and the utility passes. Direct3D itself
// comes from a platform object (the real one on Windows), so that all of this runs on every platform.

#include "GS/Renderers/Common/GSDevice.h"
#include "GS/Renderers/DX11/D3D11Device.h"
#include "GS/Renderers/DX11/D3D11GPUQueries.h"
#include "GS/Renderers/DX11/D3D11ImGuiPass.h"
#include "GS/Renderers/DX11/D3D11StateCache.h"
#include "GS/Renderers/DX11/D3D11UtilityRules.h"
#include "GS/Renderers/DX11/D3DCompileHLSL.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GSTexture11;

// The macros of one compile in the order added, and the null-ended pointer array the compiler takes.
class ShaderMacroList {
public:
    void Add(const char* name, int value);
    void AddString(const char* name, std::string definition);
    // The returned array belongs to the list; a compile must finish with it before the list
    // changes or goes away.
    const D3D::ShaderMacro* Pointers();
    void Clear();
    size_t Count() const { return m_entries.size(); }

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
    // A member, so that the array Pointers returns outlives the call; it owns no text.
    std::vector<D3D::ShaderMacro> m_pointers;
};

// Construction does little: Create must run before the device, context or state accessors are
// used, and Destroy undoes it. Direct3D objects held as raw pointers are owned by this class and
// freed through release(), not by delete.
class GSDevice11 final : public GSDevice {
public:
    // 32 MiB and 16 MiB. The vertex size also serves the structured vertex buffer, which at a
    // stride of 32 holds 1048576 vertices.
    static constexpr u32 kVertexBufferSize = 0x2000000, kIndexBufferSize = 0x1000000;
    // 196596 bytes. This must cover what GenerateExpansionIndexBuffer writes, since that call is
    // given no length.
    static constexpr u32 kExpandIndexBufferSize = 0x2FFF4;
    // Room for 0x1000000 / 4 = 4194304 indices of four bytes.
    static constexpr u32 kVSIndexBufferSize = 0x1000000;
    // Direct3D 11 needs constant buffer sizes in multiples of 16 bytes, so a block that grows has
    // to be rounded up, for example from 100 to 112.
    static constexpr u32 kPresentConstantsSize = 96, kMergeConstantsSize = 32, kInterlaceConstantsSize = 16,
                         kShadeBoostConstantsSize = 16, kCASConstantsSize = 48;
    static constexpr u32 kVSConstantsSize = 48, kPSConstantsSize = 272;
    // The convert list's order: 40 shaders by id and variant, then ps_copy and ps_rta_correction for each
    // colour mask.
    static constexpr u32 kCopyMaskBase = 40, kRTAMaskBase = 56;

    // Takes ownership; the platform must not be null, since Create and Destroy use it unchecked.
    explicit GSDevice11(std::unique_ptr<D3D11::Platform> platform);
    ~GSDevice11() override;

    bool Create(u8 vsync_mode, bool allow_present_throttle) override;
    void Destroy() override;
    RenderAPI GetRenderAPI() const override { return RenderAPI::D3D11; }
    bool SupportsExclusiveFullscreen() const override { return true; }

    // The surface object exists even for a surfaceless window, so its presence alone is not enough
    // and Exists() is asked too.
    bool HasSurface() const override { return m_surface && m_surface->Exists(); }
    void DestroySurface() override;
    bool UpdateWindow() override;
    void ResizeWindow(s32 width, s32 height, float scale) override;
    void SetVSyncMode(u8 mode, bool allow_present_throttle) override;
    PresentResult BeginPresent(bool frame_skip) override;
    void EndPresent() override;
    std::string GetDriverInfo() const override;
    bool SetGPUTimingEnabled(bool enabled) override;
    bool SetGPUStatsEnabled(bool enabled) override;
    void ClearSamplerCache() override;
    void RenderHW(GSHWDrawConfig& config) override;

    GSTexture* CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format) override;
    GSDownloadTexture* CreateDownloadTexture(u32 w, u32 h, GSTexture::Format format) override;

    void DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                              ShaderConvertRequest request, bool linear) override;
    void PresentRect(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect, u32 shader,
                     float time, bool linear) override;
    void DrawMultiStretchRects(const MultiStretchRect* rects, u32 count, GSTexture* dst,
                               ShaderConvertRequest request) override;
    void CopyRect(GSTexture* src, GSTexture* dst, const GSVector4i& rect, u32 dest_x, u32 dest_y) override;
    void UpdateCLUTTexture(GSTexture* sTex, float sScale, u32 offsetX, u32 offsetY, GSTexture* dTex, u32 dOffset,
                           u32 dSize) override;
    void ConvertToIndexedTexture(GSTexture* sTex, float sScale, u32 offsetX, u32 offsetY, u32 SBW, u32 SPSM,
                                 GSTexture* dTex, u32 DBW, u32 DPSM) override;
    void FilteredDownsampleTexture(GSTexture* sTex, GSTexture* dTex, u32 downsample_factor,
                                   const GSVector2i& clamp_min, const GSVector4& dRect) override;
    void DoMerge(GSTexture* sTex[3], GSVector4* sRect, GSTexture* dTex, GSVector4* dRect, u64 pmode, u64 extbuf,
                 u32 colour, bool linear) override;
    void DoInterlace(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect, u32 shader,
                     bool linear, const GSVector4& constants) override;
    void DoFXAA(GSTexture* sTex, GSTexture* dTex) override;
    void DoShadeBoost(GSTexture* sTex, GSTexture* dTex, const float params[4]) override;
    // The twelve u32 constants make 48 bytes, which is kCASConstantsSize.
    bool DoCAS(GSTexture* sTex, GSTexture* dTex, bool sharpen_only, const std::array<u32, 12>& constants) override;

    // The common quad pass under every stretch; a null destination draws into the bound target.
    void DrawStretchRect(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect,
                         D3D11::PixelShader* ps, D3D11::Buffer* ps_cb, D3D11::BlendState* bs, bool linear);
    void CommitClear(GSTexture* t);

    // The hardware draw's steps: its shader variants and states by selector, the destination-alpha stencil,
    // its textures, and the draws with the copies they read from.
    void SetupVS(GSHWDrawConfig::VSSelector sel, const GSHWDrawConfig::VSConstantBuffer* cb);
    void SetupPS(const GSHWDrawConfig::PSSelector& sel, const GSHWDrawConfig::PSConstantBuffer* cb,
                 GSHWDrawConfig::SamplerSelector ssel);
    void SetupOM(GSHWDrawConfig::DepthStencilSelector dssel, u64 blend_key, u8 afix);
    void SetupDATE(GSTexture* colour, GSTexture* ds, u8 datm, const GSVector4i& area);
    void BindDrawTextures(GSHWDrawConfig& c, GSTexture* primid);
    void SendHWDraw(GSHWDrawConfig& c, GSTexture* colour_copy, GSTexture11* colour, GSTexture* depth_copy,
                    GSTexture11* depth_source, bool one, bool full);
    void CopyHazardTargets(GSHWDrawConfig& c, GSTexture11* colour, GSTexture* colour_copy, GSTexture11* depth_source,
                           GSTexture* depth_copy, const GSVector4i& r);
    void CopyDrawArea(GSHWDrawConfig& c, GSTexture11* colour, GSTexture* colour_copy, GSTexture11* depth_source,
                      GSTexture* depth_copy);
    // Entry counts, one for each selector cache. GetTFXCacheSizes fills it by position, so the
    // order here has to match its list.
    struct TFXCacheSizes {
        size_t vs, ps, samplers, depth_stencil, blend;
    };
    TFXCacheSizes GetTFXCacheSizes() const {
        return {m_tfx_vs.Size(), m_tfx_ps.Size(), m_tfx_samplers.Size(), m_tfx_dss.Size(), m_tfx_bs.Size()};
    }

    // Textures that outlive the device's objects give nothing back.
    bool HasD3DDevice() const { return m_device != nullptr; }
    // Dereferenced unchecked: valid from the moment Create opens the device until Destroy.
    // HasD3DDevice tells whether it is there.
    D3D11::Device& D3DDevice() { return *m_device; }
    D3D11::Context& D3DContext() { return *m_context; }
    D3D11::StateCache& State() { return *m_state; }
    u32 GetFeatureLevel() const { return m_feature_level; }
    bool ConservativeDepth() const { return m_conservative_depth; }
    bool RGBA16UnormBlend() const { return m_rgba16_unorm_blend; }
    bool FeatureLevel11() const { return m_feature_level_11; }
    bool TearingSupported() const { return m_tearing_supported; }
    const D3D::ShaderBlobCache* ShaderCache() const { return m_shader_cache.get(); }
    // Takes the list index, not the shader id, and does no range check. The copy shader for colour
    // mask 5 is at kCopyMaskBase + 5 = 45, and the ps_rta_correction one at 56 + 5 = 61.
    D3D11::PixelShader* ConvertShader(u32 index) const { return m_convert.ps[index]; }
    const D3D11::ImGuiObjects& ImGuiResources() const { return m_imgui; }
    GSTexture* PlaceholderTarget() const { return m_placeholder; }

private:
    // Takes the pointer by reference so that the member itself becomes null and a second release
    // does nothing. After the device is gone it just clears the pointer.
    template <typename T> void release(T*& object) {
        if (object && m_device) m_device->Release(object);
        object = nullptr;
    }
    // Kept as one cache value, because an input layout is made against a particular shader's
    // signature.
    struct TFXVertexShader {
        D3D11::VertexShader* vs = nullptr;
        D3D11::InputLayout* il = nullptr; // none for expanded vertices
    };
    TFXVertexShader make_tfx_vs(GSHWDrawConfig::VSSelector sel);
    void set_tfx_depth_stencil(GSHWDrawConfig::DepthStencilSelector dssel);
    void release_tfx_caches();
    // Stretches the colour-clip target back onto the frame over the area and gives it back to the pool.
    void resolve_colclip(GSTexture* rt, const GSVector4i& area);
    void release_all_objects();
    bool create_swap_chain();
    void detect_features();
    void log_capabilities();
    std::optional<std::vector<u8>> compile(D3D::ShaderType type, std::string_view source, const D3D::ShaderMacro* m,
                                           const char* entry);
    bool create_vs(std::string_view source, const D3D::ShaderMacro* m, const char* entry, D3D11::VertexShader*& vs,
                   D3D11::InputLayout*& layout, const D3D11::InputElement* elements, u32 count);
    D3D11::PixelShader* create_ps(std::string_view source, const D3D::ShaderMacro* m, const char* entry);
    D3D11::ComputeShader* create_cs(std::string_view source, const D3D::ShaderMacro* m, const char* entry);
    D3D11::Buffer* create_constant_buffer(u32 size);
    bool create_convert_shaders(std::string_view source);
    bool create_stream_buffers();
    bool create_cas_shaders();
    bool create_imgui_resources();
    // Each buffer needs a shadow of its own; one shared between two buffers would let an upload to
    // the first hide a change due in the second.
    void upload_if_changed(D3D11::Buffer* buffer, std::vector<u8>& shadow, const void* data, u32 size);
    // Four vertices of the rectangle over a target of tw x th, drawn as a strip with the pixel input.
    void draw_quad(D3D11::InputLayout* il, D3D11::VertexShader* vs, GSTexture* sTex, const GSVector4& sRect,
                   const GSVector4& dRect, float tw, float th, D3D11::PixelShader* ps, D3D11::Buffer* ps_cb,
                   bool linear);
    void draw_multi_stretch_run(const MultiStretchRect* rects, u32 count, float w, float h);
    void render_imgui();

    // Members are destroyed in reverse order, so the platform, declared first, outlives the
    // device, context and surface it handed out.
    std::unique_ptr<D3D11::Platform> m_platform;
    std::unique_ptr<D3D11::Device> m_device;
    std::unique_ptr<D3D11::Context> m_context;
    std::unique_ptr<D3D11::Surface> m_surface;

    D3D11::Buffer* m_vb = nullptr;
    D3D11::Buffer* m_ib = nullptr;
    // Together with its view and m_expand_ib, this stays null unless vs_expand is set; m_vs_ib and
    // its view need aa1_vertex_expand.
    D3D11::Buffer* m_expand_vb = nullptr;
    D3D11::Buffer* m_expand_ib = nullptr;
    D3D11::Buffer* m_vs_ib = nullptr;
    D3D11::ShaderResourceView* m_expand_vb_srv = nullptr;
    D3D11::ShaderResourceView* m_vs_ib_srv = nullptr;
    GSTexture* m_placeholder = nullptr;

    u32 m_feature_level = D3D11::FeatureLevel::L10_0;
    bool m_tearing_supported = false;
    // Worked out in detect_features; m_conservative_depth and m_feature_level_11 both mean level
    // 11.0 or higher.
    bool m_conservative_depth = false, m_rgba16_unorm_blend = false, m_feature_level_11 = false;
    bool m_debug = false;
    u32 m_vendor_pci_id = 0;

    // Declared after the context and before the ImGui pass, so destruction in reverse order also
    // removes users ahead of what they use.
    std::unique_ptr<D3D11::StateCache> m_state;
    std::unique_ptr<D3D11::GPUTiming> m_timing;
    std::unique_ptr<D3D11::GPUStats> m_stats;
    std::unique_ptr<D3D11::ImGuiPass> m_imgui_pass;

    // One set shared beyond the convert pass: the ImGui objects borrow its depth state and
    // sampler.
    struct Convert {
        D3D11::InputLayout* il = nullptr;
        D3D11::VertexShader* vs = nullptr;
        std::array<D3D11::PixelShader*, D3D11::kConvertShaderCount> ps{};
        D3D11::DepthStencilState* dss = nullptr;       // no depth
        D3D11::DepthStencilState* dss_write = nullptr; // depth always, written
        std::array<D3D11::BlendState*, 16> bs{};
        D3D11::SamplerState* ln = nullptr;
        D3D11::SamplerState* pt = nullptr;
    } m_convert;
    struct Present {
        D3D11::InputLayout* il = nullptr;
        D3D11::VertexShader* vs = nullptr;
        std::array<D3D11::PixelShader*, 8> ps{};
        D3D11::Buffer* cb = nullptr;
    } m_present;
    std::array<D3D11::PixelShader*, 2> m_merge_ps{};
    D3D11::Buffer* m_merge_cb = nullptr;
    D3D11::BlendState* m_merge_bs = nullptr;
    std::array<D3D11::PixelShader*, 5> m_interlace_ps{};
    D3D11::Buffer* m_interlace_cb = nullptr;
    D3D11::PixelShader* m_shadeboost_ps = nullptr;
    D3D11::Buffer* m_shadeboost_cb = nullptr;
    // Not among the shaders Create builds itself, so it is null after creation, yet
    // release_all_objects frees it.
    D3D11::PixelShader* m_fxaa_ps = nullptr;
    // The CAS objects stay null at feature level 10.0, where cas_pipelines is off.
    D3D11::Buffer* m_cas_cb = nullptr;
    D3D11::ComputeShader* m_cas_upscale = nullptr;
    D3D11::ComputeShader* m_cas_sharpen = nullptr;
    D3D11::DepthStencilState* m_date_dss = nullptr;
    D3D11::BlendState* m_date_bs = nullptr;
    D3D11::BlendState* m_primid_bs = nullptr;
    // The caches hold raw Direct3D pointers, which are handed back through release_tfx_caches
    // while the device still exists.
    D3D::TFX::SelectorCache<u8, TFXVertexShader> m_tfx_vs;
    D3D::TFX::SelectorCache<GSHWDrawConfig::PSSelector, D3D11::PixelShader*, D3D::TFX::PixelSelectorHash> m_tfx_ps;
    D3D::TFX::SelectorCache<u8, D3D11::SamplerState*> m_tfx_samplers;
    D3D::TFX::SelectorCache<u8, D3D11::DepthStencilState*> m_tfx_dss;
    D3D::TFX::SelectorCache<u64, D3D11::BlendState*, D3D::TFX::KeyHash64> m_tfx_bs;
    // The constant blocks last uploaded by the hardware draw.
    std::array<u8, kVSConstantsSize> m_vs_cb_shadow{};
    std::array<u8, kPSConstantsSize> m_ps_cb_shadow{};
    std::array<D3D11::PixelShader*, 4> m_primid_init_ps{};
    // Partly borrowed: its depth state and linear sampler belong to m_convert and must not be
    // released through it.
    D3D11::ImGuiObjects m_imgui;
    D3D11::Buffer* m_vs_cb = nullptr;
    // The state cache's streams hold this pointer as well, so replacing the buffer means setting
    // the streams again.
    D3D11::Buffer* m_vs_push_cb = nullptr;
    D3D11::Buffer* m_ps_cb = nullptr;
    D3D11::RasterizerState* m_rs = nullptr;
    // The contents last uploaded to each constant buffer of the passes: an upload only when they change.
    std::vector<u8> m_present_shadow, m_merge_shadow, m_interlace_shadow, m_shadeboost_shadow;
    // compile() uses it unchecked, so shaders can be made only after Create sets it.
    std::unique_ptr<D3D::ShaderBlobCache> m_shader_cache;
    std::string m_tfx_source;
    u32 m_viewport_w = 0, m_viewport_h = 0;
    D3D11::Rect m_scissor;
};
