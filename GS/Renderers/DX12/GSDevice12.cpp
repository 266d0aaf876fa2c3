/*
 * Brings up and tears down the Direct3D 12 device, manages its swap chain and presents frames, and
 * holds the submission and cached-state rules the drawing code relies on. Create builds in
 * dependency order: device, features, m_frames, heaps, window, then buffers, shaders and
 * pipelines. Destroy waits for the GPU and releases all of that. Work is recorded on command lists
 * owned by m_frames, and a submission in the middle of drawing follows one pattern: EndRenderPass,
 * ExecuteCommandList, InvalidateCachedState. The dirty flags tie it together, since a fresh list
 * carries no state and the next draw must apply it again.
 */
#include "GS/Renderers/DX12/GSDevice12.h"

#include "GS/Renderers/DX12/D3D12Builders.h"
#include "GS/Renderers/DX12/GSDownloadTexture12.h"
#include "GS/Renderers/DX12/GSTexture12.h"

#include "common/Assertions.h"
#include "GS/GSState/GSConfig.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/Host.h"

#include <fmt/format.h>

#include <cstdarg>
#include <cstring>

namespace {

// The raw level holds the major version in bits 12 to 15 and the minor in bits 8 to 11, so 0xC100
// reads as 12 and 1. Levels below 11_0 fall to the default text.
const char* feature_level_name(u32 level) {
    switch (level) {
    case 0xB000: return "D3D_FEATURE_LEVEL_11_0";
    case 0xB100: return "D3D_FEATURE_LEVEL_11_1";
    case 0xC000: return "D3D_FEATURE_LEVEL_12_0";
    case 0xC100: return "D3D_FEATURE_LEVEL_12_1";
    case 0xC200: return "D3D_FEATURE_LEVEL_12_2";
    default: return "Unknown Feature Level";
    }
}

const char* supported(bool b) {
    return b ? "Supported" : "Not Supported";
}

// ExecuteCommandList(true) takes its mode from here, so the setting governs every waiting
// submission made through it, window changes and shutdown included, and not just read-backs.
D3D12Frames::WaitMode readback_wait() {
    return GSConfig.HWSpinCPUForReadbacks ? D3D12Frames::WaitMode::Spin : D3D12Frames::WaitMode::Sleep;
}

} // namespace

GSDevice12::GSDevice12(std::unique_ptr<D3D12::Platform> platform) : m_platform(std::move(platform)) {
    // The callback captures this, so it must stay valid for as long as m_frames can submit. It is
    // set before Create, because creating the swap chain already submits a list.
    m_frames.SetBeforeClose([this] { BeforeClose(); });
}

GSDevice12::~GSDevice12() {
    Destroy();
}

// Returns false without a log line when no device opens; queue and fence failures are logged with
// their result code. A failure after m_device is set leaves a partly built object, which Destroy
// can still take down because it tests m_device alone.
bool GSDevice12::CreateDevice() {
    m_debug = GSConfig.UseDebugDevice;
    D3D12::OpenedDevice opened = m_platform->OpenDevice(GSConfig.Adapter, m_debug);
    if (!opened.device) return false;
    // Only the device is moved out of opened; the adapter facts are copied from it afterwards.
    m_device = std::move(opened.device);
    m_vendor_id = opened.vendor_id;
    m_feature_level = opened.feature_level;
    m_adapter_name = opened.adapter_display_name;
    m_has_adapter_facts = opened.has_adapter_facts;
    m_adapter = opened.adapter;

    s32 result = D3D12::kOk;
    m_command_queue = m_device->CreateCommandQueue(result);
    if (!m_command_queue) {
        LogError("D3D12: Failed to create command queue: %08X", static_cast<u32>(result));
        return false;
    }
    m_fence = m_device->CreateFence(0, result);
    if (!m_fence) {
        LogError("D3D12: Failed to create fence: %08X", static_cast<u32>(result));
        return false;
    }
    return true;
}

