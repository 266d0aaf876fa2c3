// One draw of the hardware renderer: uniforms and textures, the destination-alpha test through the
// stencil, the render pass kept open while the targets allow, the draw and its two optional second passes.

#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKPendingClears.h"
#include "GS/Renderers/Vulkan/VKResult.h"
#include "GS/Renderers/Vulkan/VKUtilityShaders.h"

#include "common/Console.h"

#include <algorithm>


namespace {

// Records one hardware draw, with RenderHW as the entry and the other methods as its stages. It
// settles which images the draw reads and writes, which may take a pre-pass for the
// destination-alpha test or a swap to the clip target, then keeps or begins a render pass and
// issues the geometry. The stages share config, the pipeline selector and members such as
// m_colclip_target, which lives across draws until ResolveColorClip gives it back. Copies, layout
// transitions and storage barriers end an open pass, so they come before the pass is chosen.
GSTextureVK* vk(GSTexture* t) {
    return static_cast<GSTextureVK*>(t);
}

// Makes a sampled texture readable and bound; true when it was transitioned.
bool prepare_sampled(GSDeviceVK* dev, GSTextureVK* t) {
    // A clear still pending on the texture has to reach the image first, or the shader would read
    // the old pixels.
    t->CommitPendingClear();
    bool moved = false;
    // The pass is ended just when a transition is needed, so a texture that is already readable
    // leaves an open pass running.
    if (t->GetLayout() != GSTextureVK::Layout::ShaderReadOnly) {
        dev->EndRenderPass();
        t->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
        moved = true;
    }
    // Marks the texture as used by the command buffer now being recorded, whether or not it was
    // transitioned.
    t->SetUseFenceCounter(dev->GetCurrentFenceCounter());
    return moved;
}

} // namespace

// Draws one rectangle over area with depth as the sole attachment and colour as the sampled
// texture, so the shader's per-pixel verdict ends up in the stencil. It leaves no pass open, and
// the caller must bind its own targets again afterwards. A null colour samples the dummy texture.
void GSDeviceVK::SetupStencilDATE(GSTextureVK* colour, GSTextureVK* depth, u8 datm, const GSVector4i& area) {
    EndRenderPass();
    if (colour) prepare_sampled(this, colour);
    SetUtilityTexture(colour, m_point_sampler);
    BindRenderTargets(nullptr, depth, area, 0);
    // The table swaps neighbours: datm 0 takes shader 4 and datm 1 takes shader 3, then 6 and 5
    // for 2 and 3. The mask with 3 keeps the index inside the table.
    static constexpr u32 kShaders[4] = {4, 3, 6, 5}; // DATM_0, DATM_1 and their corrected forms
    const int index = ConvertPipelineIndex(MakeConvertRequest(kShaders[datm & 3]));
    SetPipeline(index >= 0 ? m_utility.convert_pipelines[static_cast<size_t>(index)] : VK_NULL_HANDLE);
    const VkClearValue cv{};
    // The render area is the draw's rectangle, so stencil values elsewhere in the target are left
    // alone.
    const VkRect2D r{{area.left, area.top}, {static_cast<u32>(area.width()), static_cast<u32>(area.height())}};
    BeginClearRenderPass(m_utility.date_setup_render_pass, m_current_framebuffer, r, &cv, 1);
    const float w = static_cast<float>(depth->GetWidth()), h = static_cast<float>(depth->GetHeight());
    // Source coordinates are fractions of the target and destination ones are pixels. For a depth
    // target 256 wide, an area from 64 to 128 samples from 0.25 to 0.5 and lands on the same
    // pixels.
    DrawUtilityRect({area.left / w, area.top / h, area.right / w, area.bottom / h},
                    {static_cast<float>(area.left), static_cast<float>(area.top), static_cast<float>(area.right),
                     static_cast<float>(area.bottom)},
                    {depth->GetWidth(), depth->GetHeight()});
    EndRenderPass();
}

// Picks the prebuilt render pass that matches the selector and both load operations, then begins
// it on the framebuffer bound just before. The selector must be final here, because a pipeline
// looked up from it later has to be compatible with this pass.
void GSDeviceVK::BeginHWRenderPass(const TFXPipelineSelector& sel, const GSHWDrawConfig& config, GSTextureVK* colour,
                                   GSTextureVK* depth) {
    // The load operations come from the targets' pending state, so they are read before that state
    // is set to Dirty below. In the other order a pending clear would be lost.
    const VkAttachmentLoadOp cl = VKPendingLoadOp(colour), dl = VKPendingLoadOp(depth);
    VkClearValue clears[2]{};
    u32 n = 0;
    if (colour) {
        // Clear values are packed in attachment order: depth takes slot 1 beside a colour target
        // and slot 0 when it is alone.
        clears[n++] = VKColourClearValue(colour, sel.ps.colclip_hw);
        colour->SetState(GSTexture::State::Dirty);
    }
    if (depth) {
        clears[n++] = VKDepthClearValue(depth);
        depth->SetState(GSTexture::State::Dirty);
    }
    const bool stencil = config.destination_alpha == GSHWDrawConfig::DestinationAlphaMode::Stencil;
    // Depth sampling and depth feedback share one pass variant, so either flag selects it.
    const VkRenderPass rp =
        m_utility.tfx_render_passes[sel.rt][sel.ds][sel.ps.colclip_hw][stencil][sel.feedback_loop]
                                   [sel.depth_feedback_loop || sel.depth_sampling][VKLoadOpIndex(cl)][VKLoadOpIndex(dl)];
    // Ordered access alone binds no attachment: the pass covers the ordered-access image.
    const GSTexture* sized = colour ? colour : depth ? depth : config.rt ? config.rt : config.ds;
    // The pass covers the whole target although the draw may touch a small part of it. A pending
    // clear then reaches every pixel, and later draws elsewhere in the target can stay in the same
    // pass.
    const VkRect2D area{{0, 0}, {static_cast<u32>(sized->GetWidth()), static_cast<u32>(sized->GetHeight())}};
    const bool clears_any = cl == VK_ATTACHMENT_LOAD_OP_CLEAR || dl == VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Values are indexed by attachment, so when one of two targets clears, both values are passed.
    // With no clear the count is zero.
    BeginClearRenderPass(rp, m_current_framebuffer, area, clears, clears_any ? n : 0);
}

