// The hardware draw on Direct3D 12: the destination-alpha test through the stencil or a primitive-ID
// image, colour wrapping through a 16-bit target kept across draws, draws that read their own target
// through texture barriers (or copies taken before them without), ordered-access targets, and up to three
// passes in one render pass that stays open while the targets do not change.
#include "GS/Renderers/DX12/GSDevice12.h"

#include "GS/Renderers/DX11/D3D11UtilityRules.h"
#include "GS/Renderers/DX12/GSTexture12.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>

namespace {

using Config = GSHWDrawConfig;
using BA = D3D12::BeginAccess;
using EA = D3D12::EndAccess;
using RS = D3D12ResourceState;

constexpr u32 kDirtyTextureGroup = 1u << 2, kDirtyTargetGroup = 1u << 4, kDirtyIndexBuffer = 1u << 14,
              kDirtyBlendConstant = 1u << 20;
// Places of the target group.
constexpr u32 kRTViewSlot = 2, kPrimIDSlot = 3, kDepthViewSlot = 4, kColourUAVSlot = 5, kDepthUAVSlot = 6;

// A plain static cast: null stays null, and nothing checks the type, so each texture passed in
// must have been made as a GSTexture12.
GSTexture12* as12(GSTexture* t) {
    return static_cast<GSTexture12*>(t);
}

// Turns a pixel rectangle into fractions of the texture size. With a 640x448 texture, (64, 0, 128,
// 224) becomes (0.1, 0, 0.2, 0.5). Neither side of size may be zero.
GSVector4 normalised(const GSVector4i& r, GSVector2i size) {
    return GSVector4(float(r.left) / float(size.x), float(r.top) / float(size.y), float(r.right) / float(size.x),
                     float(r.bottom) / float(size.y));
}

GSVector4 pixels(const GSVector4i& r) {
    return GSVector4(r.left, r.top, r.right, r.bottom);
}

// Widened to 64 bits before multiplying, and zero for an empty rectangle, so that areas can be
// added and compared in CopyTargetForFeedback without an empty one counting.
s64 area_of(const GSVector4i& r) {
    return r.empty() ? 0 : s64(r.width()) * s64(r.height());
}

// Dereferences both arguments, so callers test for null first.
bool same_size(const GSTexture* a, const GSTexture* b) {
    return a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight();
}

u32 topology_of(Config::Topology t) {
    switch (t) {
    case Config::Topology::Point: return D3D12::Topology::PointList;
    case Config::Topology::Line: return D3D12::Topology::LineList;
    default: return D3D12::Topology::TriangleList;
    }
}

// A pass over the bound targets, each loaded as its pending state asks.
void begin_target_pass(GSDevice12& device, GSTexture12* rt, GSTexture12* ds, BA stencil_begin, EA stencil_end,
                       bool colclip_scale) {
    // LoadOpFor fills in the clear colour or depth when the target has a clear pending; otherwise
    // these zeros go through. A missing target gets no access at either end of the pass.
    std::array<float, 4> colour{};
    float depth = 0;
    const BA colour_begin = rt ? GSDevice12::LoadOpFor(rt, &colour, nullptr) : BA::NoAccess;
    const BA depth_begin = ds ? GSDevice12::LoadOpFor(ds, nullptr, &depth) : BA::NoAccess;
    // The clip target holds colour at 1/257 of its 16-bit range.
    if (colclip_scale)
        for (int i = 0; i < 3; i++) colour[i] *= 1.0f / 257.0f;
    // The stencil accesses count only with a depth target bound. The colour scaling above suits
    // the 16-bit range: 128/255 divided by 257 is 128/65535, so one 8-bit step becomes one 16-bit
    // step. Alpha is left unscaled.
    device.BeginRenderPass(colour_begin, rt ? EA::Preserve : EA::NoAccess, depth_begin,
                           ds ? EA::Preserve : EA::NoAccess, ds ? stencil_begin : BA::NoAccess,
                           ds ? stencil_end : EA::NoAccess, colour, depth, 1);
}

} // namespace

// The constant is set apart from the pipeline, so a change costs just one dirty bit, and an
// unchanged value costs nothing.
void GSDevice12::SetBlendConstant(u8 constant) {
    if (m_blend_constant == constant) return;
    m_blend_constant = constant;
    m_dirty_flags |= kDirtyBlendConstant;
}

