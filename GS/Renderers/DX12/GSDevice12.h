#pragma once
// The Direct3D 12 back end of the device layer: creation with its feature report, the fixed descriptor
// heaps, the three frames in flight with their rings, textures and read-backs, the windowed swap chain and
// each presented frame, and the driver information. Direct3D 12 comes from a platform object (the real one
// on Windows), so that all of this runs, and is tested, on every platform.

#include "GS/Renderers/Common/GSDevice.h"
#include "GS/Renderers/DX12/D3D12Api.h"
#include "GS/Renderers/DX12/D3D12DescriptorHeapManager.h"
#include "GS/Renderers/DX12/D3D12Frames.h"
#include "GS/Renderers/DX12/D3D12StreamBuffer.h"
#include "GS/Renderers/DX12/D3D12TFXPipelines.h"
#include "GS/Renderers/DX12/GSShaderCache12.h"
#include "GS/Renderers/DX11/D3DTFXSelectors.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class GSTexture12;
class D3D12GraphicsPipelineBuilder;

class GSDevice12 final : public GSDevice {
public:
    static constexpr u32 kVertexBufferSize = 0x2000000, kIndexBufferSize = 0x1000000,
                         kVertexShaderResourceSize = 0x1000000, kUniformBufferSize = 0x800000,
                         kTextureBufferSize = 0x4000000;
    static constexpr u32 kDescriptorHeapSize = 32768, kRTVHeapSize = 16384, kDSVHeapSize = 16384,
                         kSamplerHeapSize = 1024;
    static constexpr u32 kShaderModel = 0x51;
    // Bits of the draw state that must be applied again before the next draw; all of them after a
    // submission or an invalidation.
    static constexpr u32 kDirtyAll = (1u << 22) - 1;
    static constexpr u32 kDirtyVSExpandConstants = 1u << 12, kDirtyViewport = 1u << 16,
                         kDirtyScissor = 1u << 17, kDirtyRenderTarget = 1u << 18,
                         kDirtyStencilRef = 1u << 21, kDirtyTFXSampler = 1u << 3;

    explicit GSDevice12(std::unique_ptr<D3D12::Platform> platform);
    ~GSDevice12() override;

    bool Create(u8 vsync_mode, bool allow_present_throttle) override;
    void Destroy() override;
    RenderAPI GetRenderAPI() const override { return RenderAPI::D3D12; }
    bool SupportsExclusiveFullscreen() const override { return true; }
    bool HasSurface() const override { return m_swap_chain && m_swap_chain->Exists(); }
    void DestroySurface() override;
    void ResizeWindow(s32 width, s32 height, float scale) override;
    void SetVSyncMode(u8 mode, bool allow_present_throttle) override;
    bool UpdateWindow() override;
    PresentResult BeginPresent(bool frame_skip) override;
    void EndPresent() override;
    std::string GetDriverInfo() const override;
    bool SetGPUTimingEnabled(bool enabled) override;
    bool SetGPUStatsEnabled(bool enabled) override;
    float GetAndResetAccumulatedGPUTime() override { return m_frames.GetAndResetAccumulatedGPUTime(); }
    std::array<u64, 2> GetAndResetGPUStats() override { return m_frames.GetAndResetGPUStats(); }
    std::optional<DescriptorHeapUsage> GetDescriptorHeapUsage() const override;