// Must run before m_frames.Attach and CreateBuffers, which read its results: the barrier model,
// the memory architecture and aa1_vertex_expand.
void GSDevice12::CheckFeatures() {
    m_d3d_features = m_platform->QueryFeatures(*m_device);
    // f refers to the member and is not a copy, so the correction to enhanced_barriers further
    // down is visible through it as well.
    const D3D12::DeviceFeatures& f = m_d3d_features;
    m_features = {};
    m_features.vs_expand = !GSConfig.DisableVertexShaderExpand;
    m_features.primitive_id = true;
    // Only the value 0 turns texture barriers off; any other value leaves them on.
    m_features.texture_barrier = GSConfig.OverrideTextureBarriers != 0;
    m_features.avoid_same_frame_reuse = true;
    m_features.bc1_3_textures = f.bc1_3;
    m_features.bc7_textures = f.bc7;
    m_features.stencil_buffer = true;
    m_features.cas_pipelines = true;
    m_features.sample_own_target = true;
    // Reads vs_expand and texture_barrier, so it has to follow their assignments. CreateBuffers
    // sizes the expansion ring by this flag.
    m_features.aa1_vertex_expand = GSConfig.HWAA1 && m_features.vs_expand && m_features.texture_barrier;
    // Ordered views count as usable only if the formats also allow typed unordered access. The log
    // line below reports this combined answer, not the bare rovs bit.
    m_features.rov = f.rovs && f.rov_formats_typed_uav;
    m_max_texture_size = 16384;

    LogInfo("D3D12: Programmable Sample Position: %s", supported(f.programmable_sample_positions));
    LogInfo("D3D12: %s", f.cache_coherent_uma ? "Cache Coherent Unified Memory Architecture"
                         : f.uma              ? "Unified Memory Architecture"
                                              : "Non-Unified Memory Architecture");
    LogInfo("D3D12: Casting Fully Typed Formats: %s", supported(f.casting_fully_typed_formats));
    if (f.enhanced_barriers_known) {
        LogInfo("D3D12: Enhanced Barriers: %s", supported(f.enhanced_barriers));
    } else {
        LogInfo("D3D12: Failed to check for Enhanced Barriers: 0x%08x", static_cast<u32>(f.enhanced_barriers_result));
        // An unanswered query counts as no support, so Attach receives false and the older
        // resource-state barriers are used.
        m_d3d_features.enhanced_barriers = false;
    }
    LogInfo("D3D12: Rasterizer Ordered Views: %s", supported(m_features.rov));
    LogInfo("D3D12: Tight Alignment: %s", supported(f.tight_alignment));
}

// Each step uses what earlier ones made, so the order matters. A false return does not undo the
// finished steps; that is left to Destroy, which copes with members that were never made.
bool GSDevice12::Create(u8 vsync_mode, bool allow_present_throttle) {
    if (!GSDevice::Create(vsync_mode, allow_present_throttle)) return false;
    if (!CreateDevice()) return false;
    CheckFeatures();
    m_frames.Attach(*m_device, *m_command_queue, *m_fence, m_d3d_features.enhanced_barriers);

    using T = D3D12::DescriptorHeapType;
    if (!m_descriptor_heap_manager.Create(*m_device, T::CbvSrvUav, kDescriptorHeapSize, false) ||
        !m_rtv_heap_manager.Create(*m_device, T::Rtv, kRTVHeapSize, false) ||
        !m_dsv_heap_manager.Create(*m_device, T::Dsv, kDSVHeapSize, false) ||
        !m_sampler_heap_manager.Create(*m_device, T::Sampler, kSamplerHeapSize, false))
        return false;
    // Command lists have to exist before the swap chain and the buffers, because CreateSwapChain
    // records a clear and CreateStaticBuffer records a copy.
    if (!m_frames.CreateCommandLists() || !m_frames.CreateTimestampQuery() ||
        !m_frames.CreatePipelineStatisticsQuery())
        return false;

    if (!AcquireWindow()) return false;
    m_swap_chain = m_platform->MakeSwapChain(*m_device, *m_command_queue);
    // A surfaceless window keeps the swap-chain object but never creates its buffers, so
    // HasSurface answers false and BeginPresent takes its submit-only path.
    if (m_window_info.type != RenderWindowInfo::Type::Surfaceless && !CreateSwapChain()) {
        Host::ReportErrorAsync("GS", "Failed to create swap chain");
        return false;
    }
    if (!CreateDummyTexture()) {
        Host::ReportErrorAsync("GS", "Failed to create dummy texture");
        return false;
    }
    std::optional<std::string> tfx = m_platform->ReadShaderSource("shaders/dx11/tfx.fx");
    if (!tfx) {
        Host::ReportErrorAsync("GS", "Failed to read shaders/dx11/tfx.fx.");
        return false;
    }
    m_tfx_source = std::move(*tfx);

    m_shader_cache = std::make_unique<GSShaderCache12>(m_platform->Compiler());
    // A cache that fails to open is not fatal: the object stays in place and creation goes on.
    if (!m_shader_cache->Open(kShaderModel, m_debug, EmuFolders::Cache, ShaderCacheFilesDisabled()))
        LogWarning("D3D12: Shader cache failed to open.");
    // The root signatures come before the utility pipelines compiled below, since a Direct3D 12
    // pipeline is built against one.
    if (!CreateRootSignatures()) {
        Host::ReportErrorAsync("GS", "Failed to create pipeline layouts");
        return false;
    }
    if (!CreateBuffers()) return false;
    if (!CompileConvertPipelines() || !CompilePresentPipelines() ||
        !CompileNumberedPipelines("shaders/dx11/interlace.fx", m_interlace, false) ||
        !CompileNumberedPipelines("shaders/dx11/merge.fx", m_merge, true) || !CompilePostProcessingPipelines()) {
        Host::ReportErrorAsync("GS", "Failed to compile utility pipelines");
        return false;
    }
    if (!CreateCASPipelines() || !CompileImGuiPipeline()) return false;

    // Startup has already recorded and submitted work, so nothing the cache believes about the
    // list may carry over into the first draw.
    InvalidateCachedState();
    ResetTFXBindings();
    if (!InitializeSamplers()) return false;
    m_stencil_ref = 1;
    return true;
}

