#pragma once
// The device that draws with Vulkan: it owns the instance, the GPU's logical device, the memory, the three
// frames in flight with their command buffers, the render-pass cache and the stream buffers. Textures,
// stream buffers and read-backs reach it through g_gs_device.

#include "GS/Renderers/Common/GSAdapterInfo.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "GS/Renderers/Vulkan/Memory/VKMemoryAllocator.h"
#include "GS/Renderers/Vulkan/VKDeviceCore.h"
#include "GS/Renderers/Vulkan/VKStreamBuffer.h"
#include "GS/Renderers/Vulkan/VKTFXShaders.h"
#include "GS/Renderers/Vulkan/VKSwapChain.h"
#include "GS/Renderers/Vulkan/VKUtilityPipelines.h"

#include "common/GPUSpinPredictor.h"
#include "common/Types.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class GSTextureVK;

class GSDeviceVK final : public GSDevice {
public:
    static constexpr u32 kNumCommandBuffers = 3;
    static constexpr u32 kVertexBufferSize = 0x2000000;
    static constexpr u32 kIndexBufferSize = 0x1000000;
    static constexpr u32 kVsResourceBufferSize = 0x1000000;
    static constexpr u32 kVertexUniformBufferSize = 0x800000;
    static constexpr u32 kFragmentUniformBufferSize = 0x800000;
    static constexpr u32 kTextureUploadBufferSize = 0x4000000;
    static constexpr u32 kExpandIndexBufferSize = 0x2FFF4;

    enum class WaitType : u8 { None = 0, Sleep = 1, Spin = 2 };

    struct FrameResources {
        VkCommandPool command_pool = VK_NULL_HANDLE;
        std::array<VkCommandBuffer, 2> command_buffers{}; // [0] uploads ahead of the draws, [1] draws
        VkFence fence = VK_NULL_HANDLE;
        u64 fence_counter = 0;
        s32 spin_id = -1;
        u32 submit_time_ns = 0;
        bool init_buffer_used = false;
        bool timestamp_written = false;
        u32 stats_query_state = 0; // 0 none, 1 begun, 2 ended and waiting to be read
        std::vector<std::function<void()>> cleanup_resources;
    };

    GSDeviceVK();
    ~GSDeviceVK() override;

    // The live Vulkan device, or null when g_gs_device is another kind.
    static GSDeviceVK* GetInstance();

    // Every usable GPU; empty when Vulkan cannot be loaded or has no GPU.
    static std::vector<GSAdapterInfo> GetAdapterList();

    bool Create(u8 vsync_mode, bool allow_present_throttle) override;
    void Destroy() override;
    RenderAPI GetRenderAPI() const override { return RenderAPI::Vulkan; }
    std::string GetDriverInfo() const override;
    bool SetGPUTimingEnabled(bool enabled) override;
    bool SetGPUStatsEnabled(bool enabled) override;
    float GetAndResetAccumulatedGPUTime() override;
    // Vertex- and fragment-shader invocations of the completed frames since the last call.
    std::array<u64, 2> GetAndResetGPUStats() override;

    // Presentation into the window's swap chain (none without a window).
    bool HasSurface() const override { return m_swap_chain != nullptr; }
    bool UpdateWindow() override;
    void DestroySurface() override;
    void ResizeWindow(s32 width, s32 height, float scale) override;
    void SetVSyncMode(u8 mode, bool allow_present_throttle) override;
    PresentResult BeginPresent(bool frame_skip) override;
    void PresentRect(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect, u32 shader,
                     float time, bool linear) override;
    void EndPresent() override;
    VKSwapChain* GetSwapChain() const { return m_swap_chain.get(); }
    bool IsSwapChainOutOfDate() const { return m_swap_chain_out_of_date; }
    const VKDeviceCore& GetCore() const { return m_core; }