// Issues one indexed range in the form that the vertex expansion needs. The forms differ in how
// the shader learns the first vertex: through the draw's vertex offset without expansion, through
// push constants otherwise.
void GSDeviceVK::DrawBatch(const GSHWDrawConfig& config, u32 first_index, u32 count) {
    const VkCommandBuffer cmd = m_current_command_buffer;
    AddPerfCount(GSPerfCounters::DrawCalls);
    switch (static_cast<GSHWDrawConfig::VSExpand>(config.vs.expand)) {
        case GSHWDrawConfig::VSExpand::None:
            vkCmdDrawIndexed(cmd, count, 1, first_index, static_cast<s32>(m_vertex_first), 0);
            break;
        case GSHWDrawConfig::VSExpand::TriangleAA1:
            // This form has no index buffer bound for it: the shader fetches the indices itself,
            // so it needs the start of the range as well as the first vertex.
            m_vertex_push = {m_vertex_first, first_index, 0, 0};
            // The push is skipped when the command buffer already holds the same values.
            // ResetBoundDrawState fills the remembered copy with all ones to force a push in a new
            // recording.
            if (m_vertex_push != m_last_vertex_push) {
                vkCmdPushConstants(cmd, m_tfx_pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof m_vertex_push,
                                   m_vertex_push.data());
                m_last_vertex_push = m_vertex_push;
            }
            // Thirteen triangles for each of the range's triangles: itself, its edge strips and their corners.
            vkCmdDraw(cmd, count * 13, 1, 0, 0);
            break;
        default:
            m_vertex_push = {m_vertex_first, 0, 0, 0};
            if (m_vertex_push != m_last_vertex_push) {
                vkCmdPushConstants(cmd, m_tfx_pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof m_vertex_push,
                                   m_vertex_push.data());
                m_last_vertex_push = m_vertex_push;
            }
            // The vertex offset stays 0 because the shader adds the first vertex from the push
            // constants. Passing it here too would count it twice.
            vkCmdDrawIndexed(cmd, count, 1, first_index, 0, 0);
            break;
    }
}