bool GSDevice12::CreateRootSignatures() {
    m_utility_root_signature = CreateUtilityRootSignature(*m_device);
    m_tfx_root_signature = CreateTFXRootSignature(*m_device);
    // Both are attempted before the check, so one missing signature fails the whole step and the
    // caller reports a single error.
    return m_utility_root_signature && m_tfx_root_signature;
}

// Creates the rings from one table, so a new ring needs only a row with its size, copy choice and
// error text. The first failure is reported to the host and ends the loop; rings already made stay
// until DestroyResources.
bool GSDevice12::CreateBuffers() {
    struct Ring {
        D3D12StreamBuffer* ring;
        u32 size;
        bool gpu_copy;
        const char* failure;
    };
    // With separate GPU memory the two constant rings get a GPU-side copy, which BeforeClose
    // fills. On unified memory that copy would gain nothing, so they are created without one.
    const bool copies = !m_d3d_features.uma;
    // Without aa1_vertex_expand the expansion ring shrinks from 0x1000000 bytes, which is 16 MiB,
    // to 4 bytes. It still exists and is valid, so code that handles the rings as a group needs no
    // special case.
    const Ring rings[] = {
        {&m_vertex_stream_buffer, kVertexBufferSize, false, "Failed to allocate vertex buffer"},
        {&m_index_stream_buffer, kIndexBufferSize, false, "Failed to allocate index buffer"},
        {&m_vertex_shader_resource_buffer, m_features.aa1_vertex_expand ? kVertexShaderResourceSize : 4, false,
         "Failed to allocate expansion index buffer (VS resource)"},
        {&m_vertex_constant_buffer, kUniformBufferSize, copies, "Failed to allocate vertex uniform buffer"},
        {&m_pixel_constant_buffer, kUniformBufferSize, copies, "Failed to allocate fragment uniform buffer"},
        {&m_texture_stream_buffer, kTextureBufferSize, false, "Failed to allocate texture stream buffer"},
    };
    for (const Ring& r : rings) {
        if (!r.ring->Create(m_frames, r.size, r.gpu_copy)) {
            Host::ReportErrorAsync("GS", r.failure);
            return false;
        }
    }
    if (!CreateStaticBuffer(kExpansionIndexBufferSize, m_expand_index_buffer)) {
        Host::ReportErrorAsync("GS", "Failed to allocate expansion index buffer");
        return false;
    }
    return true;
}

// Fills an upload buffer with the expansion indices, then records a copy into a default-heap
// buffer that the GPU reads faster. The size must match what GenerateExpansionIndexBuffer writes,
// as that function is given only the pointer.
bool GSDevice12::CreateStaticBuffer(u32 size, D3D12::ResourcePtr& buffer) {
    const bool enhanced = m_frames.UsesEnhancedBarriers();
    D3D12::ResourceCreation how;
    how.heap = D3D12::HeapKind::Upload;
    how.committed = true;
    how.enhanced = enhanced;
    how.initial_state = D3D12::State::GenericRead;
    s32 result = D3D12::kOk;
    D3D12::Allocator& allocator = m_device->GetAllocator();
    D3D12::ResourcePtr upload = allocator.CreateResource(how, D3D12::BufferDesc(size), result);
    if (!upload) return false;
    void* p = upload->Map(result);
    if (!p) return false;
    GenerateExpansionIndexBuffer(p);
    upload->Unmap(0, size);

    how.heap = D3D12::HeapKind::Default;
    // Both barrier paths start from the common state, from which Direct3D 12 lets a buffer be used
    // as a copy destination without an explicit barrier.
    how.initial_state = D3D12::State::Common;
    buffer = allocator.CreateResource(how, D3D12::BufferDesc(size), result);
    if (!buffer) return false;
    D3D12::CommandList* list = m_frames.GetInitCommandList();
    list->CopyBufferRegion(buffer.get(), 0, upload.get(), 0, size);
    if (enhanced) {
        // The index fetch must wait until the copy has finished and its writes are visible; the
        // other branch says the same in resource states.
        D3D12::BufferBarrier b;
        b.sync_before = D3D12::Sync::Copy;
        b.sync_after = D3D12::Sync::IndexInput;
        b.access_before = D3D12::Access::CopyDest;
        b.access_after = D3D12::Access::IndexBuffer;
        b.resource = buffer.get();
        b.size = size;
        list->Barrier(b);
    } else {
        D3D12::ResourceBarrier b;
        b.resource = buffer.get();
        // The copy has implicitly promoted the buffer from Common to CopyDest, so CopyDest is the
        // state to name here.
        b.state_before = D3D12::State::CopyDest;
        b.state_after = D3D12::State::IndexBuffer;
        list->ResourceBarrier(b);
    }
    // The copy is only recorded at this point and has not run. Ownership of the upload buffer
    // passes to m_frames, because freeing it on return would pull the source away from the GPU.
    m_frames.DeferObjectDestruction(nullptr, std::move(upload));
    return true;
}