    GSTexture* CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format) override;
    GSDownloadTexture* CreateDownloadTexture(u32 width, u32 height, GSTexture::Format format) override;

    // The device's parts, for its textures and passes.
    D3D12::Device& GetD3DDevice() { return *m_device; }
    D3D12Frames& Frames() { return m_frames; }
    D3D12DescriptorHeapManager& GetDescriptorHeapManager() { return m_descriptor_heap_manager; }
    D3D12DescriptorHeapManager& GetRTVHeapManager() { return m_rtv_heap_manager; }
    D3D12DescriptorHeapManager& GetDSVHeapManager() { return m_dsv_heap_manager; }
    D3D12DescriptorHeapManager& GetSamplerHeapManager() { return m_sampler_heap_manager; }
    D3D12StreamBuffer& GetTextureStreamBuffer() { return m_texture_stream_buffer; }
    D3D12StreamBuffer& GetVertexStreamBuffer() { return m_vertex_stream_buffer; }
    D3D12StreamBuffer& GetIndexStreamBuffer() { return m_index_stream_buffer; }
    D3D12StreamBuffer& GetVertexUniformStreamBuffer() { return m_vertex_constant_buffer; }
    D3D12StreamBuffer& GetPixelUniformStreamBuffer() { return m_pixel_constant_buffer; }
    GSTexture12* GetDummyTexture() const { return m_null_texture.get(); }
    const D3D12::DeviceFeatures& GetD3DFeatures() const { return m_d3d_features; }
    u32 GetFeatureLevel() const { return m_feature_level; }
    bool IsDeviceLost() const { return m_device_lost; }
    GSShaderCache12* GetShaderCache() { return m_shader_cache.get(); }
    D3D12::RootSignature* GetUtilityRootSignature() const { return m_utility_root_signature.get(); }
    D3D12::RootSignature* GetTFXRootSignature() const { return m_tfx_root_signature.get(); }
    const std::string& GetTFXSource() const { return m_tfx_source; }

    // Submission in the middle of drawing: the reason is logged, an open render pass ends, the state is
    // invalidated.
    void ExecuteCommandListForReason(bool wait, const char* reason, ...);
    void ExecuteCommandListAndWait();
    bool ExecuteCommandList(bool wait);

    bool InRenderPass() const { return m_in_render_pass; }
    void EndRenderPass();
    void InvalidateCachedState();
    u32 GetDirtyFlags() const { return m_dirty_flags; }
    // A texture going away stops being a bound target.
    void UnbindTexture(GSTexture12* texture);
    GSTexture12* GetCurrentRenderTarget() const { return m_current_render_target; }

    static constexpr u32 kConvertPipelineCount = 72;
    // The conversion pipeline of a request: masked copies for COPY and RTA_CORRECTION without variants.
    D3D12::PipelineState* GetConvertPipeline(ShaderConvertRequest request) const;
    D3D12::PipelineState* GetConvertPipelineAt(u32 index) const { return m_convert[index].get(); }
    // [0] without a depth target, [1] with one.
    D3D12::PipelineState* GetColorClipSetupPipeline(bool depth) const { return m_colclip_setup[depth].get(); }
    D3D12::PipelineState* GetColorClipFinishPipeline(bool depth) const { return m_colclip_finish[depth].get(); }
    D3D12::PipelineState* GetDATEImageSetupPipeline(bool depth, u32 datm) const {
        return m_date_image_setup[depth][datm].get();
    }
    D3D12::PipelineState* GetPresentPipeline(u32 shader) const { return m_present[shader].get(); }
    D3D12::PipelineState* GetInterlacePipeline(u32 shader) const { return m_interlace[shader].get(); }
    D3D12::PipelineState* GetMergePipeline(u32 i) const { return m_merge[i].get(); }
    D3D12::PipelineState* GetImGuiPipeline() const { return m_imgui_pipeline.get(); }

    // The sampler of a sampler selector byte, made once in the sampler heap; false when the heap is full.
    bool GetSampler(D3D12DescriptorHandle* handle, u8 selector);
    static D3D::SamplerDesc SamplerDescOf(u8 selector);
    void ClearSamplerCache() override;
    const D3D12DescriptorHandle& GetPointSampler() const { return m_point_sampler; }
    const D3D12DescriptorHandle& GetLinearSampler() const { return m_linear_sampler; }
    size_t GetSamplerCacheSize() const { return m_samplers.size(); }

    // The overlay's draw lists as the device draws them (20-byte vertices, 16-bit indices).
    static constexpr u32 kImGuiVertexSize = 20;
    struct ImGuiDrawCommand {
        std::array<float, 4> clip;
        GSTexture12* texture; // none: the dummy texture
        u32 element_count, index_offset, vertex_offset;
    };
    struct ImGuiDrawList {
        const void* vertices = nullptr;
        u32 vertex_count = 0;
        const u16* indices = nullptr;
        u32 index_count = 0;
        std::vector<ImGuiDrawCommand> commands;
    };
    void DrawImGuiLists(const std::vector<ImGuiDrawList>& lists, float width, float height);

    // Utility drawing: the cached draw state, render passes and the rectangle passes.
    enum class RootSignatureKind : s8 { None = 0, TFX = 1, Utility = 2 };
    void ExecuteCommandListAndRestartRenderPass(bool wait, const char* reason);
    void BeginRenderPass(D3D12::BeginAccess colour_begin, D3D12::EndAccess colour_end, D3D12::BeginAccess depth_begin,
                         D3D12::EndAccess depth_end, D3D12::BeginAccess stencil_begin, D3D12::EndAccess stencil_end,
                         const std::array<float, 4>& clear_colour = {}, float clear_depth = 0, u8 clear_stencil = 0);
    void OMSetRenderTargets(GSTexture12* rt, GSTexture12* rt2, GSTexture12* ds, const GSVector4i& scissor,
                            bool depth_read_only, GSVector2i fallback_size);
    // The beginning access a target's base state asks for, with its clear values; the state becomes dirty.
    static D3D12::BeginAccess LoadOpFor(GSTexture* t, std::array<float, 4>* colour, float* depth);
    bool IASetVertexBuffer(const void* data, u32 stride, u32 count);
    bool UploadIndices(const u16* data, u32 count);
    void SetPrimitiveTopology(u32 topology);
    void SetPipeline(D3D12::PipelineState* pipeline);
    void SetUtilityRootSignature();
    void SetUtilityPushConstants(const void* data, u32 count);
    void SetUtilityTexture(GSTexture12* texture, const D3D12DescriptorHandle& sampler);
    void SetUtilityDescriptors(u64 srv_cpu, const D3D12DescriptorHandle& sampler);
    bool ApplyUtilityState();
    void DrawStretchRect(const GSVector4& sRect, const GSVector4& dRect, GSVector2i size);
    void DoStretchRect(GSTexture12* sTex, const GSVector4& sRect, GSTexture12* dTex, const GSVector4& dRect,
                       D3D12::PipelineState* pipeline, bool linear, bool allow_discard);
    void DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                              ShaderConvertRequest request, bool linear) override;
    void PresentRect(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect, u32 shader,
                     float time, bool linear) override;
    void UpdateCLUTTexture(GSTexture* sTex, float sScale, u32 offsetX, u32 offsetY, GSTexture* dTex, u32 dOffset,
                           u32 dSize) override;
    void ConvertToIndexedTexture(GSTexture* sTex, float sScale, u32 offsetX, u32 offsetY, u32 SBW, u32 SPSM,
                                 GSTexture* dTex, u32 DBW, u32 DPSM) override;
    void CopyRect(GSTexture* src, GSTexture* dst, const GSVector4i& rect, u32 dest_x, u32 dest_y) override;
    void DoInterlace(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect, u32 shader,
                     bool linear, const GSVector4& constants) override;
    void DoFXAA(GSTexture* sTex, GSTexture* dTex) override;
    void DoMerge(GSTexture* sTex[3], GSVector4* sRect, GSTexture* dTex, GSVector4* dRect, u64 pmode, u64 extbuf,
                 u32 colour, bool linear) override;
    void DoShadeBoost(GSTexture* sTex, GSTexture* dTex, const float params[4]) override;
    void FilteredDownsampleTexture(GSTexture* sTex, GSTexture* dTex, u32 downsample_factor,
                                   const GSVector2i& clamp_min, const GSVector4& dRect) override;
    void DrawMultiStretchRects(const MultiStretchRect* rects, u32 count, GSTexture* dst,
                               ShaderConvertRequest request) override;
    bool DoCAS(GSTexture* sTex, GSTexture* dTex, bool sharpen_only, const std::array<u32, 12>& constants) override;
    D3D12::PipelineState* GetCurrentPipeline() const { return m_current_pipeline; }
    u32 GetBaseVertex() const { return m_vertex.start; }
    u32 GetBaseIndex() const { return m_index.start; }

    // The hardware draw's bindings: view places 0 and 1 (texture, palette) feed the texture group, 2 to 6
    // (render-target view, primitive-id view, depth view, colour and depth unordered access) the target
    // group. Kind 0 the shader-resource view, 1 the feedback view, 2 the unordered-access view.
    static constexpr u32 kTFXTextureSlots = 7;
    void SetTFXTexture(u32 slot, GSTexture12* texture, bool check_state, u32 kind);
    void SetTFXUniforms(const void* vs_block, const void* ps_block);
    void SetTFXSampler(u8 selector);
    // False when uniform space or descriptors cannot be had even after a submission.
    bool ApplyTFXState(bool already_flushed = false);
    // One draw of the bound hardware state by the draw's vertex expansion.
    void DrawIndexedPrimitive(u8 expand, u32 offset, u32 count);
    const D3D12DescriptorHandle& GetTFXTexture(u32 slot) const { return m_tfx_textures[slot]; }
    RootSignatureKind GetRootSignatureKind() const { return m_root_kind; }

    // The hardware draw's shaders and pipelines, made on first use and kept; a failure is kept too.
    const std::optional<std::vector<u8>>& GetTFXVertexShader(GSHWDrawConfig::VSSelector sel);
    const std::optional<std::vector<u8>>& GetTFXPixelShader(const GSHWDrawConfig::PSSelector& sel);
    D3D12::PipelineStatePtr CreateTFXPipeline(const D3D12TFXPipelineSelector& sel);
    // False when the selector has no pipeline, else ApplyTFXState's answer.
    bool BindTFXPipeline(const D3D12TFXPipelineSelector& sel);
    size_t GetTFXPipelineCount() const { return m_tfx_pipelines.size(); }
    const D3D12TFXPipelineSelector& GetPipelineSelector() const { return m_pipeline_selector; }

    void RenderHW(GSHWDrawConfig& config) override;
    void SetupDATE(GSTexture* rt, GSTexture* ds, u8 datm, const GSVector4i& bbox);
    GSTexture12* SetupPrimitiveTrackingDATE(GSHWDrawConfig& config, GSVector2i size);
    bool UploadHWDrawVerticesAndIndices(const GSHWDrawConfig& config);
    void SendHWDraw(const GSHWDrawConfig& config, GSTexture12* draw_rt, GSTexture12* draw_rt2, bool rt_feedback,
                    bool rt2_feedback, bool one_barrier, bool full_barrier);
    void PSSetUnorderedAccess(GSTexture12* colour, GSTexture12* depth);
    void TextureBarrier(GSTexture12* texture);

    // Draws level `level` of a texture from level `source_level`; false (logged) when it cannot.
    bool RenderTextureMipmap(GSTexture12* texture, int level, int width, int height, int source_level);