    // Objects of the device.
    VkInstance GetVulkanInstance() const { return m_core.instance; }
    VkPhysicalDevice GetPhysicalDevice() const { return m_core.physical_device; }
    VkDevice GetDevice() const { return m_core.device; }
    VkQueue GetGraphicsQueue() const { return m_core.graphics_queue; }
    const VkPhysicalDeviceLimits& GetLimits() const { return m_core.device_properties.limits; }
    const VKOptionalExtensions& GetOptionalExtensions() const { return m_core.optional_extensions; }
    VKMemoryAllocator& GetAllocator() { return m_allocator; }
    VkDescriptorPool GetGlobalDescriptorPool() const { return m_global_descriptor_pool; }
    u32 GetDebugErrorCount() const { return m_core.debug_error_count; }
    bool IsDebugDevice() const { return m_core.debug; }
    // Feedback-loop layout mode: the attachment feedback-loop layout without rasterization-order access.
    bool UseFeedbackLoopLayout() const {
        return m_core.optional_extensions.vk_ext_attachment_feedback_loop_layout &&
               !m_core.optional_extensions.vk_ext_rasterization_order_attachment_access;
    }
    VkFormat LookupNativeFormat(GSTexture::Format format) const;

    // Render passes, cached by their attachments and operations.
    VkRenderPass GetRenderPass(VkFormat color_format, VkFormat depth_format,
                               VkAttachmentLoadOp color_load = VK_ATTACHMENT_LOAD_OP_LOAD,
                               VkAttachmentStoreOp color_store = VK_ATTACHMENT_STORE_OP_STORE,
                               VkAttachmentLoadOp depth_load = VK_ATTACHMENT_LOAD_OP_LOAD,
                               VkAttachmentStoreOp depth_store = VK_ATTACHMENT_STORE_OP_STORE,
                               VkAttachmentLoadOp stencil_load = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                               VkAttachmentStoreOp stencil_store = VK_ATTACHMENT_STORE_OP_DONT_CARE,
                               bool color_feedback_loop = false, bool depth_sampling = false);
    VkRenderPass GetRestartRenderPass(VkRenderPass render_pass);
    static u32 RenderPassKey(VkFormat color_format, VkFormat depth_format, VkAttachmentLoadOp color_load,
                             VkAttachmentStoreOp color_store, VkAttachmentLoadOp depth_load,
                             VkAttachmentStoreOp depth_store, VkAttachmentLoadOp stencil_load,
                             VkAttachmentStoreOp stencil_store, bool color_feedback_loop, bool depth_sampling);
    size_t GetRenderPassCacheSize() const { return m_render_pass_cache.size(); }
    bool InRenderPass() const { return m_current_render_pass != VK_NULL_HANDLE; }
    void BeginRenderPass(VkRenderPass render_pass, VkFramebuffer framebuffer, const VkRect2D& area);
    void EndRenderPass();

    // Frames in flight.
    VkCommandBuffer GetCurrentCommandBuffer() const { return m_current_command_buffer; }
    VkCommandBuffer GetInitCommandBuffer();
    u32 GetCurrentFrame() const { return m_current_frame; }
    const FrameResources& GetFrame(u32 i) const { return m_frames[i]; }
    u64 GetCurrentFenceCounter() const { return m_frames[m_current_frame].fence_counter; }
    u64 GetCompletedFenceCounter() const { return m_completed_fence_counter; }
    bool IsDeviceLost() const { return m_device_lost; }
    void WaitForFenceCounter(u64 counter);
    void PollCompletedCommandBuffers();
    void ExecuteCommandBuffer(WaitType wait);
    void SpinWhileFenceNotReady(VkFence fence);
    void WaitForDeviceIdle();