// Makes the 1 by 1 texture that stands in wherever a real one is absent. It is created with
// unordered access too, because UnbindTexture puts its UAV into places 5 and 6.
bool GSDevice12::CreateDummyTexture() {
    D3D12TextureFormats f{DXGI::R8G8B8A8Unorm, DXGI::R8G8B8A8Unorm, DXGI::R8G8B8A8Unorm, 0, DXGI::R8G8B8A8Unorm};
    m_null_texture.reset();
    m_null_texture = GSTexture12::Create(*this, GSTexture::RenderTarget | GSTexture::Feedback | GSTexture::RWTexture,
                                         GSTexture::Format::Color, 1, 1, 1, f);
    if (!m_null_texture) return false;
    m_null_texture->TransitionToState(GSTexture12::ResourceState::PixelShaderResource);
    return true;
}

// Creates the buffers, wraps them as textures and presents once. The caller must have destroyed
// any earlier swap chain and waited for the GPU. On failure no swap chain is left behind, so
// HasSurface stays false.
bool GSDevice12::CreateSwapChain() {
    if (m_window_info.type != RenderWindowInfo::Type::Win32 || !m_swap_chain) return false;
    // Mode 2 gets three buffers and the other modes two, which is why SetVSyncMode rebuilds only
    // when entering or leaving mode 2.
    const u32 buffers = m_vsync_mode == 2 ? 3 : 2;
    // Remembered because DXGI wants the tearing flag to agree between creation, ResizeBuffers and
    // Present.
    m_using_allow_tearing = m_d3d_features.allow_tearing;
    if (!m_swap_chain->Create(m_window_info.window_handle, buffers, m_using_allow_tearing)) {
        LogWarning("D3D12: Failed to create windowed swap chain.");
        return false;
    }
    LogInfo("D3D12: Creating a %dx%d windowed swap chain", m_swap_chain->Width(), m_swap_chain->Height());
    if (!CreateSwapChainTextures()) {
        m_swap_chain->Destroy();
        return false;
    }
    // The first present shows black.
    EndRenderPass();
    GSTexture12* t = m_swap_chain_textures[m_current_swap_chain_buffer].get();
    // The index is advanced by hand and has to stay in step with the presents. With two buffers
    // this first present uses buffer 0 and leaves 1 for the next frame, which then wraps back to
    // 0.
    m_current_swap_chain_buffer = (m_current_swap_chain_buffer + 1) % m_swap_chain_textures.size();
    t->TransitionToState(GSTexture12::ResourceState::RenderTarget);
    m_frames.GetCommandList()->ClearRenderTargetView(t->GetWriteDescriptor().cpu_handle, {0, 0, 0, 0});
    t->TransitionToState(GSTexture12::ResourceState::Present);
    // The clear and the transition to Present must be submitted before the Present call, or the
    // buffer would be shown in the wrong state.
    ExecuteCommandList(false);
    InvalidateCachedState();
    m_swap_chain->Present(0, m_using_allow_tearing);
    return true;
}

// Wraps each back buffer as a render target that starts in the Present state. It appends to
// m_swap_chain_textures, so the vector must be empty on entry; a failure empties it again.
bool GSDevice12::CreateSwapChainTextures() {
    const D3D12TextureFormats f{0, 0, DXGI::R8G8B8A8Unorm, 0, 0};
    for (u32 i = 0; i < m_swap_chain->BufferCount(); i++) {
        s32 result = D3D12::kOk;
        D3D12::ResourcePtr buffer = m_swap_chain->GetBuffer(i, result);
        if (!buffer) {
            LogError("D3D12: GetBuffer for RTV failed: 0x%08X", static_cast<u32>(result));
            m_swap_chain_textures.clear();
            return false;
        }
        std::unique_ptr<GSTexture12> t = GSTexture12::Adopt(*this, std::move(buffer), GSTexture::RenderTarget,
                                                            GSTexture::Format::Color, f,
                                                            GSTexture12::ResourceState::Present);
        if (!t) {
            m_swap_chain_textures.clear();
            return false;
        }
        m_swap_chain_textures.push_back(std::move(t));
    }
    // The sizes come from the swap chain itself and not from what was requested, so the window
    // info describes the buffers that really exist.
    m_window_info.surface_width = m_swap_chain->Width();
    m_window_info.surface_height = m_swap_chain->Height();
    m_window_width = static_cast<s32>(m_swap_chain->Width());
    m_window_height = static_cast<s32>(m_swap_chain->Height());
    LogDev("D3D12: Swap chain buffer size: %ux%u", m_swap_chain->Width(), m_swap_chain->Height());
    m_current_swap_chain_buffer = 0;
    return true;
}

// Does not wait for the GPU, so callers submit with a wait first. Calling it with no swap chain
// does nothing.
void GSDevice12::DestroySwapChain() {
    if (!m_swap_chain || !m_swap_chain->Exists()) return;
    // The textures hold references to the back buffers and must let go of them before the swap
    // chain is destroyed.
    m_swap_chain_textures.clear();
    m_current_swap_chain_buffer = 0;
    m_swap_chain->Destroy();
}

