// Presentation: the swap chain made for the window, the frame loop's present pass, the window operations
// and the blank frame shown when a swap chain is new.
#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/ImGuiManager/Textures/ImGuiTextures.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKResult.h"

#include "common/Assertions.h"
#include "common/Console.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace {

// A negative setting leaves the choice to the driver by giving no value; 0 gives false and
// anything above it true.
std::optional<bool> exclusive_fullscreen_request() {
    const s8 v = GSConfig.ExclusiveFullscreenControl;
    if (v < 0) return std::nullopt;
    return v != 0;
}

} // namespace

// The surface is taken out of m_core and must end up with one owner. Without a usable present mode
// it is destroyed here; otherwise it is handed to the swap chain's Create. Failure leaves
// m_swap_chain null and m_vsync_mode as it was.
bool GSDeviceVK::CreateSwapChainForWindow() {
    const VkSurfaceKHR surface = m_core.TakeSurface();
    // The selection gets the address of a copy, so a mode it changes reaches m_vsync_mode only
    // once the swap chain exists.
    u8 vsync = m_vsync_mode;
    const std::optional<VkPresentModeKHR> mode = SelectPresentMode(surface, &vsync);
    if (mode) m_swap_chain = VKSwapChain::Create(m_window_info, surface, *mode, exclusive_fullscreen_request());
    else DestroyVulkanSurface(m_core.instance, m_core.physical_device, surface);
    if (!m_swap_chain) {
        LogWrite(LogLevel::Error, LogColour::StrongRed, "Failed to create swap chain");
        return false;
    }
    m_vsync_mode = vsync;
    TakeSwapChainWindowInfo();
    RenderBlankFrame();
    return true;
}

// Called after each successful create or resize, so that the cached window size follows the swap
// chain rather than the size that was asked for.
void GSDeviceVK::TakeSwapChainWindowInfo() {
    m_window_info = m_swap_chain->GetWindowInfo();
    m_window_width = static_cast<s32>(m_window_info.surface_width);
    m_window_height = static_cast<s32>(m_window_info.surface_height);
}