    // GPU spinning around read-backs (GSDeviceVKSpin.cpp).
    static constexpr u32 kSpinFramesAfterReadback = 30;
    struct SpinResources {
        VkCommandPool command_pool = VK_NULL_HANDLE;
        VkCommandBuffer command_buffer = VK_NULL_HANDLE;
        VkSemaphore semaphore = VK_NULL_HANDLE; // only with a spin queue of its own
        VkFence fence = VK_NULL_HANDLE;
        u32 cycles = 0;
        bool in_progress = false;
    };
    // Submits, waits and, with the option on, keeps the GPU spinning through the next frames.
    void ExecuteCommandBufferForReadback();
    // A presented frame: the predictor starts its next frame and spinning runs one frame less.
    void SpinFramePresented();
    bool IsSpinSupported() const { return m_core.spin_supported; }
    bool IsSpinQueueGraphics() const { return m_core.spin_queue_is_graphics; }
    u32 GetSpinFramesLeft() const { return m_spin_frames_left; }
    const SpinResources& GetSpinResources(u32 slot) const { return m_spin_resources[slot]; }
    VkPipeline GetSpinPipeline() const { return m_spin_pipeline; }
    VkBuffer GetSpinBuffer() const { return m_spin_buffer; }
    bool IsSpinBufferInitialized() const { return m_spin_buffer_initialized; }
    u32 GetSpinSubmitCount() const { return m_spin_submit_count; }
    u32 GetSpinCalibrationCount() const { return m_spin_calibration_count; }
    const GPUSpinPredictor& GetSpinPredictor() const { return m_spin_manager; }
    // For tests: a device opened after this call behaves as one without a spin queue.
    void ForceSpinUnsupported() { m_force_spin_unsupported = true; }
    // For tests: a device opened after this call times spins on GPU time alone.
    void ForceNoCalibratedTimestamps() { m_force_no_calibration = true; }

    // Destruction once the frame being recorded has completed on the GPU.
    void DeferBufferDestruction(VkBuffer buffer, VKAllocation allocation);
    void DeferImageDestruction(VkImage image, VKAllocation allocation);
    void DeferImageViewDestruction(VkImageView view);
    void DeferFramebufferDestruction(VkFramebuffer framebuffer);

    // A device-local index buffer filled once through a staging copy in the init command buffer.
    bool AllocatePreinitializedGPUBuffer(u32 size, VkBuffer* buffer, VKAllocation* allocation,
                                         const std::function<void(void*)>& fill);

    VKStreamBuffer& GetVertexStreamBuffer() { return m_vertex_stream_buffer; }
    VKStreamBuffer& GetIndexStreamBuffer() { return m_index_stream_buffer; }
    VKStreamBuffer& GetVertexUniformStreamBuffer() { return m_vertex_uniform_stream_buffer; }
    VKStreamBuffer& GetFragmentUniformStreamBuffer() { return m_fragment_uniform_stream_buffer; }
    VKStreamBuffer& GetTextureStreamBuffer() { return m_texture_stream_buffer; }
    bool InPresent() const { return m_in_present; }

    // The fixed pipelines and the layouts they and the draw path are made with.
    const VKUtilityPipelines& GetUtilityPipelines() const { return m_utility; }
    VkPipelineLayout GetUtilityPipelineLayout() const { return m_utility_pipeline_layout; }
    VkPipelineLayout GetTFXPipelineLayout() const { return m_tfx_pipeline_layout; }
    VkDescriptorSet GetTFXDescriptorSet() const { return m_tfx_descriptor_set; }