void GSDevice12::DestroySurface() {
    EndRenderPass();
    ExecuteCommandList(true);
    InvalidateCachedState();
    DestroySwapChain();
}

void GSDevice12::SetVSyncMode(u8 mode, bool allow_present_throttle) {
    m_allow_present_throttle = allow_present_throttle;
    if (mode == m_vsync_mode) return;
    // Going from 0 to 1 leaves this false and only the stored mode changes; going from 1 to 2
    // makes it true and the swap chain is rebuilt.
    const bool buffers_change = (mode == 2) != (m_vsync_mode == 2);
    // Stored before the rebuild, because CreateSwapChain reads m_vsync_mode to choose the buffer
    // count.
    m_vsync_mode = mode;
    // Mailbox takes a third buffer; the other changes only change the next present's interval.
    if (!HasSurface() || !buffers_change) return;
    EndRenderPass();
    ExecuteCommandList(true);
    InvalidateCachedState();
    DestroySwapChain();
    if (!CreateSwapChain())
        ReportAssertionFailure(__FILE__, __LINE__, "GSDevice12::SetVSyncMode",
                               "Failed to recreate swap chain after vsync change.");
}

bool GSDevice12::UpdateWindow() {
    EndRenderPass();
    ExecuteCommandList(true);
    InvalidateCachedState();
    // The old swap chain is bound to the old window, so it has to go before AcquireWindow replaces
    // the window info.
    DestroySwapChain();
    if (!AcquireWindow()) return false;
    if (m_window_info.type == RenderWindowInfo::Type::Surfaceless) return true;
    if (!CreateSwapChain()) {
        LogInfo("D3D12: Failed to create swap chain on updated window");
        return false;
    }
    return true;
}

void GSDevice12::ResizeWindow(s32 width, s32 height, float scale) {
    if (!HasSurface()) return;
    // The scale is taken over even when the size is unchanged and the function returns early.
    m_window_info.surface_scale = scale;
    if (static_cast<u32>(width) == m_window_info.surface_width &&
        static_cast<u32>(height) == m_window_info.surface_height)
        return;
    EndRenderPass();
    ExecuteCommandList(true);
    InvalidateCachedState();
    // ResizeBuffers fails while any reference to a back buffer remains, so the wrappers go first,
    // and only after the wait above has let the GPU finish with them.
    m_swap_chain_textures.clear();
    m_current_swap_chain_buffer = 0;
    const s32 hr = m_swap_chain->ResizeBuffers(static_cast<u32>(width), static_cast<u32>(height), m_using_allow_tearing);
    if (hr < 0) LogError("D3D12: ResizeBuffers() failed: 0x%08X", static_cast<u32>(hr));
    if (!CreateSwapChainTextures())
        ReportAssertionFailure(__FILE__, __LINE__, "GSDevice12::ResizeWindow",
                               "Failed to recreate swap chain RTV after resize");
}

// OK is the one answer that leaves a render pass open on the back buffer, and EndPresent depends
// on that pass. After any other answer EndPresent must not be called.
GSDevice::PresentResult GSDevice12::BeginPresent(bool frame_skip) {
    EndRenderPass();
    if (m_device_lost) return PresentResult::DeviceLost;
    if (!HasSurface()) {
        // Without a surface there is no EndPresent to submit the frame's work, so it is submitted
        // here.
        ExecuteCommandList(false);
        InvalidateCachedState();
        return PresentResult::FrameSkipped;
    }
    // Nothing is submitted on this path; the recorded commands stay on the current list and go out
    // with a later submission.
    if (frame_skip) return PresentResult::FrameSkipped;
    m_frames.EndStatsQueryEarly();

    // The frame is drawn into the buffer inside one render pass that begins by clearing it.
    GSTexture12* t = m_swap_chain_textures[m_current_swap_chain_buffer].get();
    const GSVector2i size{static_cast<int>(m_window_info.surface_width), static_cast<int>(m_window_info.surface_height)};
    t->TransitionToState(GSTexture12::ResourceState::RenderTarget);
    OMSetRenderTargets(t, nullptr, nullptr, {0, 0, size.x, size.y}, false, size);
    // No depth target is bound, so the depth and stencil parts are declared as not accessed.
    BeginRenderPass(D3D12::BeginAccess::Clear, D3D12::EndAccess::Preserve, D3D12::BeginAccess::NoAccess,
                    D3D12::EndAccess::NoAccess, D3D12::BeginAccess::NoAccess, D3D12::EndAccess::NoAccess,
                    {0, 0, 0, 0});
    return PresentResult::OK;
}

