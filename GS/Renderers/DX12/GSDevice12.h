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
#include "GS/Renderers/DX12/GSShaderCache12.h"

#include <memory>
#include <string>
#include <vector>

class GSTexture12;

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
                         kDirtyStencilRef = 1u << 21;

    explicit GSDevice12(std::unique_ptr<D3D12::Platform> platform);
    ~GSDevice12() override;

    bool Create(u8 vsync_mode, bool allow_present_throttle) override;
    void Destroy() override;
    RenderAPI GetRenderAPI() const override { return RenderAPI::D3D12; }
    bool SupportsExclusiveFullscreen() const override { return true; }
    bool HasSurface() const override { return m_swap_chain && m_swap_chain->Exists(); }
    void DestroySurface() override;
    void ResizeWindow(s32 width, s32 height, float scale) override;
    PresentResult BeginPresent(bool frame_skip) override;
    void EndPresent() override;
    std::string GetDriverInfo() const override;
    bool SetGPUTimingEnabled(bool enabled) override;
    bool SetGPUStatsEnabled(bool enabled) override;
    float GetAndResetAccumulatedGPUTime() { return m_frames.GetAndResetAccumulatedGPUTime(); }
    std::array<u64, 2> GetAndResetGPUStats() { return m_frames.GetAndResetGPUStats(); }

    GSTexture* CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format) override;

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

    u32 m_dirty_flags = kDirtyAll;
    bool m_in_render_pass = false;
    GSTexture12* m_current_render_target = nullptr;
    GSTexture12* m_current_render_target2 = nullptr;
    GSTexture12* m_current_depth_target = nullptr;
    u8 m_stencil_ref = 0;
};