// Leaves the vertex buffer bound and m_index describing the range that DrawIndexedPrimitive is to
// use. After false that range may be stale, so the caller must not draw with it.
bool GSDevice12::UploadHWDrawVerticesAndIndices(const GSHWDrawConfig& config) {
    if (!IASetVertexBuffer(config.verts, 32, config.nverts)) return false;
    switch (static_cast<Config::VSExpand>(config.vs.expand)) {
    case Config::VSExpand::Point:
    case Config::VSExpand::Sprite: {
        // The vertex shader makes each quad; its two triangles come from the fixed expansion list.
        m_index.start = 0;
        // The config's own indices are not uploaded in this case; just their number is used, as
        // the length of the run through the fixed list.
        m_index.count = config.nindices;
        const IndexView view{m_expand_index_buffer->GpuAddress(), kExpansionIndexBufferSize, DXGI::R16Uint};
        if (!(view == m_index_view)) {
            m_index_view = view;
            m_dirty_flags |= kDirtyIndexBuffer;
        }
        // The buffer is marked dirty only when the view differs, so a run of sprite draws binds
        // the expansion list once.
        return true;
    }
    case Config::VSExpand::TriangleAA1: {
        // The vertex shader reads the indices itself.
        const u32 size = 2 * config.nindices;
        D3D12StreamBuffer& ring = m_vertex_shader_resource_buffer;
        // When the ring has no room, the recorded commands are submitted so that space held by
        // earlier work can be freed, then the reservation is tried once more. A second failure
        // gives up on the draw.
        if (!ring.ReserveMemory(size, 2)) {
            ExecuteCommandListAndRestartRenderPass(false, "Uploading bytes to vertex shader resource buffer");
            if (!ring.ReserveMemory(size, 2)) {
                LogError("D3D12: Failed to reserve space for %u indices", config.nindices);
                return false;
            }
        }
        // Must be read before CommitMemory moves the offset on. The ring is counted in bytes and
        // the indices are 16 bits wide: byte offset 1200 gives start 600. The alignment of 2 asked
        // for above keeps the division exact.
        m_index.start = ring.GetCurrentOffset() / 2;
        m_index.count = config.nindices;
        std::memcpy(ring.GetCurrentHostPointer(), config.indices, size);
        ring.CommitMemory(size);
        return true;
    }
    default: return UploadIndices(config.indices, config.nindices);
    }
}

// Draws one quad over bbox with just the depth-stencil target bound, while the shader samples the
// colour target's alpha. The main draw then tests the stencil left here. Without both targets it
// does nothing.
void GSDevice12::SetupDATE(GSTexture* rt, GSTexture* ds, u8 datm, const GSVector4i& bbox) {
    if (!rt || !ds) return;
    AddPerfCount(GSPerfCounters::TextureCopies);
    GSTexture12* d = as12(ds);
    const GSVector2i size{ds->GetWidth(), ds->GetHeight()};
    // The source is scaled by the colour target's size and the destination by the depth target's,
    // so a pixel reads the texel at the same coordinates even when the two sizes differ.
    const GSVector4 dst = pixels(bbox), src = normalised(bbox, {rt->GetWidth(), rt->GetHeight()});
    const std::array<D3D11::QuadVertex, 4> quad =
        D3D11::StretchQuad({dst.x, dst.y, dst.z, dst.w}, {src.x, src.y, src.z, src.w}, float(size.x), float(size.y));

    // Targets cannot be changed inside a Direct3D 12 render pass, and the colour target about to
    // be sampled may still be bound in the open one.
    EndRenderPass();
    SetUtilityTexture(as12(rt), m_point_sampler);
    OMSetRenderTargets(nullptr, nullptr, d, bbox, false, size);
    if (!IASetVertexBuffer(quad.data(), sizeof(D3D11::QuadVertex), 4)) return;
    SetPrimitiveTopology(D3D12::Topology::TriangleStrip);
    // Pixels whose destination alpha passes get stencil 1, the others keep the cleared 0.
    constexpr ShaderConvert kDatm[4] = {ShaderConvert::DATM_0, ShaderConvert::DATM_1,
                                        ShaderConvert::DATM_0_RTA_CORRECTION, ShaderConvert::DATM_1_RTA_CORRECTION};
    // Bit 0 of datm picks DATM_0 or DATM_1 and bit 1 picks the RTA_CORRECTION pair, so 2 gives
    // DATM_0_RTA_CORRECTION. The mask keeps the index inside the table.
    SetPipeline(GetConvertPipeline(ShaderConvertRequest::Make(kDatm[datm & 3])));
    // Depth is preserved because the main draw still needs it, and the stencil is preserved at the
    // end because RenderHW loads it in its next pass.
    BeginRenderPass(BA::NoAccess, EA::NoAccess, BA::Preserve, EA::Preserve, BA::Clear, EA::Preserve, {}, 0, 0);
    if (ApplyUtilityState()) {
        AddPerfCount(GSPerfCounters::DrawCalls);
        m_frames.GetCommandList()->DrawInstanced(4, 1, m_vertex.start, 0);
    }
    EndRenderPass();
}