// Finishes the pass BeginPresent opened. The overlay is drawn first while that pass is still open;
// the pass must end before the transition, and the list must be submitted before Present.
void GSDevice12::EndPresent() {
    RenderImGui();
    EndRenderPass();
    GSTexture12* t = m_swap_chain_textures[m_current_swap_chain_buffer].get();
    m_current_swap_chain_buffer = (m_current_swap_chain_buffer + 1) % m_swap_chain_textures.size();
    t->TransitionToState(GSTexture12::ResourceState::Present);
    if (!ExecuteCommandList(false) || m_frames.IsDeviceLost()) {
        // Nothing more is submitted, and BeginPresent answers device lost from now on.
        m_device_lost = true;
        m_frames.MarkDeviceLost();
        InvalidateCachedState();
        return;
    }
    // DXGI accepts tearing only with a sync interval of 0. Mode 0 presents at interval 0 with
    // tearing if available, mode 1 at interval 1, and mode 2 at interval 0 without tearing.
    const bool tearing = m_vsync_mode == 0 && m_using_allow_tearing;
    const s32 hr = m_swap_chain->Present(m_vsync_mode == 1 ? 1 : 0, tearing);
    if (hr == D3D12::kDeviceRemoved) {
        m_device_lost = true;
        m_frames.MarkDeviceLost();
    }
    InvalidateCachedState();
}

std::string GSDevice12::GetDriverInfo() const {
    // The level the device was made at, not the minimum that was asked for.
    std::string text = std::string(feature_level_name(m_feature_level)) + "\n";
    if (m_has_adapter_facts) {
        // The IDs are padded to four hex digits, so a vendor ID of 0x1AB prints as 0x01AB.
        text += fmt::format("VID: 0x{:04X} PID: 0x{:04X}\n", m_adapter.vendor_id, m_adapter.device_id);
        text += m_adapter.description + "\n";
        if (!m_adapter.driver_version.empty()) text += "Driver Version: " + m_adapter.driver_version + "\n";
    }
    return text;
}

bool GSDevice12::SetGPUTimingEnabled(bool enabled) {
    m_frames.SetGPUTimingEnabled(enabled);
    return true;
}

bool GSDevice12::SetGPUStatsEnabled(bool enabled) {
    m_frames.SetGPUStatsEnabled(enabled);
    return true;
}

// The caller owns the returned raw pointer, which is null if the second attempt fails as well.
// That second attempt submits the current list, so an open render pass may have ended and all
// cached state may be dirty when this returns.
GSTexture* GSDevice12::CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format) {
    D3D12TextureFormats f = D3D12FormatsOf(format, m_d3d_features.casting_fully_typed_formats);
    // The unordered-access format is dropped unless the type asks for it, so such a view is not
    // requested for ordinary textures.
    if (!(type & GSTexture::RWTexture)) f.uav = 0;
    std::unique_ptr<GSTexture12> t = GSTexture12::Create(*this, type, format, width, height, levels, f);
    if (!t) {
        // Memory or descriptors may come back once the pool is empty and the GPU has finished with them.
        PurgePool();
        ExecuteCommandListForReason(true, "Couldn't allocate texture.");
        t = GSTexture12::Create(*this, type, format, width, height, levels, f);
    }
    return t.release();
}

GSDownloadTexture* GSDevice12::CreateDownloadTexture(u32 width, u32 height, GSTexture::Format format) {
    return GSDownloadTexture12::Create(*this, width, height, format).release();
}

// The bare submission: it neither ends a render pass nor invalidates cached state. Callers do the
// first beforehand, since Direct3D 12 cannot close a list inside a pass, and the second
// afterwards. EndPresent treats a false result as a lost device.
bool GSDevice12::ExecuteCommandList(bool wait) {
    return m_frames.ExecuteCommandList(wait ? readback_wait() : D3D12Frames::WaitMode::None);
}

void GSDevice12::ExecuteCommandListForReason(bool wait, const char* reason, ...) {
    std::va_list ap;
    va_start(ap, reason);
    char text[256];
    // The message is cut to 255 characters plus the terminator; a longer reason loses its tail in
    // the log and nothing else.
    std::vsnprintf(text, sizeof(text), reason, ap);
    va_end(ap);
    LogWarning("D3D12: Executing command buffer due to '%s'", text);
    EndRenderPass();
    ExecuteCommandList(wait);
    InvalidateCachedState();
}

void GSDevice12::ExecuteCommandListAndWait() {
    EndRenderPass();
    ExecuteCommandList(true);
    InvalidateCachedState();
}

// Called by m_frames through the callback set in the constructor, so ring data reaches its GPU
// copy with the list that uses it.
void GSDevice12::BeforeClose() {
    for (D3D12StreamBuffer* r : {&m_vertex_stream_buffer, &m_index_stream_buffer, &m_vertex_shader_resource_buffer,
                                 &m_vertex_constant_buffer, &m_pixel_constant_buffer})
        if (r->IsValid()) r->CopyToGPUBuffer();
    m_dirty_flags |= kDirtyVSExpandConstants;
}

// Does nothing when no pass is open, so it can be called ahead of any transition, copy or
// submission. Marking the render target dirty makes the next draw bind its targets again.
void GSDevice12::EndRenderPass() {
    if (!m_in_render_pass) return;
    m_in_render_pass = false;
    m_frames.GetCommandList()->EndRenderPass();
    m_dirty_flags |= kDirtyRenderTarget;
    AddPerfCount(GSPerfCounters::RenderPasses);
}