// Needs a swap chain and no open render pass, because an image clear cannot be recorded inside
// one. The clear goes into the current command buffer along with whatever that already holds, and
// the submit takes it all.
void GSDeviceVK::RenderBlankFrame() {
    if (m_swap_chain->AcquireImage() != VK_SUCCESS) {
        LogError("VK: Failed to acquire image for blank frame present");
        return;
    }
    GSTextureVK* image = m_swap_chain->GetCurrentTexture();
    const VkCommandBuffer cmd = m_current_command_buffer;
    image->TransitionLayoutInCommandBuffer(cmd, GSTextureVK::Layout::TransferDestination);
    const VkClearColorValue black{{0.0f, 0.0f, 0.0f, 1.0f}};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(cmd, image->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
    // An image must be in the present layout by the time it is presented, so this barrier has to
    // come before the submit.
    image->TransitionLayoutInCommandBuffer(cmd, GSTextureVK::Layout::PresentSource);
    SubmitCommandBuffer(m_swap_chain.get());
    // Recording moves on to the next buffer in the ring: with three buffers, frame 2 is followed
    // by frame 0.
    ActivateCommandBuffer((m_current_frame + 1) % kNumCommandBuffers);
}

// Acquires an image and opens the pass that PresentRect and EndPresent draw into. They do their
// work only after an OK result, because m_in_present is set nowhere else here. A lost or outdated
// surface is repaired on the way, and if no image can be had the frame is skipped.
GSDevice::PresentResult GSDeviceVK::BeginPresent(bool frame_skip) {
    EndRenderPass();
    if (m_device_lost) return PresentResult::DeviceLost;
    if (frame_skip) return PresentResult::FrameSkipped;
    if (!m_swap_chain) {
        // With no window to show, the recorded work is still submitted; otherwise it would pile up
        // in one command buffer.
        ExecuteCommandBuffer(WaitType::None);
        return PresentResult::FrameSkipped;
    }

    // This starting value is never tested: either the acquire below replaces it or the one after
    // the resize does.
    VkResult res = VK_ERROR_OUT_OF_DATE_KHR;
    bool resize = m_swap_chain_out_of_date;
    if (resize) {
        m_swap_chain->ReleaseCurrentImage();
    } else if ((res = m_swap_chain->AcquireImage()) != VK_SUCCESS) {
        m_swap_chain->ReleaseCurrentImage();
        if (res == VK_SUBOPTIMAL_KHR || res == VK_ERROR_OUT_OF_DATE_KHR) {
            resize = true;
        } else if (res == VK_ERROR_SURFACE_LOST_KHR) {
            LogWarning("VK: Surface lost, attempting to recreate");
            // The last present may still wait on semaphores that the rebuild destroys.
            WaitForDeviceIdle();
            // If the surface cannot be rebuilt, res keeps the surface-lost error and the frame is
            // skipped further down.
            if (m_swap_chain->RecreateSurface(m_window_info)) res = m_swap_chain->AcquireImage();
            else LogError("VK: Failed to recreate surface after loss");
        } else {
            LogVulkanError("BeginPresent", res, "vkAcquireNextImageKHR() failed: ");
        }
    }
    if (resize) {
        m_swap_chain_out_of_date = false;
        if (m_swap_chain->GetWidth() != 0 || m_swap_chain->GetHeight() != 0) {
            // The old images and semaphores may still be in use by the GPU, so it has to be idle
            // before the swap chain is resized.
            WaitForDeviceIdle();
            if (m_swap_chain->Resize(0, 0, m_window_info.surface_scale)) TakeSwapChainWindowInfo();
            else LogError("VK: Failed to resize swap chain. Next present will fail.");
        }
        ImGuiManager::WindowResized();
        // The resize dropped the earlier image, so a new one is needed. This result decides the
        // frame, even when the resize itself failed.
        res = m_swap_chain->AcquireImage();
    }
    // On the first acquire a suboptimal result leads to a resize. After that it is accepted, since
    // Vulkan counts it as success and the image can be presented.
    if (res != VK_SUCCESS && res != VK_SUBOPTIMAL_KHR) {
        ExecuteCommandBuffer(WaitType::None);
        return PresentResult::FrameSkipped;
    }

    GSTextureVK* image = m_swap_chain->GetCurrentTexture();
    image->OverrideLayout(GSTextureVK::Layout::Undefined); // the old contents are not kept
    image->TransitionLayoutInCommandBuffer(m_current_command_buffer, GSTextureVK::Layout::ColorAttachment);
    // This has to happen before the pass opens: PresentRect refuses a device texture that is not
    // yet readable, because it cannot place the barrier inside the pass. The cast gives null for a
    // host-memory picture, which PresentRect uploads itself.
    if (auto* current = dynamic_cast<GSTextureVK*>(m_current)) current->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
    if (!BeginPresentPass(VK_ATTACHMENT_LOAD_OP_CLEAR)) return PresentResult::FrameSkipped;
    m_in_present = true;
    return PresentResult::OK;
}

// Opens a pass on the image already acquired, with CLEAR at the start of a frame and LOAD when
// ExecuteInPresentPass resumes it. The image must be in the colour attachment layout, as the pass
// makes no transition. False means that nothing was recorded.
bool GSDeviceVK::BeginPresentPass(VkAttachmentLoadOp load) {
    GSTextureVK* image = m_swap_chain->GetCurrentTexture();
    const VkFramebuffer fb = image->GetFramebuffer(false);
    if (!fb) return false;
    const VkRenderPass rp = GetRenderPass(image->GetVkFormat(), VK_FORMAT_UNDEFINED, load, VK_ATTACHMENT_STORE_OP_STORE,
                                          VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                          VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    if (!rp) return false;
    const u32 w = static_cast<u32>(image->GetWidth()), h = static_cast<u32>(image->GetHeight());
    const VkClearValue clear{{{0.0f, 0.0f, 0.0f, 1.0f}}};
    auto bi = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    bi.renderPass = rp;
    bi.framebuffer = fb;
    bi.renderArea = {{0, 0}, {w, h}};
    // Only CLEAR reads a clear value, so a resumed pass passes none.
    bi.clearValueCount = load == VK_ATTACHMENT_LOAD_OP_CLEAR ? 1u : 0u;
    bi.pClearValues = &clear;
    vkCmdBeginRenderPass(m_current_command_buffer, &bi, VK_SUBPASS_CONTENTS_INLINE);
    // Recording the pass here is what lets EndRenderPass close it.
    m_current_render_pass = rp;
    const VkViewport vp{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {w, h}};
    // Viewport and scissor do not carry over from one command buffer to the next, so a resumed
    // pass needs them set again.
    vkCmdSetViewport(m_current_command_buffer, 0, 1, &vp);
    vkCmdSetScissor(m_current_command_buffer, 0, 1, &scissor);
    return true;
}

// For submitting in the middle of a present. If the pass cannot be reopened, m_in_present is
// cleared, and PresentRect and EndPresent then return at once instead of recording draws outside a
// pass.
void GSDeviceVK::ExecuteInPresentPass(WaitType wait) {
    // The present pass goes on in the next command buffer, keeping what was drawn into the image.
    EndRenderPass();
    ExecuteCommandBuffer(wait);
    if (m_device_lost || !BeginPresentPass(VK_ATTACHMENT_LOAD_OP_LOAD)) m_in_present = false;
}

// Pushes the texture at binding 0 straight into the command buffer, so no descriptor set has to be
// allocated or kept alive. The view must be in the shader-read layout when the draw runs, which
// both callers see to beforehand.
void GSDeviceVK::PushPresentTexture(VkCommandBuffer cmd, VkSampler sampler, VkImageView view) {
    const VkDescriptorImageInfo image{sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    auto write = MakeVkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    vkCmdPushDescriptorSetKHR(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, m_utility_pipeline_layout, 0, 1, &write);
}

// Runs from EndPresent with the present pass still open, after the PresentRect draws, so the
// overlay lies on top of the picture.
void GSDeviceVK::RenderImGui() {
    // The overlay's textures go up before it draws, in the init buffer that runs ahead of this pass.
    UpdateImGuiTextures();
    ImDrawData* dd = ImGuiManager::RenderDrawData();
    const VkPipeline pipeline = m_utility.imgui_pipeline;
    if (!dd || dd->CmdListsCount == 0 || !pipeline || !m_linear_sampler) return;

    const float tw = static_cast<float>(m_swap_chain->GetWidth()), th = static_cast<float>(m_swap_chain->GetHeight());
    // The first pair is a scale and the second an offset that map overlay coordinates to clip
    // space. At a display width of 1280 starting at 0, x = 640 becomes 640 * 2 / 1280 - 1 = 0, the
    // centre.
    const float scale[4] = {2.0f / dd->DisplaySize.x, 2.0f / dd->DisplaySize.y,
                            -1.0f - dd->DisplayPos.x * (2.0f / dd->DisplaySize.x),
                            -1.0f - dd->DisplayPos.y * (2.0f / dd->DisplaySize.y)};
    // The handle is held for the whole loop, so nothing inside may submit or switch command
    // buffers.
    const VkCommandBuffer cmd = m_current_command_buffer;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdPushConstants(cmd, m_utility_pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                       sizeof scale, scale);
    const VkViewport vp{0.0f, 0.0f, tw, th, 0.0f, 1.0f};
    vkCmdSetViewport(cmd, 0, 1, &vp);
    // Remembers the last texture pushed, across lists too, so that runs of commands with the same
    // texture push it once.
    GSTextureVK* bound = nullptr;
    for (int n = 0; n < dd->CmdListsCount; ++n) {
        const ImDrawList* list = dd->CmdLists[n];
        const u32 vtx_bytes = static_cast<u32>(list->VtxBuffer.Size) * sizeof(ImDrawVert);
        const u32 idx_bytes = static_cast<u32>(list->IdxBuffer.Size) * sizeof(ImDrawIdx);
        if (vtx_bytes == 0 || idx_bytes == 0) continue;
        // Alignment to the element size keeps each list's data on a whole vertex or index.
        if (!m_vertex_stream_buffer.ReserveMemory(vtx_bytes, sizeof(ImDrawVert)) ||
            !m_index_stream_buffer.ReserveMemory(idx_bytes, sizeof(ImDrawIdx))) {
            LogError("VK: No stream space for the overlay's %u vertex and %u index bytes", vtx_bytes, idx_bytes);
            // Leaving the loop instead of the function keeps the lists already drawn and still
            // reaches the state reset at the end.
            break;
        }
        const VkDeviceSize vb_offset = m_vertex_stream_buffer.GetCurrentOffset();
        const VkDeviceSize ib_offset = m_index_stream_buffer.GetCurrentOffset();
        std::memcpy(m_vertex_stream_buffer.GetCurrentHostPointer(), list->VtxBuffer.Data, vtx_bytes);
        std::memcpy(m_index_stream_buffer.GetCurrentHostPointer(), list->IdxBuffer.Data, idx_bytes);
        m_vertex_stream_buffer.Commit(vtx_bytes);
        m_index_stream_buffer.Commit(idx_bytes);
        const VkBuffer vb = m_vertex_stream_buffer.GetBuffer();
        // The buffers are bound at this list's own offset, so the offsets in its draw commands can
        // be used unchanged.
        vkCmdBindVertexBuffers(cmd, 0, 1, &vb, &vb_offset);
        vkCmdBindIndexBuffer(cmd, m_index_stream_buffer.GetBuffer(), ib_offset,
                             sizeof(ImDrawIdx) == 2 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
        for (const ImDrawCmd& c : list->CmdBuffer) {
            // Callback entries are passed over without being called.
            if (c.UserCallback || c.ElemCount == 0) continue;
            // Draw commands name the overlay's texture record; the record holds the device's texture.
            const auto* record = static_cast<const ImGuiManager::TextureData*>(c.TextureId);
            auto* tex = record ? dynamic_cast<GSTextureVK*>(static_cast<GSTexture*>(record->backend_data)) : nullptr;
            if (!tex) continue;
            // Clip rectangles are moved to the display origin and clamped to the target, as Vulkan
            // does not allow a negative scissor offset. They are taken as pixels, with no further
            // scaling.
            const float x0 = std::max(c.ClipRect.x - dd->DisplayPos.x, 0.0f);
            const float y0 = std::max(c.ClipRect.y - dd->DisplayPos.y, 0.0f);
            const float x1 = std::min(c.ClipRect.z - dd->DisplayPos.x, tw);
            const float y1 = std::min(c.ClipRect.w - dd->DisplayPos.y, th);
            if (x1 <= x0 || y1 <= y0) continue;
            if (tex != bound) {
                if (tex->GetLayout() != GSTextureVK::Layout::ShaderReadOnly)
                    tex->TransitionLayoutInCommandBuffer(GetInitCommandBuffer(), GSTextureVK::Layout::ShaderReadOnly);
                tex->SetUseFenceCounter(GetCurrentFenceCounter());
                PushPresentTexture(cmd, m_linear_sampler, tex->GetView());
                bound = tex;
            }
            // Both edges are cut to whole pixels before subtracting: 10.6 to 20.9 gives offset 10
            // and width 10. A sliver inside one pixel gets width 0 and draws nothing.
            const s32 ix0 = static_cast<s32>(x0), iy0 = static_cast<s32>(y0);
            const VkRect2D scissor{{ix0, iy0},
                                   {static_cast<u32>(static_cast<s32>(x1) - ix0), static_cast<u32>(static_cast<s32>(y1) - iy0)}};
            vkCmdSetScissor(cmd, 0, 1, &scissor);
            vkCmdDrawIndexed(cmd, c.ElemCount, 1, c.IdxOffset, static_cast<s32>(c.VtxOffset), 0);
            ++m_draws_in_command_buffer;
        }
    }
    // Bound here outside the draw state: it binds everything again for its next draw.
    m_dirty_flags = DIRTY_FLAG_ALL;
    m_current_pipeline = VK_NULL_HANDLE;
    m_current_pipeline_layout = PipelineLayoutKind::None;
}

// Closes what BeginPresent opened. The overlay has to be drawn before the pass ends, and the
// change to the present layout has to follow that end but precede the submit.
void GSDeviceVK::EndPresent() {
    if (!m_in_present) return;
    RenderImGui();
    EndRenderPass();
    m_in_present = false;
    m_swap_chain->GetCurrentTexture()->TransitionLayoutInCommandBuffer(m_current_command_buffer,
                                                                      GSTextureVK::Layout::PresentSource);
    SubmitCommandBuffer(m_swap_chain.get());
    ActivateCommandBuffer((m_current_frame + 1) % kNumCommandBuffers);
    // A fresh command buffer has nothing bound, so the draw state must not rely on earlier
    // bindings.
    ResetBoundDrawState();
}

// Draws one quad into the open present pass. Each early return leaves out only this quad; the pass
// stays open for EndPresent. sRect is a fraction of the source, dRect is in swap chain pixels.
void GSDeviceVK::PresentRect(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect,
                             u32 shader, float time, bool linear) {
    // Only the swap chain is a present target here; the present pass is open.
    if (dTex || !m_in_present || !sTex || shader >= m_utility.present_pipelines.size()) return;
    const VkPipeline pipeline = m_utility.present_pipelines[shader];
    if (!pipeline) return;

    GSTextureVK* src = dynamic_cast<GSTextureVK*>(sTex);
    if (!src) {
        // A picture in host memory (the software renderer's output) is copied into a device texture first.
        auto* cpu = dynamic_cast<GSTextureCPU*>(sTex);
        if (!cpu || cpu->GetFormat() != GSTexture::Format::Color) return;
        // The device copy is kept between frames and made again only when the picture changes
        // size.
        if (!m_present_source || m_present_source->GetWidth() != cpu->GetWidth() ||
            m_present_source->GetHeight() != cpu->GetHeight()) {
            if (m_present_source) m_present_source->ReleaseObjects(true);
            m_present_source.reset(
                GSTextureVK::Create(GSTexture::Texture, GSTexture::Format::Color, cpu->GetWidth(), cpu->GetHeight(), 1));
            if (!m_present_source) return;
        }
        src = m_present_source.get();
        if (!src->Update(GSVector4i{0, 0, cpu->GetWidth(), cpu->GetHeight()}, cpu->Data(), cpu->Pitch())) return;
        // Read in this frame's draw buffer, after the upload in the init buffer.
        src->TransitionLayoutInCommandBuffer(GetInitCommandBuffer(), GSTextureVK::Layout::ShaderReadOnly);
    } else if (src->GetLayout() != GSTextureVK::Layout::ShaderReadOnly) {
        return; // moving it would need a barrier inside the present pass
    }
    src->SetUseFenceCounter(GetCurrentFenceCounter());

    const VkSampler sampler = linear ? m_linear_sampler : m_point_sampler;
    if (!sampler) return;

    const float tw = static_cast<float>(m_swap_chain->GetWidth()), th = static_cast<float>(m_swap_chain->GetHeight());
    const float sw = static_cast<float>(src->GetWidth()), sh = static_cast<float>(src->GetHeight());
    // The layout has to match the shaders' push constant block. The rectangles and sizes take 48
    // bytes, the resolutions 32 and the time 16, which makes the 96 asserted below.
    struct PushConstants {
        float source_rect[4], target_rect[4], source_size[2], target_size[2];
        float target_resolution[2], rcp_target_resolution[2], source_resolution[2], rcp_source_resolution[2];
        u32 time[4];
    } pc{};
    static_assert(sizeof(PushConstants) == 96);
    const float sr[4] = {sRect.x, sRect.y, sRect.z, sRect.w}, dr[4] = {dRect.x, dRect.y, dRect.z, dRect.w};
    std::memcpy(pc.source_rect, sr, sizeof sr);
    std::memcpy(pc.target_rect, dr, sizeof dr);
    // The source fraction becomes texels: the full width, 0 to 1, of a 640 wide picture gives 640.
    // The target size needs no scaling, being in pixels already.
    pc.source_size[0] = (sRect.z - sRect.x) * sw;
    pc.source_size[1] = (sRect.w - sRect.y) * sh;
    pc.target_size[0] = dRect.z - dRect.x;
    pc.target_size[1] = dRect.w - dRect.y;
    pc.target_resolution[0] = tw;
    pc.target_resolution[1] = th;
    pc.rcp_target_resolution[0] = 1.0f / tw;
    pc.rcp_target_resolution[1] = 1.0f / th;
    pc.source_resolution[0] = sw;
    pc.source_resolution[1] = sh;
    pc.rcp_source_resolution[0] = 1.0f / sw;
    pc.rcp_source_resolution[1] = 1.0f / sh;
    u32 t;
    // The float's bits are copied, not its value converted, so a time of 1.0 is stored as
    // 0x3F800000 in all four words.
    std::memcpy(&t, &time, sizeof t);
    for (u32& v : pc.time) v = t;

    // The destination rectangle in clip space; the vertex shader flips y.
    const float x0 = dRect.x / tw * 2.0f - 1.0f, x1 = dRect.z / tw * 2.0f - 1.0f;
    const float y0 = 1.0f - dRect.y / th * 2.0f, y1 = 1.0f - dRect.w / th * 2.0f;
    // Each vertex holds a position and a texture coordinate; the last two of its eight floats are
    // left at zero.
    const float quad[4][8] = {{x0, y0, 0, 1, sRect.x, sRect.y},
                              {x1, y0, 0, 1, sRect.z, sRect.y},
                              {x0, y1, 0, 1, sRect.x, sRect.w},
                              {x1, y1, 0, 1, sRect.z, sRect.w}};
    // Eight floats make 32 bytes a vertex, hence the alignment.
    if (!m_vertex_stream_buffer.ReserveMemory(sizeof quad, 32)) return;
    const VkDeviceSize vb_offset = m_vertex_stream_buffer.GetCurrentOffset();
    std::memcpy(m_vertex_stream_buffer.GetCurrentHostPointer(), quad, sizeof quad);
    m_vertex_stream_buffer.Commit(sizeof quad);

    const VkCommandBuffer cmd = m_current_command_buffer;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    PushPresentTexture(cmd, sampler, src->GetView());
    vkCmdPushConstants(cmd, m_utility_pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                       sizeof pc, &pc);
    const VkBuffer buffer = m_vertex_stream_buffer.GetBuffer();
    vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &vb_offset);
    vkCmdDraw(cmd, 4, 1, 0, 0);
    ++m_draws_in_command_buffer;
    // Bound here outside the draw state: it binds everything again for its next draw.
    m_dirty_flags = DIRTY_FLAG_ALL;
    m_current_pipeline = VK_NULL_HANDLE;
    m_current_pipeline_layout = PipelineLayoutKind::None;
}

void GSDeviceVK::DestroyPresentResources() {
    if (m_present_source) m_present_source->ReleaseObjects(false);
    m_present_source.reset();
}

// Replaces the window's swap chain. The old one goes before the new window is acquired, because a
// native window can serve only one swap chain at a time. On any failure m_swap_chain stays null,
// so BeginPresent skips frames.
bool GSDeviceVK::UpdateWindow() {
    WaitForDeviceIdle();
    m_swap_chain.reset();
    if (!AcquireWindow()) return false;
    // Success without a swap chain: work is still submitted, but nothing is shown.
    if (m_window_info.type == RenderWindowInfo::Type::Surfaceless) return true;
    EndRenderPass();
    ExecuteCommandBuffer(WaitType::None);
    WaitForDeviceIdle();
    const VkSurfaceKHR surface = CreateVulkanSurface(m_core.instance, m_core.physical_device, m_window_info);
    if (!surface) {
        LogError("VK: Failed to create new surface for swap chain");
        return false;
    }
    u8 vsync = m_vsync_mode;
    const std::optional<VkPresentModeKHR> mode = SelectPresentMode(surface, &vsync);
    if (!mode) {
        LogError("VK: Failed to create swap chain");
        // Until it is passed to Create, the surface belongs to this function, so this exit has to
        // destroy it.
        DestroyVulkanSurface(m_core.instance, m_core.physical_device, surface);
        return false;
    }
    m_swap_chain = VKSwapChain::Create(m_window_info, surface, *mode, exclusive_fullscreen_request());
    if (!m_swap_chain) {
        LogError("VK: Failed to create swap chain"); // the surface went with the failed swap chain
        return false;
    }
    m_vsync_mode = vsync;
    TakeSwapChainWindowInfo();
    RenderBlankFrame();
    // The blank frame moved recording to another command buffer, where none of the earlier
    // bindings hold.
    ResetBoundDrawState();
    return true;
}

// The wait keeps the swap chain alive until the GPU has finished with its images. From then on
// BeginPresent skips frames.
void GSDeviceVK::DestroySurface() {
    WaitForDeviceIdle();
    m_swap_chain.reset();
}

void GSDeviceVK::ResizeWindow(s32 width, s32 height, float scale) {
    m_swap_chain_out_of_date = false;
    // Negative sizes become 0, since a cast of -1 would wrap to 4294967295.
    const u32 w = static_cast<u32>(std::max(width, 0)), h = static_cast<u32>(std::max(height, 0));
    // Without a swap chain, or at an unchanged size, only the scale is stored and the GPU is not
    // made to wait.
    if (!m_swap_chain || (m_swap_chain->GetWidth() == w && m_swap_chain->GetHeight() == h)) {
        m_window_info.surface_scale = scale;
        return;
    }
    WaitForDeviceIdle();
    if (m_swap_chain->Resize(w, h, scale)) TakeSwapChainWindowInfo();
    else LogError("VK: Failed to resize swap chain. Next present will fail.");
}

// The throttle setting is stored in every case. The mode is kept for later when there is no swap
// chain, and dropped when the surface offers no present mode for it.
void GSDeviceVK::SetVSyncMode(u8 mode, bool allow_present_throttle) {
    m_allow_present_throttle = allow_present_throttle;
    if (!m_swap_chain) {
        m_vsync_mode = mode;
        return;
    }
    const std::optional<VkPresentModeKHR> present_mode = SelectPresentMode(m_swap_chain->GetSurface(), &mode);
    if (!present_mode) {
        LogWrite(LogLevel::Error, LogColour::StrongRed, "Ignoring vsync mode change.");
        return;
    }
    // Compares the mode as it stands after the selection, which was given its address. An
    // unchanged mode avoids the wait for the GPU.
    if (mode == m_vsync_mode) return;
    m_vsync_mode = mode;
    WaitForDeviceIdle();
    if (!m_swap_chain->ChangePresentMode(*present_mode)) {
        ReportAssertionFailure("GS/Renderers/Vulkan/GSDeviceVK", __LINE__, "SetVSyncMode",
                               "Failed to update swap chain present mode.");
        m_swap_chain.reset(); // frames are skipped until UpdateWindow makes a new one
    }
}