// Makes the image in one pass with two draws: a quad writes a starting value from the destination
// alpha, then the draw's own primitives are run over it. The caller owns the image returned and
// must recycle it; null means that the allocation failed and nothing was drawn. The vertices
// uploaded here stay bound for the main draw.
GSTexture12* GSDevice12::SetupPrimitiveTrackingDATE(GSHWDrawConfig& config, GSVector2i size) {
    AddPerfCount(GSPerfCounters::TextureCopies);
    GSTexture12* image = as12(CreateRenderTarget(size.x, size.y, GSTexture::Format::PrimID, false));
    if (!image) return nullptr;
    GSTexture12* ds = as12(config.ds);
    EndRenderPass();
    if (config.rt) SetUtilityTexture(as12(config.rt), m_point_sampler);
    OMSetRenderTargets(image, nullptr, ds, config.drawarea, false, size);
    // The image's old contents do not matter: the set-up below writes all of the draw area.
    float depth = 0;
    // The depth target is bound so that hidden primitives do not count. A clear still pending on
    // it is carried out by this pass.
    const BA depth_begin = ds ? LoadOpFor(ds, nullptr, &depth) : BA::NoAccess;
    BeginRenderPass(BA::Discard, EA::Preserve, depth_begin, ds ? EA::Preserve : EA::NoAccess, BA::NoAccess,
                    EA::NoAccess, {}, depth, 0);

    const GSVector4 dst = pixels(config.drawarea), src = normalised(config.drawarea, size);
    const std::array<D3D11::QuadVertex, 4> quad = D3D11::StretchQuad(
        {dst.x, dst.y, dst.z, dst.w}, {src.x, src.y, src.z, src.w}, float(size.x), float(size.y));
    if (IASetVertexBuffer(quad.data(), sizeof(D3D11::QuadVertex), 4)) {
        SetUtilityRootSignature();
        SetPrimitiveTopology(D3D12::Topology::TriangleStrip);
        SetPipeline(GetDATEImageSetupPipeline(ds != nullptr, config.datm & 3));
        if (ApplyUtilityState()) {
            AddPerfCount(GSPerfCounters::DrawCalls);
            m_frames.GetCommandList()->DrawInstanced(4, 1, m_vertex.start, 0);
        }
    }

    // Each pixel keeps the lowest primitive that passes the test there.
    SetPrimitiveTopology(topology_of(config.topology));
    if (UploadHWDrawVerticesAndIndices(config)) {
        // A copy, because the main draw still needs the selector as it was.
        D3D12TFXPipelineSelector sel = m_pipeline_selector;
        // Depth must stay untouched: if this draw wrote it, the main draw would be tested against
        // its own depth values.
        sel.dss.zwe = 0;
        sel.cms = 0;
        sel.bs.key = 0;
        sel.ps.blend_a = sel.ps.blend_b = sel.ps.blend_c = sel.ps.blend_d = 0;
        sel.ps.fixed_one_a = 0;
        sel.ps.blend_hw = 0;
        // The image is the sole colour output, so the shader's first output is forced on even for
        // a draw that writes no colour, and its second is turned off.
        sel.rt = 1;
        sel.ps.no_color = 0;
        sel.ps.no_color1 = 1;
        if (BindTFXPipeline(sel)) DrawIndexedPrimitive(config.vs.expand, 0, m_index.count);
    }
    EndRenderPass();

    // Set after the copy above was taken, so the tracking draw keeps its original date mode and
    // just the main and second passes read the image.
    m_pipeline_selector.ps.date = 3;
    config.alpha_second_pass.ps.date = 3;
    image->TransitionToState(RS::PixelShaderResource);
    image->SetUseFenceCounter(m_frames.GetCurrentFenceValue());
    SetTFXTexture(kPrimIDSlot, image, false, 0);
    return image;
}