// Marks everything for reapplication and forgets the descriptor tables and root signature. The
// chosen pipeline, targets, viewport and scissor keep their values, as those are what the next
// draw applies to the new list.
void GSDevice12::InvalidateCachedState() {
    m_dirty_flags = kDirtyAll;
    m_root_kind = RootSignatureKind::None;
    m_utility_texture_gpu.Clear();
    m_utility_sampler_gpu.Clear();
    m_utility_texture_cpu = 0;
    m_utility_sampler_cpu = 0;
    m_tfx_textures_table.Clear();
    m_tfx_targets_table.Clear();
    m_tfx_sampler_table.Clear();
}

// Must be called while the texture's descriptors are still valid, because places are matched by
// descriptor index.
void GSDevice12::UnbindTexture(GSTexture12* texture) {
    // Its views in the hardware draw's places give way to the dummy's.
    if (m_null_texture && texture != m_null_texture.get()) {
        for (u32 i = 0; i < kTFXTextureSlots; i++) {
            const u32 index = m_tfx_textures[i].index;
            const bool uav_place = i >= 5;
            // An empty place holds kNoIndex, and a view the texture lacks may hold it too; without
            // the first test the two would match and an empty place would be counted as bound.
            const bool held = index != D3D12DescriptorHandle::kNoIndex &&
                              (index == texture->GetSRVDescriptor().index || index == texture->GetFBLDescriptor().index ||
                               (i >= 2 && index == texture->GetUAVDescriptor().index));
            if (!held) continue;
            m_tfx_textures[i] = uav_place ? m_null_texture->GetUAVDescriptor() : m_null_texture->GetSRVDescriptor();
            // Places 0 and 1 dirty the texture group and 2 to 6 the target group, so only the
            // affected table is rebuilt.
            m_dirty_flags |= i < 2 ? (1u << 2) : (1u << 4);
        }
    }
    // The open pass may be drawing into this texture, so it ends before the pointers are cleared.
    if (texture == m_current_render_target || texture == m_current_render_target2 ||
        texture == m_current_depth_target)
        EndRenderPass();
    if (texture == m_current_render_target) m_current_render_target = nullptr;
    if (texture == m_current_render_target2) m_current_render_target2 = nullptr;
    if (texture == m_current_depth_target) m_current_depth_target = nullptr;
}

// Draws one level with a linear-filtered copy of another. Width and height are those of the level
// written, for example 128 by 128 for level 1 of a 256 by 256 texture. The texture's tracked state
// is the same afterwards, because each subresource transition is reversed.
bool GSDevice12::RenderTextureMipmap(GSTexture12* texture, int level, int width, int height, int source_level) {
    using RS = GSTexture12::ResourceState;
    EndRenderPass();
    D3D12DescriptorHandle rtv, srv;
    // One retry after the GPU has finished the frames whose views are waiting to be freed; a second
    // failure gives up on the chain rather than looping.
    for (int attempt = 0; attempt < 2; attempt++) {
        // Only a handle that is still empty is requested, so one obtained on the first attempt is
        // kept for the second.
        if (rtv.IsEmpty()) m_rtv_heap_manager.Allocate(&rtv);
        if (srv.IsEmpty()) m_descriptor_heap_manager.Allocate(&srv);
        if (!rtv.IsEmpty() && !srv.IsEmpty()) break;
        if (attempt == 0) ExecuteCommandListForReason(true, "Out of descriptors for mipmap generation");
    }
    if (rtv.IsEmpty() || srv.IsEmpty()) {
        // No command refers to either view yet, so they go straight back to the heaps without
        // waiting for the GPU.
        m_rtv_heap_manager.Free(&rtv);
        m_descriptor_heap_manager.Free(&srv);
        LogError("D3D12: Failed to allocate descriptors for mipmap level %d, mipmaps not generated", level);
        return false;
    }
    D3D12::Resource* resource = texture->GetResource();
    const u32 format = texture->GetDXGIFormat();
    m_device->CreateRenderTargetView(resource, format, static_cast<u32>(level), rtv.cpu_handle);
    m_device->CreateShaderResourceView(resource, format, static_cast<u32>(source_level), 1, srv.cpu_handle);
    SetUtilityRootSignature();
    SetUtilityDescriptors(srv.cpu_handle, m_linear_sampler);

    // Fetched after the retry loop, because a submission there replaces the current list.
    D3D12::CommandList* list = m_frames.GetCommandList();
    const RS state = texture->GetResourceState();
    // Only levels in the wrong state are moved. In PixelShaderResource the source is already
    // readable and just the destination moves; in RenderTarget it is the reverse; from any other
    // state both move.
    if (state == RS::PixelShaderResource) {
        texture->TransitionSubresourceToState(list, level, state, RS::RenderTarget);
    } else {
        texture->TransitionSubresourceToState(list, source_level, state, RS::PixelShaderResource);
        if (state != RS::RenderTarget) texture->TransitionSubresourceToState(list, level, state, RS::RenderTarget);
    }
    // The draw covers the whole level, so its old contents need not be preserved.
    list->DiscardResource(resource, static_cast<u32>(level));
    list->OMSetRenderTargets(1, &rtv.cpu_handle, 0);
    m_viewport = {0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    m_scissor = {0, 0, width, height};
    // The level's view was bound directly on the list, so the target flag is cleared to keep the
    // draw from binding the cached target over it.
    m_dirty_flags = (m_dirty_flags | kDirtyViewport | kDirtyScissor) & ~kDirtyRenderTarget;
    SetPipeline(GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::COPY, 0xF)));
    DrawStretchRect(GSVector4(0.0f, 0.0f, 1.0f, 1.0f), GSVector4(0, 0, width, height), {width, height});

    if (state == RS::PixelShaderResource) {
        texture->TransitionSubresourceToState(list, level, RS::RenderTarget, state);
    } else {
        texture->TransitionSubresourceToState(list, source_level, RS::PixelShaderResource, state);
        if (state != RS::RenderTarget) texture->TransitionSubresourceToState(list, level, RS::RenderTarget, state);
    }
    // The draw has been recorded but not run, so the views are handed to m_frames and return to
    // their heaps later.
    m_frames.DeferDescriptorDestruction(m_rtv_heap_manager, &rtv);
    m_frames.DeferDescriptorDestruction(m_descriptor_heap_manager, &srv);
    // The list now has the level's target bound instead of the cached one, so the next draw has to
    // set target, viewport and scissor again.
    m_dirty_flags |= kDirtyViewport | kDirtyScissor | kDirtyRenderTarget;
    return true;
}