// Issues the uploaded geometry, with barriers that let the shader read what earlier draws wrote to
// the attachments. One barrier covers the whole draw, while a full barrier with a draw list splits
// it into batches with a barrier before each. A null colour_read or depth_read means that target
// is not read back.
void GSDeviceVK::IssueHWDraw(const GSHWDrawConfig& config, GSTextureVK* colour_read, GSTextureVK* depth_read,
                             bool one_barrier, bool full_barrier) {
    // Without texture barriers the shader reads a copy made by CopyDrawTarget instead, so the draw
    // goes out in one piece.
    if (!m_features.texture_barrier || (!one_barrier && !full_barrier)) {
        DrawBatch(config, m_index_first, m_index_count);
        if (config.ps.rov_color || config.ps.rov_depth) AddPerfCount(GSPerfCounters::OrderedAccessDraws);
        return;
    }
    const bool fb_layout = UseFeedbackLoopLayout();
    const VkAccessFlags read =
        fb_layout ? VK_ACCESS_SHADER_READ_BIT : VK_ACCESS_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    // The layout has to be the one the attachment is in during the pass, since the barrier names
    // it as both old and new.
    const VkImageLayout layout = fb_layout ? VK_IMAGE_LAYOUT_ATTACHMENT_FEEDBACK_LOOP_OPTIMAL_EXT : VK_IMAGE_LAYOUT_GENERAL;
    // By-region dependency lets a pixel wait for earlier work at its own place in the framebuffer
    // instead of for the whole target. A barrier inside a render pass between framebuffer stages
    // requires it.
    const VkDependencyFlags deps = VK_DEPENDENCY_BY_REGION_BIT | (fb_layout ? VK_DEPENDENCY_FEEDBACK_LOOP_BIT_EXT : 0);
    auto barrier = [&](GSTextureVK* t, VkImageAspectFlags aspects, VkAccessFlags written, VkPipelineStageFlags from) {
        auto b = MakeVkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        b.srcAccessMask = written;
        b.dstAccessMask = read;
        // Equal layouts make this a pure memory barrier. A transition of an attachment is not
        // allowed inside the pass, and ending the pass for it would defeat the purpose.
        b.oldLayout = b.newLayout = layout;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = t->GetImage();
        b.subresourceRange = {aspects, 0, 1, 0, 1};
        vkCmdPipelineBarrier(m_current_command_buffer, from, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, deps, 0, nullptr, 0,
                             nullptr, 1, &b);
        AddPerfCount(GSPerfCounters::Barriers);
    };
    // With rasterization-order access the pass orders its own reads: it has no self-dependency to wait on.
    const bool ordered = m_features.framebuffer_fetch;
    auto barriers = [&] {
        if (colour_read && !ordered)
            barrier(colour_read, VK_IMAGE_ASPECT_COLOR_BIT,
                    VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        // Rasterization order covers colour reads only: depth reads always wait.
        if (depth_read) {
            // A combined depth and stencil image must name both aspects in its barrier, even if
            // the shader reads depth alone.
            const bool stencil = depth_read->GetVkFormat() == VK_FORMAT_D32_SFLOAT_S8_UINT;
            barrier(depth_read, stencil ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT : VK_IMAGE_ASPECT_DEPTH_BIT,
                    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT);
        }
    };
    // A full barrier without a draw list falls through to the single barrier below.
    if (full_barrier && config.barrier_draw_list) {
        u32 first = m_index_first;
        // Despite its name this is the end position, not a count: a range starting at 300 with 60
        // indices ends at 360.
        const u32 total = m_index_first + m_index_count;
        for (size_t i = 0; first < total; ++i) {
            // The low 32 bits of an entry hold a primitive count. With 3 indices per primitive,
            // entries 2 and 5 give batches of 6 and 15 indices, the second starting 6 further on.
            // The entries must add up to the draw's primitives, because the loop stops on indices
            // used and not on the list's length.
            const u32 count = static_cast<u32>(config.barrier_draw_list[i] & 0xFFFFFFFFu) * config.indices_per_primitive;
            barriers();
            DrawBatch(config, first, count);
            first += count;
        }
        return;
    }
    barriers();
    DrawBatch(config, m_index_first, m_index_count);
}

// Builds an image that tells the real draw which primitive may write each pixel. A rectangle first
// fills it from the destination-alpha test, then the draw's own geometry is rendered into it. The
// method changes config so that the shaders read the image, and the caller must recycle what it
// returns. Null means the allocation failed, with config untouched.
GSTextureVK* GSDeviceVK::SetupPrimIDDATE(GSHWDrawConfig& config, GSTextureVK* rt, GSTextureVK* ds) {
    const GSTextureVK* sized = rt ? rt : ds;
    GSTextureVK* image = static_cast<GSTextureVK*>(
        CreateSurface(GSTexture::RenderTarget, sized->GetWidth(), sized->GetHeight(), 1, GSTexture::Format::PrimID));
    if (!image) return nullptr;
    // The colour target is sampled here, so it cannot stay attached to an open pass.
    EndRenderPass();
    if (rt) prepare_sampled(this, rt);
    SetUtilityTexture(rt, m_point_sampler);
    BindRenderTargets(image, ds, config.drawarea, 0);
    const GSVector4i& a = config.drawarea;
    VkRect2D area{{a.left, a.top}, {static_cast<u32>(a.width()), static_cast<u32>(a.height())}};
    VkClearValue clears[2]{};
    u32 cleared = 0;
    // This pass is the first to attach a cleared depth target, so it has to carry out the pending
    // clear. The render area grows from the draw's rectangle to the whole target, since the state
    // becomes Dirty below and nothing would clear the rest later.
    if (ds && ds->GetState() == GSTexture::State::Cleared) {
        clears[1] = VKDepthClearValue(ds);
        clears[1].depthStencil.stencil = 1;
        area = {{0, 0}, {static_cast<u32>(ds->GetWidth()), static_cast<u32>(ds->GetHeight())}};
        cleared = 1;
    }
    // This follows the test for a pending clear, which it would otherwise hide.
    if (ds) ds->SetState(GSTexture::State::Dirty);
    // The same cleared value picks the pass variant and the number of clear values. Two are passed
    // because depth is the second attachment, behind the ID image.
    BeginClearRenderPass(m_utility.primid_setup_render_passes[ds ? 1 : 0][cleared], m_current_framebuffer, area,
                         clears, cleared ? 2 : 0);
    SetPipeline(m_utility.primid_init_pipelines[ds ? 1 : 0][config.datm & 3]);
    const float w = static_cast<float>(sized->GetWidth()), h = static_cast<float>(sized->GetHeight());
    DrawUtilityRect({a.left / w, a.top / h, a.right / w, a.bottom / h},
                    {static_cast<float>(a.left), static_cast<float>(a.top), static_cast<float>(a.right),
                     static_cast<float>(a.bottom)},
                    {sized->GetWidth(), sized->GetHeight()});

    // Each pixel keeps the lowest primitive that may draw there.
    TFXPipelineSelector sel;
    // Starting from the draw's own selector keeps its geometry and pixel tests the same, so the
    // IDs match what the real draw will cover. The lines below take out what belongs to the real
    // output, such as blending and feedback reads.
    FillPipelineSelector(config, m_features.texture_barrier, &sel);
    sel.dss.zwe = 0;
    sel.cms = 0;
    sel.bs.key = 0;
    sel.rt = 1;
    // The targets of this pass are the ID image and depth, with no read-back of either, so the
    // feedback bits of the real draw would ask for the wrong pass type.
    sel.feedback_loop = sel.depth_sampling = sel.depth_feedback_loop = 0;
    sel.ps.blend_a = sel.ps.blend_b = sel.ps.blend_c = sel.ps.blend_d = 0;
    sel.ps.no_color = 0;
    sel.ps.no_color1 = 1;
    // Binding 3 is emptied because the image it will carry is the attachment being drawn into.
    SetTFXTexture(3, nullptr);
    if (UploadDrawGeometry(config)) {
        if (const VkPipeline p = LookupTFXPipeline(sel)) {
            SetPipeline(p);
            if (ApplyTFXDrawState(false)) DrawBatch(config, m_index_first, m_index_count);
        }
    }
    EndRenderPass();
    // Set after the ID pass took its selector from config, so that pass still ran with the
    // original date value. RenderHW fills its own selector after this call and picks up 3.
    config.ps.date = 3;
    config.alpha_second_pass.ps.date = 3;
    // The image turns from attachment into shader input, which is why the pass was ended just
    // above.
    image->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
    SetTFXTexture(3, image);
    return image;
}

// Puts vertices and indices into the stream buffers and leaves the range in m_index_first and
// m_index_count for DrawBatch. It returns false when an upload fails, and the draw must then not
// be issued.
bool GSDeviceVK::UploadDrawGeometry(GSHWDrawConfig& config) {
    using Expand = GSHWDrawConfig::VSExpand;
    const Expand expand = static_cast<Expand>(config.vs.expand);
    if (!IASetVertexBuffer(config.verts, 32, config.nverts, expand == Expand::Sprite ? 2 : 1)) return false;
    // Points and sprites share one fixed index buffer made for expansion, so config's indices are
    // not uploaded: the range starts at 0 and just the count is taken.
    if (expand == Expand::Point || expand == Expand::Sprite) {
        m_index_first = 0;
        m_index_count = config.nindices;
        SetIndexBuffer(m_expand_index_buffer);
    } else if (expand == Expand::TriangleAA1) {
        // These indices go into a buffer the vertex shader reads as data, which is why DrawBatch
        // uses a non-indexed draw for this mode.
        if (!UploadIndices(m_vs_resource_stream_buffer, config.indices, config.nindices)) return false;
        SetVSConstantBuffer(config.cb_vs);
    } else {
        if (!UploadIndices(m_index_stream_buffer, config.indices, config.nindices)) return false;
        SetIndexBuffer(m_index_stream_buffer.GetBuffer());
    }
    return true;
}

GSTextureVK* GSDeviceVK::colclip() const { return static_cast<GSTextureVK*>(m_colclip_target); }

// Writes the clip target's updated pixels back to the colour target and recycles the clip target.
// It may be called only while m_colclip_target is set. The pass it begins is left open, so a
// following draw to the same targets can continue in it.
void GSDeviceVK::ResolveColorClip(GSTextureVK* rt, GSTextureVK* ds, const GSVector4i& bind_area, bool feedback) {
    // The clip target may be attached to the open pass and is about to be sampled.
    EndRenderPass();
    colclip()->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
    BindRenderTargets(rt, ds, bind_area, feedback ? 1 : 0);
    // Anything but a clear becomes a load, because the rectangle below covers just the updated
    // area and the pixels around it must survive.
    const VkAttachmentLoadOp cl = VKPendingLoadOp(rt) == VK_ATTACHMENT_LOAD_OP_CLEAR ? VK_ATTACHMENT_LOAD_OP_CLEAR
                                                                                     : VK_ATTACHMENT_LOAD_OP_LOAD;
    const VkAttachmentLoadOp dl = ds ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    // Read before the state changes to Dirty, like the load operation above.
    const VkClearValue clear = VKColourClearValue(rt);
    rt->SetState(GSTexture::State::Dirty);
    const VkRect2D whole{{0, 0}, {static_cast<u32>(rt->GetWidth()), static_cast<u32>(rt->GetHeight())}};
    BeginClearRenderPass(m_utility.tfx_render_passes[1][ds ? 1 : 0][0][0][feedback][0][VKLoadOpIndex(cl)]
                                                     [VKLoadOpIndex(dl)],
                         m_current_framebuffer, whole, &clear, cl == VK_ATTACHMENT_LOAD_OP_CLEAR ? 1 : 0);
    SetUtilityTexture(colclip(), m_point_sampler);
    // The index packs two choices: depth adds 2 and feedback adds 1, so depth without feedback is
    // pipeline 2. It must agree with the pass begun above.
    SetPipeline(m_utility.colclip_resolve_pipelines[(ds ? 2 : 0) + (feedback ? 1 : 0)]);
    // The rectangle is the union of the areas drawn since the clip target was created. Pixels
    // outside it were not touched and still hold their value in the colour target.
    const GSVector4i& u = m_colclip_update_area;
    const float w = static_cast<float>(rt->GetWidth()), h = static_cast<float>(rt->GetHeight());
    DrawUtilityRect({u.left / w, u.top / h, u.right / w, u.bottom / h},
                    {static_cast<float>(u.left), static_cast<float>(u.top), static_cast<float>(u.right),
                     static_cast<float>(u.bottom)},
                    {rt->GetWidth(), rt->GetHeight()});
    Recycle(m_colclip_target);
    // A null pointer is how RenderHW knows that no clip target is active.
    m_colclip_target = nullptr;
}

// Adjusts the draw's targets and selector to the pass that is already open, which saves ending it
// and beginning another. For example, a draw with depth D alone joins a pass on colour A and depth
// D by borrowing A. Call it only inside a render pass.
void GSDeviceVK::ReuseOpenPass(const GSHWDrawConfig& config, GSTextureVK* tex, GSTextureVK** colour,
                               GSTextureVK** ds, TFXPipelineSelector* sel) {
    // The open pass stays open when the draw can take its attachments; the pass's feedback goes with them.
    const u8 pass = m_current_target_flags;
    // Flags are added and not replaced, so the draw keeps what it needs itself while matching the
    // pass.
    auto take_colour_flags = [&] { sel->feedback_loop |= (pass & 1) != 0; };
    auto take_depth_flags = [&] {
        sel->depth_sampling |= (pass & 2) != 0;
        sel->depth_feedback_loop |= (pass & 4) != 0;
    };
    // A borrowed attachment must have the size of the draw's own target, since both belong to one
    // framebuffer.
    auto same_size = [](const GSTextureVK* a, const GSTextureVK* b) {
        return a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight();
    };
    if (*ds && *ds == m_current_depth && *colour != m_current_colour) {
        // The draw brings another colour target, so the attachments differ from the open pass. The
        // pass's flags are still carried over.
        if (*colour) {
            take_colour_flags();
            take_depth_flags();
        } else if (!config.ps.rov_color && m_current_colour && m_current_colour != tex &&
                   same_size(m_current_colour, *ds)) {
            *colour = m_current_colour;
            // The pipeline must declare the borrowed colour attachment to be compatible with the
            // pass. A colour target that is the draw's own texture was ruled out above, as was a
            // draw that reaches colour through ordered access.
            sel->rt = 1;
            take_colour_flags();
            take_depth_flags();
        } else {
            take_depth_flags();
        }
    } else if (*colour && *colour == m_current_colour) {
        if (!*ds && !config.ps.rov_depth && m_current_depth && m_current_depth != tex &&
            same_size(m_current_depth, *colour)) {
            *ds = m_current_depth;
            // The mirror case: a draw with colour alone takes the pass's depth, under the same
            // limits on texture, ordered access and size.
            sel->ds = 1;
        }
        take_colour_flags();
        // Depth flags make sense only with a depth target attached, either the draw's own or the
        // borrowed one.
        if (*ds) take_depth_flags();
    }
}

// Binds the images that the shader reads and writes directly instead of through attachments. It
// can end the open pass, so it has to run before the targets are bound and before the check for an
// open pass. Null for either image puts the dummy texture in its binding.
void GSDeviceVK::BindOrderedAccessTargets(GSTextureVK* colour, GSTextureVK* depth, bool discard_colour,
                                          bool discard_depth) {
    GSTextureVK* dummy = m_dummy_texture.get();
    // The common draw without ordered access leaves here, once an earlier draw's images are gone
    // from both bindings.
    if (!colour && !depth && m_tfx_textures[5] == dummy && m_tfx_textures[6] == dummy) return;
    const struct {
        GSTextureVK* image;
        // An image has a storage binding and a read binding: 5 and 2 for colour, 6 and 4 for
        // depth.
        u32 binding, read_binding;
        bool discard;
    } targets[] = {{colour, 5, 2, discard_colour}, {depth, 6, 4, discard_depth}};
    // This vendor's driver needs the pass ended when another image takes an ordered-access binding.
    if (m_core.device_properties.vendorID == 0x10DE &&
        ((colour && colour != m_tfx_textures[5]) || (depth && depth != m_tfx_textures[6])))
        EndRenderPass();
    for (const auto& t : targets) {
        if (!t.image) {
            SetTFXTexture(t.binding, nullptr);
            continue;
        }
        // No render pass attaches this image, so there is no load operation to carry out a pending
        // clear.
        t.image->CommitPendingClear();
        if (t.image->GetLayout() != GSTextureVK::Layout::FragmentStorage) {
            EndRenderPass();
            t.image->TransitionLayout(GSTextureVK::Layout::FragmentStorage);
        }
        t.image->SetUseFenceCounter(GetCurrentFenceCounter());
        SetTFXTexture(t.binding, t.image);
        // The image is now in the storage layout, and a descriptor left in a read binding or in
        // the texture slot would still refer to it as a plain input.
        if (m_tfx_textures[t.read_binding] == t.image) SetTFXTexture(t.read_binding, nullptr);
        if (m_tfx_textures[0] == t.image) SetTFXTexture(0, nullptr);
        // Comes after the pending clear was committed, so marking the contents as drawn does not
        // drop it.
        if (t.discard) t.image->SetState(GSTexture::State::Dirty);
    }
    if (GSConfig.HWROVBarriersVK && (colour || depth)) {
        // Earlier draws' storage writes made visible to this draw's reads.
        EndRenderPass();
        for (GSTextureVK* image : {colour, depth}) {
            if (!image) continue;
            auto b = MakeVkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            b.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
            b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
            // The layout stays the same: the barrier is there for memory visibility between
            // fragment shaders.
            b.oldLayout = b.newLayout = image->GetImageLayout();
            b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = image->GetImage();
            const bool stencil = image->GetVkFormat() == VK_FORMAT_D32_SFLOAT_S8_UINT;
            const VkImageAspectFlags aspects = !image->IsDepthStencil() ? VK_IMAGE_ASPECT_COLOR_BIT
                                               : stencil ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT
                                                         : VK_IMAGE_ASPECT_DEPTH_BIT;
            b.subresourceRange = {aspects, 0, 1, 0, 1};
            vkCmdPipelineBarrier(m_current_command_buffer, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
            AddPerfCount(GSPerfCounters::Barriers);
            AddPerfCount(GSPerfCounters::StorageBarriers);
        }
    }
}

// Copies the part of the colour target that the draw can read, for devices where the shader cannot
// read the attachment itself. The caller recycles the copy after the draws that use it. On a
// failed allocation it logs a warning and returns null, with the open pass left as it was.
GSTextureVK* GSDeviceVK::CopyDrawTarget(const GSHWDrawConfig& config, GSTextureVK* colour) {
    GSTextureVK* copy = static_cast<GSTextureVK*>(
        CreateSurface(GSTexture::Texture, colour->GetWidth(), colour->GetHeight(), 1, colour->GetFormat()));
    if (!copy) {
        LogWarning("VK: Failed to allocate temp texture for RT copy.");
        return nullptr;
    }
    // Copy commands are not allowed inside a render pass.
    EndRenderPass();
    const GSVector4i whole{0, 0, colour->GetWidth(), colour->GetHeight()};
    // The copy area worked out for a rectangle is cut back to the target's bounds, as a copy
    // outside the image is invalid.
    auto clamped = [&whole](const GSVector4i& r) {
        const GSVector4i a = ComputeCopyArea(whole, r);
        return GSVector4i{std::max(a.left, 0), std::max(a.top, 0), std::min(a.right, whole.right),
                          std::min(a.bottom, whole.bottom)};
    };
    const GSVector4i draw = clamped(config.drawarea);
    if (config.tex_hazard != GSHWDrawConfig::TextureHazard::None) {
        // Two rectangles when they cover less than the box around both.
        const GSVector4i sample = clamped(config.samplearea);
        const GSVector4i box = draw.runion(sample);
        // Products are taken in 64 bits so that large targets cannot overflow. Two 64 by 64
        // rectangles in far corners of a 512 by 512 box make 8192 against 262144, so they are
        // copied apart. Two 100 by 100 ones overlapping by half make 20000 against 15000, so the
        // box wins.
        const long long apart = static_cast<long long>(draw.width()) * draw.height() +
                                static_cast<long long>(sample.width()) * sample.height();
        if (apart < static_cast<long long>(box.width()) * box.height()) {
            // Pixels keep their position in the copy, so the shader can use the same coordinates
            // as for the target.
            CopyRect(colour, copy, draw, draw.left, draw.top);
            CopyRect(colour, copy, sample, sample.left, sample.top);
        } else {
            CopyRect(colour, copy, box, box.left, box.top);
        }
    } else {
        CopyRect(colour, copy, draw, draw.left, draw.top);
    }
    copy->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
    return copy;
}

void GSDeviceVK::RenderHW(GSHWDrawConfig& config) {
    GSTextureVK* rt = vk(config.rt);
    // With ordered access the depth image is bound for the shader further down, so it is not an
    // attachment here.
    GSTextureVK* ds = config.ps.rov_depth ? nullptr : vk(config.ds);
    GSTextureVK* tex = vk(config.tex);
    const GSTextureVK* sized = rt ? rt : vk(config.ds);
    const GSVector4i whole{0, 0, sized->GetWidth(), sized->GetHeight()};

    SetVSConstantBuffer(config.cb_vs);
    SetPSConstantBuffer(config.cb_ps);

    if (tex) {
        // A texture that is also one of the targets keeps its layout for now. It is read through
        // feedback or a copy, which are settled later.
        if (tex != vk(config.rt) && tex != vk(config.ds)) prepare_sampled(this, tex);
        SetTFXTexture(0, tex);
    }
    if (config.sampler.key != m_tfx_sampler_sel || !m_tfx_sampler) {
        const VkSampler sampler = GetSampler(config.sampler);
        // No sampler: the draw is dropped; the next one asks for it again.
        if (!sampler) {
            config.colclip_mode = 0;
            return;
        }
        m_tfx_sampler = sampler;
        m_tfx_sampler_sel = config.sampler.key;
        // Bit 0 is texture binding 0, whose descriptor holds the sampler too, so a new sampler
        // means writing that descriptor again.
        m_dirty_flags |= 1u;
    }
    if (config.pal) {
        prepare_sampled(this, vk(config.pal));
        SetTFXTexture(1, vk(config.pal));
    }
    if (config.blend.constant_enable) SetBlendConstant(config.blend.constant);
    if (config.topology == GSHWDrawConfig::Topology::Line)
        SetLineWidth(config.line_expand ? config.cb_ps.ScaleFactor[2] : 1.0f);

    using DA = GSHWDrawConfig::DestinationAlphaMode;
    GSTextureVK* primid_image = nullptr;
    if (config.destination_alpha == DA::PrimIDTracking) {
        // An open clip target holds the newest pixels, so the test reads it in place of the colour
        // target. The call must precede FillPipelineSelector because it changes the date value in
        // config.
        primid_image = SetupPrimIDDATE(config, m_colclip_target ? colclip() : rt, ds);
        if (!primid_image) {
            LogWarning("VK: Failed to allocate DATE image, aborting draw.");
            config.colclip_mode = 0;
            return;
        }
    }

    TFXPipelineSelector sel;
    FillPipelineSelector(config, m_features.texture_barrier, &sel);
    GSTextureVK* colour = config.ps.rov_color ? nullptr : rt;

    if (m_colclip_target) {
        if (config.colclip_mode == 4) {
            // Mode 4 ends the clip target before this draw, which then goes to the real colour
            // target.
            ResolveColorClip(rt, ds, whole, sel.feedback_loop);
        } else {
            sel.ps.colclip_hw = 1;
            colour = colclip();
        }
    }

    const bool barriers = config.require_one_barrier || (config.require_full_barrier && m_features.texture_barrier);
    // The one-time stencil mode depends on barriers, and without them it falls back to the full
    // stencil test. If this draw is about to create a clip target, colour is still the real target
    // here, which is the one with pixels to test.
    if (ds && (config.destination_alpha == DA::Stencil || (config.destination_alpha == DA::StencilOne && !barriers))) {
        SetupStencilDATE(colour, ds, config.datm, config.drawarea);
        // BeginHWRenderPass selects its stencil variant by this mode, and the change also skips
        // the stencil clear further down.
        config.destination_alpha = DA::Stencil;
    }

    if (sel.ps.colclip_hw && !m_colclip_target) {
        // The area starts with this draw and grows by union with later ones.
        m_colclip_update_area = config.drawarea;
        EndRenderPass();
        const u8 type = GSTexture::RenderTarget | (m_features.texture_barrier ? GSTexture::Feedback : 0);
        m_colclip_target = (
            CreateSurface(type, whole.right, whole.bottom, 1, GSTexture::Format::ColorClip));
        if (!m_colclip_target) {
            LogWarning("VK: Failed to allocate ColorClip render target, aborting draw.");
            if (primid_image) Recycle(primid_image);
            config.colclip_mode = 0;
            return;
        }
        // Drawn pixels will be copied in by a rectangle inside the pass, so the target must be
        // readable before the pass begins. A target that is merely cleared needs no copy: the clip
        // target takes over its clear colour.
        if (rt->GetState() == GSTexture::State::Dirty) rt->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
        else if (rt->GetState() == GSTexture::State::Cleared) colclip()->SetClearColor(rt->GetClearColor());
        if (ds && ds->GetState() == GSTexture::State::Cleared && !(config.drawarea == whole)) ds->CommitPendingClear();
        colour = colclip();
    }
    const bool into_colclip = colour && colour == m_colclip_target;

    // A draw without a texture may still find one of its targets in slot 0 from an earlier draw,
    // and an attachment must not stay bound there.
    if (!tex && (m_tfx_textures[0] == rt || m_tfx_textures[0] == vk(config.ds))) SetTFXTexture(0, nullptr);

    // Modes 1 and 3 fill the clip target from the colour target, so they begin with a new pass.
    if (into_colclip && (config.colclip_mode == 1 || config.colclip_mode == 3)) {
        EndRenderPass();
    } else if (InRenderPass()) {
        ReuseOpenPass(config, tex, &colour, &ds, &sel);
    }

    GSTextureVK* rt_copy = nullptr;
    const bool hazard_rt = config.tex_hazard == GSHWDrawConfig::TextureHazard::RT;
    if (colour && config.require_one_barrier && !m_features.texture_barrier &&
        (config.ps.IsFeedbackLoop() || hazard_rt ||
         (config.alpha_second_pass.enable && config.alpha_second_pass.ps.IsFeedbackLoop()))) {
        // If the copy fails the draw still goes on, with the dummy texture in binding 2.
        rt_copy = CopyDrawTarget(config, colour);
        if (rt_copy) {
            SetTFXTexture(2, rt_copy);
            if (hazard_rt) SetTFXTexture(0, rt_copy);
        }
    }

    // This has to follow ReuseOpenPass, which can turn feedback on and change colour. Binding 2
    // must show the image that is really attached.
    if (sel.feedback_loop && colour) SetTFXTexture(2, colour);
    else if (!rt_copy) SetTFXTexture(2, nullptr);
    if (sel.depth_feedback_loop && ds) SetTFXTexture(4, ds);
    else SetTFXTexture(4, nullptr);

    BindOrderedAccessTargets(config.ps.rov_color ? rt : nullptr, config.ps.rov_depth ? vk(config.ds) : nullptr,
                             !config.ps.no_color, config.ps.rov_depth == 1);

    // A depth target that the draw samples is cleared before its pass: the pass's own clear is not ordered
    // before the shader's reads of it.
    if (ds && tex == ds && ds->GetState() == GSTexture::State::Cleared) ds->CommitPendingClear();
    // Bits 1, 2 and 4 are stored with the bound targets and read back by ReuseOpenPass: colour
    // feedback with depth sampling gives 3.
    const u8 flags = (sel.feedback_loop ? 1 : 0) | (sel.depth_sampling ? 2 : 0) | (sel.depth_feedback_loop ? 4 : 0);
    BindRenderTargets(colour, ds, config.scissor, flags);
    // With ordered access alone there is no attachment to take a viewport from, so it comes from
    // the image's size.
    if (!colour && !ds)
        SetViewport({0.0f, 0.0f, static_cast<float>(whole.right), static_cast<float>(whole.bottom), 0.0f, 1.0f});
    if (colour) colour->SetUseFenceCounter(GetCurrentFenceCounter());
    if (ds) ds->SetUseFenceCounter(GetCurrentFenceCounter());
    // A pass that survived all the steps above is continued, and no load operation runs again.
    if (!InRenderPass()) BeginHWRenderPass(sel, config, colour, ds);

    if (config.destination_alpha == DA::StencilOne && ds && m_features.stencil_buffer) {
        VkClearAttachment ca{};
        ca.aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
        ca.clearValue.depthStencil = {0.0f, 1u};
        const GSVector4i& a = config.drawarea;
        const VkClearRect cr{{{a.left, a.top}, {static_cast<u32>(a.width()), static_cast<u32>(a.height())}}, 0, 1};
        // Sets the stencil to 1 over the draw's area without leaving the pass. This command is
        // valid only inside a render pass, so it cannot move above the begin.
        vkCmdClearAttachments(m_current_command_buffer, 1, &ca, 1, &cr);
    }

    if (into_colclip && (config.colclip_mode == 1 || config.colclip_mode == 3) &&
        rt->GetState() == GSTexture::State::Dirty) {
        // The clip target starts from the colour target's pixels.
        SetUtilityTexture(rt, m_point_sampler);
        SetPipeline(m_utility.colclip_init_pipelines[(ds ? 2 : 0) + (sel.feedback_loop ? 1 : 0)]);
        // Mode 1 keeps the clip target for later draws, so it needs all pixels. Mode 3 resolves
        // right after this draw, so the draw's own area is enough.
        const GSVector4i& a = config.colclip_mode == 1 ? whole : config.drawarea;
        const float w = static_cast<float>(whole.right), h = static_cast<float>(whole.bottom);
        // The rectangle can reach beyond the draw's scissor, which is put back afterwards.
        SetScissor(whole);
        DrawUtilityRect({a.left / w, a.top / h, a.right / w, a.bottom / h},
                        {static_cast<float>(a.left), static_cast<float>(a.top), static_cast<float>(a.right),
                         static_cast<float>(a.bottom)},
                        {whole.right, whole.bottom});
        SetScissor(config.scissor);
    }

    // The primitive-ID pass uploaded the geometry already, unless it drew into another target.
    if (!(primid_image && !into_colclip) && !UploadDrawGeometry(config)) {
        if (primid_image) Recycle(primid_image);
        config.colclip_mode = 0;
        return;
    }

    // Without a pipeline or uniform space this draw is skipped, but the passes below and the
    // clean-up still run.
    if (const VkPipeline p = LookupTFXPipeline(sel)) {
        SetPipeline(p);
        if (ApplyTFXDrawState(false))
            IssueHWDraw(config, sel.feedback_loop ? colour : nullptr, sel.depth_feedback_loop ? ds : nullptr,
                        config.require_one_barrier, config.require_full_barrier);
    }

    if (config.blend_multi_pass.enable) {
        if (config.blend_multi_pass.blend.constant_enable) SetBlendConstant(config.blend_multi_pass.blend.constant);
        // The second blend pass repeats the same geometry in the same render pass with other blend
        // settings, and it issues no barriers.
        sel.bs = config.blend_multi_pass.blend;
        sel.ps.no_color1 = config.blend_multi_pass.no_color1;
        sel.ps.blend_hw = config.blend_multi_pass.blend_hw;
        sel.ps.dither = config.blend_multi_pass.dither;
        if (const VkPipeline p = LookupTFXPipeline(sel)) {
            SetPipeline(p);
            if (ApplyTFXDrawState(false)) DrawBatch(config, m_index_first, m_index_count);
        }
    }

    if (config.alpha_second_pass.enable) {
        if (config.alpha_second_pass.ps_aref != config.cb_ps.FogColor_AREF[3]) {
            // The constant is changed in config as well, and uploaded again only if the second
            // pass tests against another value.
            config.cb_ps.FogColor_AREF[3] = config.alpha_second_pass.ps_aref;
            SetPSConstantBuffer(config.cb_ps);
        }
        sel.ps = config.alpha_second_pass.ps;
        // The whole pixel selector was replaced, so the clip flag has to be set again or the
        // pipeline would not fit the pass's colour format.
        if (into_colclip) sel.ps.colclip_hw = 1;
        sel.cms = config.alpha_second_pass.colormask;
        sel.dss = config.alpha_second_pass.dss;
        // Undoes the blend state that the multi-pass step may have left in the selector.
        sel.bs = config.blend;
        if (const VkPipeline p = LookupTFXPipeline(sel)) {
            SetPipeline(p);
            if (ApplyTFXDrawState(false))
                IssueHWDraw(config, sel.feedback_loop ? colour : nullptr, sel.depth_feedback_loop ? ds : nullptr,
                            config.alpha_second_pass.require_one_barrier, config.alpha_second_pass.require_full_barrier);
        }
    }

    // The depth target's own depth tests and store would write over what these draws still read.
    if (sel.depth_sampling && ds && tex == ds && InRenderPass()) OrderDepthReads();

    if (rt_copy) Recycle(rt_copy);
    if (primid_image) {
        // The image goes back for reuse, so it must not stay bound for the next draw.
        if (m_tfx_textures[3] == primid_image) SetTFXTexture(3, nullptr);
        Recycle(primid_image);
    }

    if (into_colclip) {
        // This draw's area is added before a possible resolve, which writes back just the recorded
        // area.
        m_colclip_update_area = m_colclip_update_area.runion(config.drawarea);
        if (config.colclip_mode == 2 || config.colclip_mode == 3)
            ResolveColorClip(rt, ds, config.colclip_mode == 2 ? whole : config.scissor, sel.feedback_loop);
    }
    config.colclip_mode = 0;
}