// Makes earlier writes to the target visible to the shader reads that follow. Without enhanced
// barriers the render pass is closed on return, so callers bind the pipeline after this call and
// not before.
void GSDevice12::TextureBarrier(GSTexture12* texture) {
    D3D12::CommandList* list = m_frames.GetCommandList();
    if (m_frames.UsesEnhancedBarriers()) {
        // The target is written and read in place: a barrier between the two uses inside the pass.
        D3D12::TextureBarrier b;
        b.sync_before = b.sync_after = D3D12::Sync::RenderTarget | D3D12::Sync::PixelShading;
        b.access_before = b.access_after = D3D12::Access::RenderTarget | D3D12::Access::ShaderResource;
        // The layout is the same on both sides, so this orders and flushes accesses without a
        // transition.
        b.layout_before = b.layout_after = D3D12::Layout::Common;
        b.resource = texture->GetResource();
        list->Barrier(&b, 1);
        return;
    }
    EndRenderPass();
    D3D12::ResourceBarrier b;
    b.kind = D3D12::ResourceBarrier::Kind::Aliasing;
    b.resource = texture->GetResource();
    list->ResourceBarrier(b);
}

// Binds the targets for ordered access in place of the normal target bindings. A null argument
// empties its slot, so that a target from an earlier draw does not stay writable.
void GSDevice12::PSSetUnorderedAccess(GSTexture12* colour, GSTexture12* depth) {
    struct Place {
        GSTexture12* texture;
        u32 uav_slot, view_slot;
    };
    for (const Place& p : {Place{colour, kColourUAVSlot, kRTViewSlot}, Place{depth, kDepthUAVSlot, kDepthViewSlot}}) {
        if (!p.texture) {
            SetTFXTexture(p.uav_slot, nullptr, false, 2);
            continue;
        }
        GSTexture12* t = p.texture;
        // The pass is ended here only when a state change is due; a target already in this state
        // gives no reason to, so successive ordered draws can stay in one pass.
        if (t->GetResourceState() != RS::PixelUnorderedAccess) EndRenderPass();
        // The shader blends with what is there: a pending clear has to be carried out first.
        t->CommitClear();
        t->TransitionToState(RS::PixelUnorderedAccess);
        t->SetUseFenceCounter(m_frames.GetCurrentFenceValue());
        SetTFXTexture(p.uav_slot, t, false, 2);
        // A resource cannot be in the unordered-access and shader-read states at once, so its read
        // view is dropped, and below also texture slot 0 if that holds the same target. The
        // IsEmpty test keeps an absent feedback descriptor from matching an empty slot.
        SetTFXTexture(p.view_slot, nullptr, false, 0);
        const u64 held = m_tfx_textures[0].cpu_handle;
        if (held == t->GetSRVDescriptor().cpu_handle ||
            (p.texture == colour && !t->GetFBLDescriptor().IsEmpty() && held == t->GetFBLDescriptor().cpu_handle))
            SetTFXTexture(0, nullptr, false, 0);
    }
}

// Sends the indices set up in m_index by one of three routes: a plain draw, one barrier followed
// by the whole draw, or a barrier before each group of primitives. RenderHW uses it for the main
// pass and again for the second alpha pass.
void GSDevice12::SendHWDraw(const GSHWDrawConfig& config, GSTexture12* draw_rt, GSTexture12* draw_rt2,
                            bool rt_feedback, bool rt2_feedback, bool one_barrier, bool full_barrier) {
    const u8 expand = config.vs.expand;
    const bool ordered = config.ps.rov_color || config.ps.rov_depth;
    auto draw_all = [&] {
        if (!BindTFXPipeline(m_pipeline_selector)) return;
        DrawIndexedPrimitive(expand, 0, m_index.count);
        if (ordered) AddPerfCount(GSPerfCounters::OrderedAccessDraws);
    };
    // With ordered access the target is not bound as a render target and arrives here as null, so
    // no feedback barrier is issued for it.
    rt_feedback = rt_feedback && draw_rt;
    rt2_feedback = rt2_feedback && draw_rt2;
    if (!m_features.texture_barrier || !(rt_feedback || rt2_feedback) || !(one_barrier || full_barrier)) {
        draw_all();
        return;
    }

    const u64 fence = m_frames.GetCurrentFenceValue();
    if (rt_feedback) {
        SetTFXTexture(kRTViewSlot, draw_rt, false, 1);
        if (config.tex_hazard == Config::TextureHazard::RT) SetTFXTexture(0, draw_rt, false, 1);
        draw_rt->SetUseFenceCounter(fence);
    }
    if (rt2_feedback) {
        SetTFXTexture(kDepthViewSlot, draw_rt2, false, 1);
        draw_rt2->SetUseFenceCounter(fence);
    }
    // One barrier is issued per target fed back, so this is 1 or 2 and keeps the counter in step
    // with barriers().
    const u32 fed_back = u32(rt_feedback) + u32(rt2_feedback);
    auto barriers = [&] {
        if (rt_feedback) TextureBarrier(draw_rt);
        if (rt2_feedback) TextureBarrier(draw_rt2);
    };

    if (full_barrier && config.barrier_draw_list) {
        // Each group reads what the groups before it wrote.
        const u32 total = m_index.count;
        u32 first = 0;
        for (size_t i = 0; first < total; i++) {
            // The low 32 bits of an entry count primitives. An entry of 4 with 3 indices per
            // primitive draws 12 indices, and the next group starts at 12. The last group is cut
            // to what remains, and a zero entry ends the loop, which could not advance otherwise.
            const u32 count = std::min(total - first, static_cast<u32>(config.barrier_draw_list[i] & 0xFFFFFFFFu) *
                                                          config.indices_per_primitive);
            if (count == 0) break;
            AddPerfCount(GSPerfCounters::Barriers, fed_back);
            barriers();
            // Bound again for each group, after the barriers, since they may have closed the
            // render pass.
            if (!BindTFXPipeline(m_pipeline_selector)) return;
            DrawIndexedPrimitive(expand, first, count);
            if (ordered) AddPerfCount(GSPerfCounters::OrderedAccessDraws);
            first += count;
        }
        return;
    }
    // A single barrier shows the draw what earlier draws wrote, but not what its own overlapping
    // primitives write.
    AddPerfCount(GSPerfCounters::Barriers, fed_back);
    barriers();
    draw_all();
}