    // Stretches and the post-processing passes (their own files).
    void DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                              ShaderConvertRequest request, bool linear) override;
    void DrawMultiStretchRects(const MultiStretchRect* rects, u32 count, GSTexture* dTex,
                               ShaderConvertRequest request) override;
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
    void DoShadeBoost(GSTexture* sTex, GSTexture* dTex, const float params[4]) override;
    void DoFXAA(GSTexture* sTex, GSTexture* dTex) override;
    bool DoCAS(GSTexture* sTex, GSTexture* dTex, bool sharpen_only, const std::array<u32, 12>& constants) override;
    // Utility quads drawn so far: every stretch and post-processing pass counts one.
    u32 GetUtilityDrawCount() const { return m_utility_draw_count; }

    // For tests: makes the next vkEndCommandBuffer of the draw buffer report this result.
    void ForceNextEndResult(VkResult result) { m_forced_end_result = result; }
    u32 GetSubmitCount() const { return m_submit_count; }

    // Hardware draws: shader variants and pipelines made on first use, and the draw state recorded only
    // where it changed.
    enum DirtyFlags : u32 {
        DIRTY_FLAG_TFX_TEXTURES = 0x7F, // one bit per binding 0-6
        DIRTY_FLAG_TFX_UBO = 1u << 7,
        DIRTY_FLAG_UTILITY_TEXTURE = 1u << 8,
        DIRTY_FLAG_BLEND_CONSTANTS = 1u << 9,
        DIRTY_FLAG_LINE_WIDTH = 1u << 10,
        DIRTY_FLAG_INDEX_BUFFER = 1u << 11,
        DIRTY_FLAG_VIEWPORT = 1u << 12,
        DIRTY_FLAG_SCISSOR = 1u << 13,
        DIRTY_FLAG_PIPELINE = 1u << 14,
        DIRTY_FLAG_VS_CONSTANT_BUFFER = 1u << 15,
        DIRTY_FLAG_PS_CONSTANT_BUFFER = 1u << 16,
        DIRTY_FLAG_VS_PUSH = 1u << 17,
        DIRTY_FLAG_ALL = (1u << 18) - 1,
    };
    enum class PipelineLayoutKind : u8 { None = 0, TFX = 1, Utility = 2 };
    static constexpr u32 kNumTFXTextures = 7;

    VkShaderModule FetchTFXVertexModule(GSHWDrawConfig::VSSelector sel);
    VkShaderModule FetchTFXFragmentModule(const GSHWDrawConfig::PSSelector& sel);
    VkPipeline LookupTFXPipeline(const TFXPipelineSelector& sel);
    size_t GetTFXPipelineCount() const { return m_tfx_pipelines.size(); }
    bool HasTFXFragmentModule(const GSHWDrawConfig::PSSelector& sel) const {
        return m_tfx_fragment_shaders.count(sel) != 0;
    }
    VKShaderFeatures ShaderFeatures() const;

    bool ApplyTFXDrawState(bool fail_hard);
    void ApplyUtilityDrawState();
    void UnbindTexture(GSTextureVK* tex);
    void SetTFXTexture(u32 binding, GSTextureVK* tex);
    void SetUtilityTexture(GSTextureVK* tex, VkSampler sampler);
    void SetPipeline(VkPipeline pipeline);
    void SetIndexBuffer(VkBuffer buffer);
    void SetBlendConstant(u8 constant);
    void SetLineWidth(float width);
    void SetViewport(const VkViewport& vp);
    void SetScissor(const GSVector4i& rc);
    void SetVSConstantBuffer(const GSHWDrawConfig::VSConstantBuffer& cb);
    void SetPSConstantBuffer(const GSHWDrawConfig::PSConstantBuffer& cb);
    // Commands the two apply steps recorded since the device opened.
    u32 GetStateCommandCount() const { return m_state_commands; }

    // Targets, render passes, uploads and utility draws.
    void BindRenderTargets(GSTextureVK* colour, GSTextureVK* depth, const GSVector4i& scissor, u8 flags);
    void BeginUtilityRenderPass(GSTextureVK* target, const GSVector4i& area, const GSVector4i& drawn,
                                bool may_discard);
    void ExecuteCommandBufferForReason(bool wait, const char* reason);
    // The reason formatted first; the render pass is left closed.
    void ExecuteCommandBufferForReasonFmt(bool wait, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool IASetVertexBuffer(const void* data, u32 stride, u32 count, u32 align_multiplier = 1);
    bool UploadIndices(VKStreamBuffer& buffer, const u16* data, u32 count);
    void DrawUtilityRect(const GSVector4& src, const GSVector4& dst, const GSVector2i& size);
    void DrawIndexedPrimitive();
    void CopyRect(GSTexture* src, GSTexture* dst, const GSVector4i& rect, u32 dest_x, u32 dest_y) override;
    GSTexture* CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format) override;
    // Command pool and fence of the uploader's own, submitting into the graphics queue (VKTextureUploader).
    std::unique_ptr<GSTextureUploader> CreateTextureUploader() override;
    GSDownloadTexture* CreateDownloadTexture(u32 w, u32 h, GSTexture::Format format) override;
    VkSampler GetSampler(GSHWDrawConfig::SamplerSelector sel);
    void ClearSamplerCache() override;
    VkSampler GetPointSampler() const { return m_point_sampler; }
    VkSampler GetLinearSampler() const { return m_linear_sampler; }
    GSTextureVK* GetCurrentColour() const { return m_current_colour; }
    GSTextureVK* GetCurrentDepth() const { return m_current_depth; }
    const void* GetColorClipTarget() const { return m_colclip_target; }
    // For tests: makes the next vkCreateSampler fail with this result.
    void ForceNextSamplerResult(VkResult result) { m_forced_sampler_result = result; }

    // One draw of the hardware renderer.
    void RenderHW(GSHWDrawConfig& config) override;