void GSDevice12::DestroyPipelines() {
    m_convert_vs.reset();
    using Group = std::span<D3D12::PipelineStatePtr>;
    for (Group group : {Group(m_convert), Group(m_colclip_setup), Group(m_colclip_finish), Group(m_present),
                        Group(m_interlace), Group(m_merge)})
        for (auto& p : group) p.reset();
    for (auto& row : m_date_image_setup)
        for (auto& p : row) p.reset();
    for (D3D12::PipelineStatePtr* p : {&m_fxaa_pipeline, &m_shadeboost_pipeline, &m_cas_upscale_pipeline,
                                       &m_cas_sharpen_pipeline, &m_imgui_pipeline})
        p->reset();
    m_cas_root_signature.reset();
}

// Expects an idle GPU, which Destroy arranges. Everything holding descriptors is released before
// the heaps, and the device goes last because all the rest was made from it.
void GSDevice12::DestroyResources() {
    DestroyTFXCaches();
    DestroyPipelines();
    // This pointer does not own its pipeline and would dangle once DestroyPipelines has run.
    m_current_pipeline = nullptr;
    DestroySamplers();
    m_vertex_stream_buffer.Destroy(false);
    m_index_stream_buffer.Destroy(false);
    m_vertex_shader_resource_buffer.Destroy(false);
    m_vertex_constant_buffer.Destroy(false);
    m_pixel_constant_buffer.Destroy(false);
    m_texture_stream_buffer.Destroy(false);
    m_expand_index_buffer.reset();
    m_utility_root_signature.reset();
    m_tfx_root_signature.reset();
    m_null_texture.reset();
    if (m_shader_cache) m_shader_cache->Close();
    m_shader_cache.reset();
    // m_frames can still hold deferred descriptors that name these heap managers, so it is
    // destroyed before them.
    m_frames.Destroy();
    m_descriptor_heap_manager.Destroy();
    m_rtv_heap_manager.Destroy();
    m_dsv_heap_manager.Destroy();
    m_sampler_heap_manager.Destroy();
    m_fence.reset();
    m_command_queue.reset();
    m_device.reset();
}

void GSDevice12::Destroy() {
    // m_device is the last thing reset, so it marks whether there is anything to tear down. The
    // destructor can therefore run after an explicit Destroy without repeating it.
    if (!m_device) return;
    GSDevice::Destroy();
    // False when Create failed before the lists were made; then there is nothing to submit or wait
    // for.
    if (m_frames.HasCommandLists()) {
        EndRenderPass();
        ExecuteCommandList(true);
        InvalidateCachedState();
    }
    DestroySwapChain();
    // Pooled textures give their views back before the heaps go.
    PurgePool();
    DestroyResources();
}

// The sampler heap is left out of the report. The optional is always filled here, and the counts
// are those at the moment of the call.
std::optional<GSDevice::DescriptorHeapUsage> GSDevice12::GetDescriptorHeapUsage() const {
    // The shader-resource, render-target and depth-stencil heaps, in the overlay's order.
    const D3D12DescriptorHeapManager* heaps[3] = {&m_descriptor_heap_manager, &m_rtv_heap_manager, &m_dsv_heap_manager};
    DescriptorHeapUsage usage;
    for (size_t i = 0; i < 3; ++i) {
        usage.used[i] = heaps[i]->GetAllocatedCount();
        usage.capacity[i] = heaps[i]->GetCapacity();
    }
    return usage;
}