// Draws the clip target back into the frame over area and gives it up. The target is recycled even
// when there is no frame to receive it, so pointers to it held by the caller are dead afterwards.
void GSDevice12::ResolveColorClip(GSTexture12* rt, GSTexture12* ds, const GSVector4i& area) {
    GSTexture12* clip = as12(m_colclip_target);
    if (clip && rt) {
        const GSVector2i size{rt->GetWidth(), rt->GetHeight()};
        EndRenderPass();
        clip->TransitionToState(RS::PixelShaderResource);
        if (ds && !same_size(ds, rt)) ds = nullptr;
        OMSetRenderTargets(rt, nullptr, ds, area, false, size);
        SetUtilityTexture(clip, m_point_sampler);
        // This pass loads the real frame, so a clear pending on it is applied unscaled and also
        // reaches the pixels outside area.
        begin_target_pass(*this, rt, ds, BA::NoAccess, EA::NoAccess, false);
        SetPipeline(GetColorClipFinishPipeline(ds != nullptr));
        DrawStretchRect(normalised(area, size), pixels(area), size);
    }
    Recycle(m_colclip_target);
    m_colclip_target = nullptr;
}

// The copy has the target's full size, but just the parts that the draw can read are filled, at
// their original coordinates, so the shader needs no offset. The caller recycles it. On failure
// null is returned and no slot is changed.
GSTexture12* GSDevice12::CopyTargetForFeedback(const GSHWDrawConfig& config, GSTexture12* target, GSVector2i size) {
    GSTexture12* copy = as12(CreateTexture(size.x, size.y, 1, target->GetFormat()));
    if (!copy) {
        LogWarning("D3D12: Failed to allocate temp texture for RT copy.");
        return nullptr;
    }
    EndRenderPass();
    const GSVector4i whole(0, 0, size.x, size.y);
    auto copy_area = [&](const GSVector4i& r) {
        if (!r.empty()) CopyRect(target, copy, r, static_cast<u32>(r.left), static_cast<u32>(r.top));
    };
    if (config.tex_hazard != Config::TextureHazard::None) {
        const GSVector4i u = config.drawarea.runion(config.samplearea);
        // Two copies are made when they move fewer pixels than one around both. Two 64x64 areas at
        // x 0 and x 512 hold 8192 pixels, while their union of 576x64 holds 36864. Overlapping
        // areas tend to go the other way.
        if (area_of(config.drawarea) + area_of(config.samplearea) < area_of(u)) {
            copy_area(ComputeCopyArea(whole, config.drawarea));
            copy_area(ComputeCopyArea(whole, config.samplearea));
        } else {
            copy_area(u);
        }
    } else {
        // Without a texture hazard the shader reads the target just where it draws.
        copy_area(config.drawarea);
    }
    if (config.require_one_barrier) SetTFXTexture(kRTViewSlot, copy, true, 0);
    if (config.tex_hazard == Config::TextureHazard::RT) SetTFXTexture(0, copy, true, 0);
    return copy;
}