private:
    bool OpenDevice();
    // The swap chain on the core's surface and its first (blank) frame.
    bool CreateSwapChainForWindow();
    void RenderBlankFrame();
    // Opens the present pass on the current swap-chain image, clearing or keeping its contents.
    bool BeginPresentPass(VkAttachmentLoadOp load);
    // A mid-frame submission while the present pass is open: the pass resumes on the same image.
    void ExecuteInPresentPass(WaitType wait);
    // The window as the swap chain was made for it (its real size).
    void TakeSwapChainWindowInfo();
    void RenderImGui();
    // The present pass's one texture, pushed into the utility layout's set 0.
    void PushPresentTexture(VkCommandBuffer cmd, VkSampler sampler, VkImageView view);
    void DestroyPresentResources();
    bool CreateAllocator();
    bool CreateGlobalDescriptorPool();
    bool CreateCommandBuffers();
    bool DeriveFeatureSupport();
    bool CreateBuffers();
    bool CreateDummyTexture();
    bool CreatePipelineLayouts();
    bool CreateUtilityPipelines();
    bool CreatePersistentDescriptorSets();
    VKUtilityContext UtilityContext();
    void DestroyResources();

    void ActivateCommandBuffer(u32 index);
    void WaitForCommandBufferCompletion(u32 index);
    void CommandBufferCompleted(u32 index);
    // Runs the clean-up of every frame up to that counter, oldest first.
    void CompleteFramesUpTo(u64 counter);
    // False when the frame was not submitted. With a swap chain it also presents its image and acquires
    // the next one.
    bool SubmitCommandBuffer(VKSwapChain* present_swap_chain = nullptr);
    VkRenderPass CreateCachedRenderPass(u32 key);

    bool InitSpinResources();
    void DestroySpinResources();
    // Spin cycles to queue after the frame being submitted (0 for none); sets its predictor record.
    u32 SpinDecision(FrameResources& f);
    // Frees the frame's spin slot for a new spin and stamps the submission time.
    void PrepareSpinSubmission(FrameResources& f, u32 spin_cycles);
    VkSemaphore SpinSignalSemaphore(u32 spin_cycles) const;
    void SubmitSpinCommand(u32 slot, u32 cycles);
    void SpinCommandCompleted(u32 slot);
    void PollCompletedSpins();
    void ReportFrameSpinTiming(const FrameResources& f, const u64 ts[2]);
    void CalibrateSpinTimestamp();
    GPUSpinPredictor m_spin_manager;
    VkDescriptorSetLayout m_spin_descriptor_set_layout = VK_NULL_HANDLE;
    VkPipelineLayout m_spin_pipeline_layout = VK_NULL_HANDLE;
    VkPipeline m_spin_pipeline = VK_NULL_HANDLE;
    VkBuffer m_spin_buffer = VK_NULL_HANDLE;
    VKAllocation m_spin_buffer_allocation = nullptr;
    VkDescriptorSet m_spin_descriptor_set = VK_NULL_HANDLE;
    std::array<SpinResources, kNumCommandBuffers> m_spin_resources{};
    double m_qpc_ns_per_tick = 1.0;
    double m_spin_timestamp_offset = 0.0;
    bool m_spin_buffer_initialized = false;
    bool m_recalibrate_on_wait = false;
    bool m_warned_uncalibrated_spin = false;
    bool m_force_spin_unsupported = false;
    bool m_force_no_calibration = false;
    u32 m_spin_submit_count = 0;
    u32 m_spin_calibration_count = 0;

    VKDeviceCore m_core;
    VKMemoryAllocator m_allocator;
    VkCommandBuffer m_current_command_buffer = VK_NULL_HANDLE;
    VkDescriptorPool m_global_descriptor_pool = VK_NULL_HANDLE;
    VkQueryPool m_timestamp_query_pool = VK_NULL_HANDLE;
    VkQueryPool m_stats_query_pool = VK_NULL_HANDLE;
    float m_accumulated_gpu_time = 0.0f;
    u64 m_accumulated_stats[2] = {};
    bool m_gpu_timing_enabled = false;
    bool m_stats_enabled = false;
    u32 m_spin_frames_left = 0;
    u32 m_draws_in_command_buffer = 0;

    std::array<FrameResources, kNumCommandBuffers> m_frames{};
    u64 m_next_fence_counter = 1;
    u64 m_completed_fence_counter = 0;
    u32 m_current_frame = 0;
    bool m_device_lost = false;
    bool m_in_present = false;
    u32 m_submit_count = 0;

    std::map<u32, VkRenderPass> m_render_pass_cache;
    VkRenderPass m_current_render_pass = VK_NULL_HANDLE;
    u32 m_max_framebuffer_width = 0;
    u32 m_max_framebuffer_height = 0;

    VKStreamBuffer m_vertex_stream_buffer;
    VKStreamBuffer m_index_stream_buffer;
    VKStreamBuffer m_vs_resource_stream_buffer;
    VKStreamBuffer m_vertex_uniform_stream_buffer;
    VKStreamBuffer m_fragment_uniform_stream_buffer;
    VKStreamBuffer m_texture_stream_buffer;
    VkBuffer m_expand_index_buffer = VK_NULL_HANDLE;
    VKAllocation m_expand_index_allocation = nullptr;

    std::unique_ptr<GSTextureVK> m_dummy_texture;
    VkFramebuffer m_dummy_framebuffer = VK_NULL_HANDLE;

    VkDescriptorSetLayout m_utility_ds_layout = VK_NULL_HANDLE;
    VkPipelineLayout m_utility_pipeline_layout = VK_NULL_HANDLE;
    VkDescriptorSetLayout m_tfx_uniform_ds_layout = VK_NULL_HANDLE;
    VkDescriptorSetLayout m_tfx_texture_ds_layout = VK_NULL_HANDLE;
    VkPipelineLayout m_tfx_pipeline_layout = VK_NULL_HANDLE;
    VkDescriptorSet m_tfx_descriptor_set = VK_NULL_HANDLE;
    VKUtilityPipelines m_utility;

    VkResult m_forced_end_result = VK_SUCCESS;

    std::unique_ptr<VKSwapChain> m_swap_chain;
    bool m_swap_chain_out_of_date = false;
    // A source that is not a Vulkan texture is drawn from this copy.
    std::unique_ptr<GSTextureVK> m_present_source;
    bool ReadTFXSource();
    void DestroyTFXObjects();
    VkPipeline BuildTFXPipeline(const TFXPipelineSelector& sel);
    void InitializeDrawState();
    void ResetBoundDrawState();
    void DestroySamplers();
    void CountStateCommand() { ++m_state_commands; }
    void ApplyFixedDrawState();
    void BeginClearRenderPass(VkRenderPass render_pass, VkFramebuffer framebuffer, const VkRect2D& area,
                              const VkClearValue* clears, u32 num_clears);
    void IssueHWDraw(const GSHWDrawConfig& config, GSTextureVK* colour_read, GSTextureVK* depth_read,
                     bool one_barrier, bool full_barrier);
    void DrawBatch(const GSHWDrawConfig& config, u32 first_index, u32 count);
    void SetupStencilDATE(GSTextureVK* colour, GSTextureVK* depth, u8 datm, const GSVector4i& area);
    GSTextureVK* SetupPrimIDDATE(GSHWDrawConfig& config, GSTextureVK* rt, GSTextureVK* ds);
    bool UploadDrawGeometry(GSHWDrawConfig& config);
    // A copy of the draw's area of its own target, for a device that cannot read the target it draws to.
    GSTextureVK* CopyDrawTarget(const GSHWDrawConfig& config, GSTextureVK* colour);
    void ReuseOpenPass(const GSHWDrawConfig& config, GSTextureVK* tex, GSTextureVK** colour, GSTextureVK** ds,
                       TFXPipelineSelector* sel);
    void BindOrderedAccessTargets(GSTextureVK* colour, GSTextureVK* depth, bool discard_colour, bool discard_depth);
    void ResolveColorClip(GSTextureVK* rt, GSTextureVK* ds, const GSVector4i& bind_area, bool feedback);
    void BeginHWRenderPass(const TFXPipelineSelector& sel, const GSHWDrawConfig& config, GSTextureVK* colour,
                           GSTextureVK* depth);
    // Inside a pass that samples its depth target: the depth tests and the store after it wait for the reads
    // before it (the pass's own dependency).
    void OrderDepthReads();

    std::string m_tfx_source;
    std::unordered_map<u8, VkShaderModule> m_tfx_vertex_shaders;
    std::unordered_map<GSHWDrawConfig::PSSelector, VkShaderModule, PSSelectorHash> m_tfx_fragment_shaders;
    std::unordered_map<TFXPipelineSelector, VkPipeline, TFXPipelineSelectorHash> m_tfx_pipelines;

    std::array<GSTextureVK*, kNumTFXTextures> m_tfx_textures{};
    VkSampler m_tfx_sampler = VK_NULL_HANDLE;
    u8 m_tfx_sampler_sel = 0;
    GSTextureVK* m_utility_texture = nullptr;
    VkSampler m_utility_sampler = VK_NULL_HANDLE;
    GSHWDrawConfig::VSConstantBuffer m_vs_cb_cache;
    GSHWDrawConfig::PSConstantBuffer m_ps_cb_cache;
    std::array<u32, 2> m_uniform_offsets{};
    u8 m_blend_constant = 0;
    float m_line_width = 1.0f;
    VkBuffer m_index_buffer = VK_NULL_HANDLE;
    VkViewport m_viewport{};
    GSVector4i m_scissor{};
    VkPipeline m_current_pipeline = VK_NULL_HANDLE;
    std::array<u32, 4> m_vertex_push{};
    std::array<u32, 4> m_last_vertex_push{};
    PipelineLayoutKind m_current_pipeline_layout = PipelineLayoutKind::None;
    u32 m_dirty_flags = DIRTY_FLAG_ALL;
    u32 m_state_commands = 0;

    VkRect2D m_current_render_area{};
    VkFramebuffer m_current_framebuffer = VK_NULL_HANDLE;
    GSTextureVK* m_current_colour = nullptr;
    GSTextureVK* m_current_depth = nullptr;
    u8 m_current_target_flags = 0;
    VkSampler m_point_sampler = VK_NULL_HANDLE;
    VkSampler m_linear_sampler = VK_NULL_HANDLE;
    std::unordered_map<u8, VkSampler> m_sampler_cache;
    VkResult m_forced_sampler_result = VK_SUCCESS;
    u32 m_vertex_first = 0, m_vertex_count = 0;
    u32 m_index_first = 0, m_index_count = 0;
    // The colour-clip target, kept across the draws of one clipped run until a resolve.
    // The base's colour-clip target, which this device makes.
    GSTextureVK* colclip() const;
    GSVector4i m_colclip_update_area{};

    // Utility draws of the stretches and passes (GSDeviceVKStretch.cpp).
    void DoStretchRect(GSTextureVK* sTex, const GSVector4& sRect, GSTextureVK* dTex, const GSVector4& dRect,
                       VkPipeline pipeline, bool linear, bool allow_discard);
    void PushUtilityConstants(const void* data, u32 size);
    void PushConvertConstants(const GSTexture* dst);
    // One run of rectangles with one source, filtering and mask (GSDeviceVKMultiStretch.cpp).
    void DoMultiStretchRects(const MultiStretchRect* rects, u32 count, GSTextureVK* dTex,
                             ShaderConvertRequest request);
    // The pipeline must match the destination's render pass, so the format picks among a shader's forms.
    VkPipeline ConvertPipeline(u32 request, GSTexture::Format dst) const;
    void DrawConversion(GSTexture* sTex, GSTexture* dTex, const GSVector4& dRect, ShaderConvert shader,
                        const u32 constants[8]);
    u32 m_utility_draw_count = 0;
};

// With the debug device: heaps of device-local memory that the host sees and that are under 512 MiB get a
// limit of 0 bytes (logged once each); the rest unlimited. Returns how many were limited.
u32 DebugDeviceHeapLimits(const VkPhysicalDeviceMemoryProperties& props, VkDeviceSize* limits);

// "vulkan\n" and one line per GPU: name|type|0xVENDOR|driver version|API version|1 for the GPU in use.
std::string FormatVulkanDeviceInfo(const std::vector<GSAdapterInfo>& adapters, const std::string& current);