private:
    bool CreateDevice();
    void CheckFeatures();
    bool CreateSwapChain();
    bool CreateSwapChainTextures();
    void DestroySwapChain();
    bool CreateDummyTexture();
    bool CreateRootSignatures();
    bool CreateBuffers();
    bool CreateStaticBuffer(u32 size, D3D12::ResourcePtr& buffer);
    void DestroyResources();
    void BeforeClose();
    void RenderImGui();
    bool InitializeSamplers();
    std::optional<std::vector<u8>> CompileShader(D3D::ShaderType type, const std::string& source,
                                                 const D3D::ShaderMacro* macros, const char* entry);
    // A missing file is reported to the host.
    std::optional<std::string> ReadUtilitySource(const char* name);
    void BeginQuadPipeline(D3D12GraphicsPipelineBuilder& gpb, const std::vector<u8>& vs);
    bool CompileConvertPipelines();
    bool CompilePresentPipelines();
    // Entries "ps_main0" ... of one file over the convert vertex shader (interlace, merge).
    bool CompileNumberedPipelines(const char* file, std::span<D3D12::PipelineStatePtr> pipelines, bool merge_blend);
    bool CompilePostProcessingPipelines();
    bool CreateCASPipelines();
    bool CompileImGuiPipeline();
    void DestroyPipelines();
    void ResetTFXBindings();
    // Bits 13 to 21 of the dirty set onto the list.
    void ApplyBaseState();
    // FXAA and ShadeBoost: the whole destination drawn from the source, its old contents discarded.
    void DoWholeTargetPass(GSTexture* sTex, GSTexture* dTex, D3D12::PipelineState* pipeline, bool linear,
                           const float* constants, u32 count);
    void DoMultiStretchRects(const MultiStretchRect* rects, u32 n, GSTexture12* dst, ShaderConvertRequest request);
    void DestroySamplers();
    void DestroyTFXCaches();
    void SetBlendConstant(u8 constant);
    // The kept colour-clip target drawn back into rt over the area, then given back to the pool.
    void ResolveColorClip(GSTexture12* rt, GSTexture12* ds, const GSVector4i& area);
    // The copy of the draw target a draw that reads it samples when there is no texture barrier.
    GSTexture12* CopyTargetForFeedback(const GSHWDrawConfig& config, GSTexture12* target, GSVector2i size);

    std::unique_ptr<D3D12::Platform> m_platform;
    std::unique_ptr<D3D12::Device> m_device;
    std::unique_ptr<D3D12::CommandQueue> m_command_queue;
    std::unique_ptr<D3D12::Fence> m_fence;
    D3D12Frames m_frames;
    D3D12DescriptorHeapManager m_descriptor_heap_manager, m_rtv_heap_manager, m_dsv_heap_manager,
        m_sampler_heap_manager;
    D3D12StreamBuffer m_vertex_stream_buffer, m_index_stream_buffer, m_vertex_shader_resource_buffer,
        m_vertex_constant_buffer, m_pixel_constant_buffer, m_texture_stream_buffer;
    D3D12::ResourcePtr m_expand_index_buffer;
    D3D12::RootSignaturePtr m_utility_root_signature, m_tfx_root_signature;
    std::unique_ptr<GSShaderCache12> m_shader_cache;
    std::unique_ptr<GSTexture12> m_null_texture;
    std::unique_ptr<D3D12::SwapChain> m_swap_chain;
    std::vector<std::unique_ptr<GSTexture12>> m_swap_chain_textures;
    u32 m_current_swap_chain_buffer = 0;
    std::string m_tfx_source;

    D3D12::DeviceFeatures m_d3d_features;
    u32 m_feature_level = 0;
    u32 m_vendor_id = 0;
    bool m_has_adapter_facts = false;
    D3D12::AdapterFacts m_adapter;
    bool m_using_allow_tearing = false;
    bool m_device_lost = false;
    bool m_debug = false;

    std::optional<std::vector<u8>> m_convert_vs;
    std::array<D3D12::PipelineStatePtr, kConvertPipelineCount> m_convert;
    std::array<D3D12::PipelineStatePtr, 2> m_colclip_setup, m_colclip_finish;
    std::array<std::array<D3D12::PipelineStatePtr, 4>, 2> m_date_image_setup;
    std::array<D3D12::PipelineStatePtr, 8> m_present;
    std::array<D3D12::PipelineStatePtr, 5> m_interlace;
    std::array<D3D12::PipelineStatePtr, 2> m_merge;
    D3D12::PipelineStatePtr m_fxaa_pipeline, m_shadeboost_pipeline, m_cas_upscale_pipeline, m_cas_sharpen_pipeline,
        m_imgui_pipeline;
    D3D12::RootSignaturePtr m_cas_root_signature;

    D3D::TFX::SelectorCache<u8, std::optional<std::vector<u8>>> m_tfx_vs;
    D3D::TFX::SelectorCache<GSHWDrawConfig::PSSelector, std::optional<std::vector<u8>>, D3D::TFX::PixelSelectorHash>
        m_tfx_ps;
    std::unordered_map<D3D12TFXPipelineSelector, D3D12::PipelineStatePtr, D3D12TFXPipelineSelectorHash>
        m_tfx_pipelines;
    D3D12TFXPipelineSelector m_pipeline_selector;

    std::array<D3D12DescriptorHandle, kTFXTextureSlots> m_tfx_textures{};
    D3D12DescriptorHandle m_tfx_textures_table, m_tfx_targets_table, m_tfx_sampler_table;
    std::array<u8, 48> m_vs_cb_cache{};
    std::array<u8, 272> m_ps_cb_cache{};
    std::array<u64, 2> m_tfx_constant_gpu{};
    std::array<u32, 4> m_tfx_expand_constants{};

    std::unordered_map<u8, D3D12DescriptorHandle> m_samplers;
    D3D12DescriptorHandle m_point_sampler, m_linear_sampler, m_tfx_sampler;
    u8 m_tfx_sampler_sel = 0;

    u32 m_dirty_flags = kDirtyAll;
    bool m_in_render_pass = false;
    GSTexture12* m_current_render_target = nullptr;
    GSTexture12* m_current_render_target2 = nullptr;
    GSTexture12* m_current_depth_target = nullptr;
    bool m_current_depth_read_only = false;
    u8 m_stencil_ref = 0;
    u8 m_blend_constant = 0;
    struct VertexView {
        u64 gpu = 0;
        u32 size = 0, stride = 0;
        bool operator==(const VertexView&) const = default;
    } m_vertex_view;
    struct IndexView {
        u64 gpu = 0;
        u32 size = 0, format = 0;
        bool operator==(const IndexView&) const = default;
    } m_index_view;
    struct Range {
        u32 start = 0, count = 0;
    } m_vertex, m_index;
    u32 m_topology = 0;
    std::array<float, 6> m_viewport{};
    GSVector4i m_scissor{};
    RootSignatureKind m_root_kind = RootSignatureKind::None;
    D3D12::PipelineState* m_current_pipeline = nullptr;
    D3D12DescriptorHandle m_utility_texture_gpu, m_utility_sampler_gpu;
    u64 m_utility_texture_cpu = 0, m_utility_sampler_cpu = 0;
};