// The order matters. Helper draws change targets, textures and vertices, so the stencil test, the
// ID image and the feedback copy come before the final targets are bound, and the draw's vertices
// are uploaded after the clip target has been filled. Passes then share the targets and indices,
// changing the selector between them.
void GSDevice12::RenderHW(GSHWDrawConfig& config) {
    GSTexture* sized = config.rt ? config.rt : config.ds;
    if (!sized) return;
    const GSVector2i size{sized->GetWidth(), sized->GetHeight()};
    const bool rov_color = config.ps.rov_color, rov_depth = config.ps.rov_depth != 0;
    GSTexture12* const rt = as12(config.rt);
    GSTexture12* const ds = as12(config.ds);
    GSTexture12* draw_ds = rov_depth ? nullptr : ds;
    GSTexture12* const draw_rt2 = rov_depth ? nullptr : as12(m_depth_color_copy);

    // Kept in the member because SetupPrimitiveTrackingDATE and SendHWDraw read it there. As sel
    // is a reference, each change below reaches the next draw.
    m_pipeline_selector = D3D12MakeTFXPipelineSelector(config);
    m_pipeline_selector.primid = draw_rt2 != nullptr;
    D3D12TFXPipelineSelector& sel = m_pipeline_selector;

    // A clip target kept from earlier draws is resolved now (mode 4) or takes this draw too.
    GSTexture12* colclip = as12(m_colclip_target);
    if (colclip) {
        if (config.colclip_mode == 4) {
            ResolveColorClip(rt, draw_ds, config.colclip_update_area);
            colclip = nullptr;
        } else {
            sel.ps.colclip_hw = 1;
        }
    }
    GSTexture12* colour = colclip ? colclip : rt;
    // A colour target under ordered access is written by the shader, so it is not bound as a
    // render target too.
    GSTexture12* draw_rt = rov_color ? nullptr : colour;

    // One barrier can be replaced by a copy taken beforehand, so it counts even without the
    // feature. A full barrier cannot: a single copy does not show what earlier groups of the same
    // draw wrote.
    const bool barrier = config.require_one_barrier || (config.require_full_barrier && m_features.texture_barrier);

    using DA = Config::DestinationAlphaMode;
    if (config.destination_alpha == DA::Stencil ||
        (config.destination_alpha == DA::StencilOne && !barrier)) {
        // Uses the clip target when one is live, since that holds the newest alpha. The mode is
        // then rewritten so that the pass set-up below loads this stencil instead of preparing its
        // own.
        SetupDATE(colour, draw_ds, config.datm, config.drawarea);
        config.destination_alpha = DA::Stencil;
    }

    SetTFXUniforms(&config.cb_vs, &config.cb_ps);
    if (config.tex) {
        // A depth target sampled by its own draw is read through the read-only depth view.
        if (config.tex != config.rt && config.tex != config.ds) SetTFXTexture(0, as12(config.tex), true, 0);
        else if (config.tex == config.ds) SetTFXTexture(0, ds, false, 0);
    }
    SetTFXSampler(config.sampler.key);
    if (config.pal) SetTFXTexture(1, as12(config.pal), true, 0);
    if (config.blend.constant_enable) SetBlendConstant(config.blend.constant);

    GSTexture12* date_image = nullptr;
    if (config.destination_alpha == DA::PrimIDTracking) {
        date_image = SetupPrimitiveTrackingDATE(config, size);
        if (!date_image) {
            LogWarning("D3D12: Failed to allocate DATE image, aborting draw.");
            return;
        }
    }

    bool colclip_made = false;
    // Reached when the draw wants wrapping and no clip target is live, which includes the case
    // where mode 4 has just resolved one. The update area starts afresh from this draw.
    if (sel.ps.colclip_hw && !colclip) {
        config.colclip_update_area = config.drawarea;
        EndRenderPass();
        colclip = as12(CreateAuxTarget(size.x, size.y, GSTexture::Format::ColorClip, false));
        if (!colclip) {
            LogWarning("D3D12: Failed to allocate ColorClip render target, aborting draw.");
            if (date_image) Recycle(date_image);
            return;
        }
        m_colclip_target = colclip;
        colclip_made = true;
        if (rt) {
            // A frame that is just cleared hands over its clear colour, so no pixels need copying.
            // A dirty one is made readable now, because the copy below runs inside a render pass,
            // where this transition could not be made.
            if (rt->GetState() == GSTexture::State::Cleared) {
                colclip->SetClearColor(rt->GetClearColor());
            } else if (rt->GetState() == GSTexture::State::Dirty) {
                rt->TransitionToState(RS::PixelShaderResource);
            }
            if (config.require_one_barrier && !m_features.texture_barrier) {
                // The shader reads the frame as it was before the clip target took it.
                rt->CommitClear();
                rt->TransitionToState(RS::PixelShaderResource);
                SetTFXTexture(kRTViewSlot, rt, false, 0);
            }
        }
        colour = colclip;
        draw_rt = rov_color ? nullptr : colclip;
    }

    // Slot 0 may still hold a texture from an earlier draw. If that is a target of this draw, it
    // would be bound for reading and writing at once.
    if (!config.tex) {
        const u64 held = m_tfx_textures[0].cpu_handle;
        for (GSTexture12* t : {draw_rt, draw_ds})
            if (t && held == t->GetSRVDescriptor().cpu_handle) SetTFXTexture(0, nullptr, false, 0);
    }

    // Keeping the other target of the open pass spares a new pass.
    if (m_in_render_pass) {
        GSTexture12* bound_rt = m_current_render_target;
        GSTexture12* bound_ds = m_current_depth_target;
        // A depth-only draw after one with colour and depth keeps the colour target bound, and the
        // reverse holds for depth. The selector must say so, since the pipeline has to match the
        // targets of the pass. A target that the draw samples or that differs in size is not kept.
        if (!draw_rt && draw_ds && !rov_color && bound_rt && bound_rt != config.tex && same_size(bound_rt, draw_ds)) {
            draw_rt = bound_rt;
            sel.rt = 1;
        } else if (draw_rt && !draw_ds && !rov_depth && bound_ds && bound_ds != config.tex &&
                   same_size(bound_ds, draw_rt)) {
            draw_ds = bound_ds;
            sel.ds = 1;
        }
    }

    // What the passes read of their own target: through barriers, or copies taken now.
    const bool hazard_rt = config.tex_hazard == Config::TextureHazard::RT;
    const auto& second = config.alpha_second_pass;
    // The second alpha pass is counted too, because the feedback set-up or copy is made once for
    // all passes.
    const bool reads_rt = D3D::TFX::ReadsColour(sel.ps) || hazard_rt ||
                          (second.enable && D3D::TFX::ReadsColour(second.ps));
    const bool reads_rt2 = D3D::TFX::ReadsDepth(sel.ps) || config.tex_hazard == Config::TextureHazard::Depth ||
                           (second.enable && D3D::TFX::ReadsDepth(second.ps));
    const bool feedback = barrier && reads_rt;
    GSTexture12* rt_copy = nullptr;
    // Has to come before the targets are bound and the pass begins, as copying ends any open pass.
    if (feedback && !m_features.texture_barrier && draw_rt) rt_copy = CopyTargetForFeedback(config, draw_rt, size);

    if (rov_color || rov_depth) PSSetUnorderedAccess(rov_color ? colour : nullptr, rov_depth ? ds : nullptr);

    // A read-only depth view lets one depth target be tested and sampled in the same draw, which
    // is possible only while the draw writes no depth.
    const bool depth_read_only = config.tex && !config.depth.zwe && !rov_depth &&
                                 (config.tex == draw_ds || config.ps.ztst == 2 || config.ps.ztst == 3 ||
                                  config.ps.afail == 1 || config.ps.afail == 5 || config.ps.aa1 == 3);
    OMSetRenderTargets(draw_rt, draw_rt2, draw_ds, config.scissor, depth_read_only, size);

    // With a barrier the draw keeps the stencil itself: it starts at 1 and the test clears what passes.
    if (config.destination_alpha == DA::StencilOne && barrier && draw_ds) {
        // Direct3D 12 allows this clear only outside a render pass and in the depth-write state.
        // It covers just the draw area, and a new pass is opened below.
        EndRenderPass();
        draw_ds->TransitionToState(RS::DepthWrite);
        const D3D12::Rect r{config.drawarea.left, config.drawarea.top, config.drawarea.right, config.drawarea.bottom};
        m_frames.GetCommandList()->ClearDepthStencilView(draw_ds->GetWriteDescriptor().cpu_handle,
                                                         D3D12::ClearFlag::Stencil, 0.0f, 1, &r);
    }

    // If the targets did not change, the pass of the previous draw is still open and is used as it
    // is. A new one loads the stencil only when a test needs it, and stores it when barriers are
    // in use, since those may close and reopen the pass between groups.
    if (!m_in_render_pass) {
        const bool stencil = config.destination_alpha == DA::Stencil || config.destination_alpha == DA::StencilOne;
        begin_target_pass(*this, draw_rt, draw_ds, stencil ? BA::Preserve : BA::Discard,
                          stencil && barrier ? EA::Preserve : EA::Discard, sel.ps.colclip_hw && draw_rt);
    }

    // A new clip target starts as a copy of the frame (mode 1 all of it, mode 3 the draw's part).
    if (colclip_made && rt && rt->GetState() == GSTexture::State::Dirty &&
        (config.colclip_mode == 1 || config.colclip_mode == 3)) {
        const GSVector4i whole(0, 0, size.x, size.y);
        const GSVector4i area = config.colclip_mode == 1 ? whole : config.drawarea;
        // The scissor is widened so that mode 1 can fill the whole target, and restored
        // afterwards. Either change of binding may close the pass, hence the checks after both. No
        // colour scaling is needed, as a dirty frame passed on no clear colour.
        OMSetRenderTargets(draw_rt, nullptr, draw_ds, whole, false, size);
        SetUtilityTexture(rt, m_point_sampler);
        if (!m_in_render_pass) begin_target_pass(*this, draw_rt, draw_ds, BA::Preserve, EA::Preserve, false);
        SetPipeline(GetColorClipSetupPipeline(draw_ds != nullptr));
        DrawStretchRect(normalised(area, size), pixels(area), size);
        OMSetRenderTargets(draw_rt, nullptr, draw_ds, config.scissor, depth_read_only, size);
        if (!m_in_render_pass) begin_target_pass(*this, draw_rt, draw_ds, BA::Preserve, EA::Preserve, false);
    }

    SetPrimitiveTopology(topology_of(config.topology));
    // The ID image set-up has already uploaded this geometry, but filling a clip target draws a
    // quad from the same vertex buffer binding, so with one the upload is repeated.
    const bool uploaded = date_image && !colclip;
    if (!uploaded && !UploadHWDrawVerticesAndIndices(config)) {
        if (date_image) Recycle(date_image);
        if (rt_copy) Recycle(rt_copy);
        return;
    }

    SendHWDraw(config, draw_rt, draw_rt2, feedback && m_features.texture_barrier,
               barrier && reads_rt2 && m_features.texture_barrier, config.require_one_barrier,
               config.require_full_barrier);

    // Draws the same indices again with another blend and shader output. The constant is zeroed in
    // the key because SetBlendConstant supplies it, so draws that differ just in the constant
    // share a pipeline.
    if (config.blend_multi_pass.enable) {
        const Config::BlendState& b = config.blend_multi_pass.blend;
        if (b.constant_enable) SetBlendConstant(b.constant);
        sel.bs = b;
        sel.bs.constant = 0;
        sel.ps.no_color1 = config.blend_multi_pass.no_color1;
        sel.ps.blend_hw = config.blend_multi_pass.blend_hw;
        sel.ps.dither = config.blend_multi_pass.dither;
        if (BindTFXPipeline(sel)) DrawIndexedPrimitive(config.vs.expand, 0, m_index.count);
    }

    if (second.enable) {
        // The uniforms are sent again only when the alpha reference really differs from the first
        // pass.
        if (second.ps_aref != config.cb_ps.FogColor_AREF[3]) {
            config.cb_ps.FogColor_AREF[3] = second.ps_aref;
            SetTFXUniforms(&config.cb_vs, &config.cb_ps);
        }
        sel.ps = second.ps;
        // The second pass brings its own shader key, so the wrapping flag has to be set again or
        // it would not suit the clip target. The blend is also restored from config, because the
        // multi-pass step may have replaced it.
        if (colclip) sel.ps.colclip_hw = 1;
        sel.cms = second.colormask;
        sel.dss = second.dss;
        sel.bs = config.blend;
        sel.bs.constant = 0;
        SendHWDraw(config, draw_rt, draw_rt2, feedback && m_features.texture_barrier,
                   barrier && reads_rt2 && m_features.texture_barrier, second.require_one_barrier,
                   second.require_full_barrier);
    }

    if (date_image) Recycle(date_image);
    if (rt_copy) Recycle(rt_copy);

    if (colclip) {
        // Grows with each draw so that the resolve covers all that was drawn: (0, 0, 64, 64) and
        // (32, 32, 128, 96) give (0, 0, 128, 96). Modes 2 and 3 resolve at once; otherwise the
        // target stays in m_colclip_target for the next draw.
        config.colclip_update_area = config.colclip_update_area.runion(config.drawarea);
        if (config.colclip_mode == 2 || config.colclip_mode == 3)
            ResolveColorClip(rt, draw_ds, config.colclip_update_area);
    }
}
