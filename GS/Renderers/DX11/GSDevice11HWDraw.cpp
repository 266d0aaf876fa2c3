// The hardware draw on Direct3D 11: what the GS does in its blending unit done with a fixed pipeline. The
// destination-alpha test goes through the stencil or a primitive-ID image, colour wrapping through a
// 16-bit colour target kept across draws, and a draw that reads what it writes through copies taken
// before it (Direct3D 11 has no texture barrier).
#include "GS/Renderers/DX11/GSDevice11.h"

#include "GS/Renderers/DX11/GSTexture11.h"
#include "common/Console.h"

#include <algorithm>

using namespace D3D11;
using Config = GSHWDrawConfig;

namespace {

// Takes one prepared draw configuration from start to finish: it readies the colour clip target,
// the destination alpha marking and the vertex and index data, then binds targets and textures and
// issues up to three passes over the same geometry. RenderHW drives it; SendHWDraw splits a pass
// into groups where needed, and CopyDrawArea and CopyHazardTargets refresh the copies the shader
// reads before the draws that need them. The clip target in m_colclip_target is the state that
// outlives a call, until resolve_colclip writes it back and recycles it. Targets are bound before
// textures, since Direct3D 11 does not let one resource be output and input at once.
GSTexture11* as11(GSTexture* t) { return static_cast<GSTexture11*>(t); }

// Turns a pixel rectangle into the 0 to 1 coordinates that stretch sources use. On a 640 by 448
// texture, (0, 0, 320, 224) becomes (0, 0, 0.5, 0.5). Neither w nor h may be zero.
GSVector4 normalised(const GSVector4i& r, int w, int h) {
    return GSVector4(float(r.left) / float(w), float(r.top) / float(h), float(r.right) / float(w),
                     float(r.bottom) / float(h));
}

GSVector4 pixels(const GSVector4i& r) { return GSVector4(float(r.left), float(r.top), float(r.right), float(r.bottom)); }

// The part of r inside the area.
GSVector4i clamped(const GSVector4i& r, const GSVector4i& area) {
    // Each edge is clamped by itself, so a rectangle wholly outside collapses to zero width or
    // height on the border: 80 to 100 in an area of 0 to 64 gives 64 to 64. The area itself must
    // not be inverted, because std::clamp needs its low bound not to exceed the high one.
    return {std::clamp(r.left, area.left, area.right), std::clamp(r.top, area.top, area.bottom),
            std::clamp(r.right, area.left, area.right), std::clamp(r.bottom, area.top, area.bottom)};
}

Rect rect_of(const GSVector4i& r) { return {r.left, r.top, r.right, r.bottom}; }

u32 topology_of(Config::Topology t) {
    switch (t) {
        case Config::Topology::Point: return 1;    // point list
        case Config::Topology::Line: return 2;     // line list
        case Config::Topology::Triangle: return kTopologyTriangleList;
    }
    return 0; // undefined
}

// The cast brings both pointers to the same base type before they are compared. A null b gives
// false, so an absent texture does not match an empty target slot.
bool is(const BindableTexture* a, const GSTexture* b) { return b && a == static_cast<const GSTexture11*>(b); }

bool same_size(const BindableTexture* t, const GSTexture* s) {
    return t && s && t->TargetWidth() == u32(s->GetWidth()) && t->TargetHeight() == u32(s->GetHeight());
}

} // namespace

// Writes the clip target's pixels inside area back to the same place in rt. Both ends use one area
// and rt's size, which relies on the clip target having been created at that size. Without an rt
// the contents are dropped, but the target is still recycled and the member cleared.
void GSDevice11::resolve_colclip(GSTexture* rt, const GSVector4i& area) {
    if (rt)
        StretchRect(m_colclip_target, normalised(area, rt->GetWidth(), rt->GetHeight()), rt, pixels(area),
                    ShaderConvertRequest::Make(ShaderConvert::COLCLIP_RESOLVE, 0xF), false);
    Recycle(m_colclip_target);
    m_colclip_target = nullptr;
}

// Changes c as it goes: the clip update area, the date mode, the multi-pass shader fields and the
// alpha reference are all overwritten. A caller that reuses a configuration must set these again,
// and the grown colclip_update_area is read back from c.
void GSDevice11::RenderHW(GSHWDrawConfig& c) {
    GSTexture* sized = c.rt ? c.rt : c.ds;
    if (!sized) return;
    const int w = sized->GetWidth(), h = sized->GetHeight();

    // Colour clipping before the draw: a target kept from earlier draws is resolved now (mode 4) or goes on
    // taking this draw.
    if (m_colclip_target) {
        // After a mode 4 resolve the member is null, so a draw that still asks for colclip_hw gets
        // a fresh target in the next block.
        if (c.colclip_mode == 4) resolve_colclip(c.rt, c.colclip_update_area);
        else c.ps.colclip_hw = 1;
    }
    if (c.ps.colclip_hw && !m_colclip_target) {
        c.colclip_update_area = c.drawarea;
        const GSTexture::Format f = m_rgba16_unorm_blend ? GSTexture::Format::ColorClip : GSTexture::Format::ColorHDR;
        GSTexture* t = CreateAuxTarget(w, h, f, false);
        if (!t) {
            LogWarning("D3D11: Failed to allocate ColorClip render target, aborting draw.");
            return;
        }
        m_colclip_target = t;
        // Mode 1 fills the new target from the whole of rt, other modes just from this draw's
        // area. The update area starts at the draw area either way, as nothing else has changed
        // yet.
        const GSVector4i area = c.colclip_mode == 1 ? GSVector4i(0, 0, w, h) : c.drawarea;
        if (c.rt)
            StretchRect(c.rt, normalised(area, w, h), t, pixels(area),
                        ShaderConvertRequest::Make(ShaderConvert::COLCLIP_INIT, 0xF), false);
    }
    GSTexture* const colclip = m_colclip_target;
    // From here the clip target stands in for rt as output, as the source of the destination alpha
    // test and as the source of the colour copy. The resolves still write to c.rt.
    GSTexture* const draw_rt = colclip ? colclip : c.rt;
    // Ordered access binds a target as an unordered-access view instead.
    GSTexture11* colour = c.ps.rov_color ? nullptr : as11(draw_rt);
    GSTexture11* uav0 = c.ps.rov_color ? as11(draw_rt) : nullptr;
    GSTexture11* depth = c.ps.rov_depth ? nullptr : as11(c.ds);
    GSTexture11* uav1 = c.ps.rov_depth ? as11(c.ds) : nullptr;
    GSTexture11* rt1 = as11(m_depth_color_copy);

    const bool override_barriers = m_features.reserved4;
    // True when the shader will get a copy of the target to read. StencilOne then skips the
    // marking pass below and starts from a stencil cleared to 1 instead.
    const bool feedback = c.require_one_barrier || (c.require_full_barrier && override_barriers);

    GSTexture* primid = nullptr;
    switch (c.destination_alpha) {
        case Config::DestinationAlphaMode::Stencil:
            SetupDATE(draw_rt, c.ds, c.datm, c.drawarea);
            break;
        case Config::DestinationAlphaMode::StencilOne:
            if (!feedback) SetupDATE(draw_rt, c.ds, c.datm, c.drawarea);
            break;
        case Config::DestinationAlphaMode::PrimIDTracking:
            if (!(primid = CreateRenderTarget(w, h, GSTexture::Format::PrimID, false))) {
                LogWarning("D3D11: Failed to allocate DATE image, aborting draw.");
                return;
            }
            // Fills the image from the current destination alpha, which has to happen before the
            // draw changes that alpha. Just the draw area is initialised, so nothing may rely on
            // the image outside it.
            DrawStretchRect(draw_rt, normalised(c.drawarea, w, h), primid, pixels(c.drawarea),
                            m_primid_init_ps[c.datm & 3], nullptr, m_convert.bs[15], false);
            break;
        default:
            break;
    }

    // Used for failures between here and the binding of the targets. It returns the primitive
    // image alone, because the colour and depth copies do not exist yet; an exit placed after
    // their creation would have to recycle those too.
    const auto abandon = [&] {
        if (primid) Recycle(primid);
    };
    const u32 expand = c.vs.expand;
    if (expand) {
        if (!m_state->IAUploadStructuredVertices(c.verts, 32, c.nverts)) {
            LogError("D3D11: Failed to upload structured vertices (%u)", c.nverts);
            return abandon();
        }
    } else if (!m_state->IASetVertexBuffer(c.verts, 32, c.nverts)) {
        LogError("D3D11: Failed to upload vertices (%u)", c.nverts);
        return abandon();
    }
    const auto expansion = static_cast<Config::VSExpand>(expand);
    if (expansion == Config::VSExpand::Point || expansion == Config::VSExpand::Sprite) {
        // Points and sprites need just the index count, so the caller's index list is not uploaded
        // for them.
        m_state->IASetExpandIndexBuffer(c.nindices);
    } else if (expansion == Config::VSExpand::TriangleAA1) {
        // The vertex shader reads the indices itself; a list that does not fit is not drawn.
        if (c.nindices > kIndexStreamSize || !m_state->UploadVSIndices(c.indices, c.nindices)) {
            LogError("D3D11: Failed to upload indices (%u)", c.nindices);
            return abandon();
        }
    } else if (c.nindices > kIndexStreamSize || !m_state->UploadIndices(c.indices, c.nindices)) {
        LogError("D3D11: Failed to upload indices (%u)", c.nindices);
        return abandon();
    }
    m_state->IASetPrimitiveTopology(topology_of(c.topology));

    // A draw that samples its own depth buffer without writing or reading it as depth keeps it bound
    // through the read-only view.
    DepthStencilView* read_only = nullptr;
    if (c.tex && c.tex == c.ds && depth && m_features.sample_own_target && !c.depth.zwe &&
        c.tex_hazard != Config::TextureHazard::Depth && !D3D::TFX::ReadsDepth(c.ps) &&
        !D3D::TFX::ReadsDepth(c.alpha_second_pass.ps))
        read_only = depth->GetReadOnlyDepthStencilView();

    SetupVS(c.vs, &c.cb_vs);
    SetupPS(c.ps, &c.cb_ps, c.sampler);
    const Rect scissor = rect_of(c.scissor);

    if (primid) {
        // Each pixel keeps the lowest primitive that passes the destination alpha test there.
        Config::DepthStencilSelector d = c.depth;
        // The marking pass must leave depth alone: the real draw tests the same primitives against
        // it afterwards, and a strict comparison would reject them against their own values.
        d.zwe = 0;
        set_tfx_depth_stencil(d);
        m_state->OMSetBlendState(m_primid_bs, 0);
        m_state->OMSetRenderTargets(as11(primid), nullptr, depth, nullptr, nullptr, &scissor, read_only);
        // No primitive image is passed, because it is the render target of this pass and cannot be
        // sampled at the same time.
        BindDrawTextures(c, nullptr);
        SendHWDraw(c, nullptr, colour, nullptr, depth, false, false);
        // The mode changes only once the image is filled, and for the alpha second pass as well,
        // since both passes read the same image. The constants are unchanged, so none are passed.
        c.ps.date = 3;
        c.alpha_second_pass.ps.date = 3;
        SetupPS(c.ps, nullptr, c.sampler);
    }

    // Targets the draw does not name stay bound when they fit, sparing a target change.
    const bool any_colour = colour || uav0 || rt1;
    const bool any_depth = depth || uav1 || rt1;
    // BoundTarget counts in the argument order of OMSetRenderTargets: 0 is colour, 2 depth, 3 and
    // 4 the unordered views. A candidate that is also the draw's texture is refused, as keeping it
    // bound for output would cost the draw its input. Colour and depth must also agree in size to
    // be paired.
    if (!any_colour && depth) {
        BindableTexture* bound = m_state->BoundTarget(0);
        if (bound && !is(bound, c.tex) && !is(bound, primid) && same_size(bound, c.ds))
            colour = static_cast<GSTexture11*>(bound);
    } else if (!any_depth && colour) {
        BindableTexture* bound = m_state->BoundTarget(2);
        if (bound && !is(bound, c.tex) && same_size(bound, draw_rt)) depth = static_cast<GSTexture11*>(bound);
    }
    if (uav1 && !colour && !uav0) {
        BindableTexture* bound = m_state->BoundTarget(3);
        if (bound && !is(bound, c.tex)) uav0 = static_cast<GSTexture11*>(bound);
    }
    if (uav0 && !depth && !uav1 && !rt1) {
        BindableTexture* bound = m_state->BoundTarget(4);
        if (bound && !is(bound, c.tex)) uav1 = static_cast<GSTexture11*>(bound);
    }

    // Copies of what the draw reads of its own targets.
    const auto& second = c.alpha_second_pass;
    const bool hazard_rt = c.tex_hazard == Config::TextureHazard::RT;
    const bool hazard_depth = c.tex_hazard == Config::TextureHazard::Depth;
    const bool need_colour = D3D::TFX::ReadsColour(c.ps) || hazard_rt;
    const bool need_colour2 = second.enable && (D3D::TFX::ReadsColour(second.ps) || hazard_rt);
    const bool need_depth = D3D::TFX::ReadsDepth(c.ps) || hazard_depth;
    const bool need_depth2 = second.enable && (D3D::TFX::ReadsDepth(second.ps) || hazard_depth);
    // One barrier is enough for a copy if either pass reads the target; a full barrier also needs
    // override_barriers. Otherwise the copy stays null, which CopyHazardTargets takes as nothing
    // to do.
    const auto copy_wanted = [&](bool a, bool b) {
        return (c.require_one_barrier && (a || b)) || (c.require_full_barrier && (a || b) && override_barriers);
    };
    GSTexture* colour_copy = nullptr;
    GSTexture* depth_copy = nullptr;
    // With an unordered view for colour no copy is made. A failed allocation only logs, and the
    // draw goes on with a null copy.
    if (colour && !uav0 && copy_wanted(need_colour, need_colour2)) {
        if (!(colour_copy = CreateTexture(w, h, 1, colour->GetFormat())))
            LogWarning("D3D11: Failed to allocate temp texture for RT copy.");
    }
    if (depth && copy_wanted(need_depth, need_depth2)) {
        const GSTexture::Format f = rt1 ? rt1->GetFormat() : depth->GetFormat();
        if (!(depth_copy = CreateTexture(w, h, 1, f)))
            LogWarning("D3D11: Failed to allocate temp texture for DS copy.");
    }
    // When a colour-format copy of depth is bound as the second target, depth is read from that
    // one, which is why the temporary above takes its format.
    GSTexture11* const depth_source = rt1 ? rt1 : depth;

    // This also releases the primitive image as a render target, so it has to come before
    // BindDrawTextures puts that image in slot 3.
    m_state->OMSetRenderTargets(colour, rt1, depth, uav0, uav1, &scissor, read_only);
    BindDrawTextures(c, primid);
    SetupOM(c.depth, D3D::TFX::BlendKey(c.colormask, c.blend), c.blend.constant);
    if (c.destination_alpha == Config::DestinationAlphaMode::StencilOne && feedback && depth)
        m_device->ClearStencil(depth->GetDepthStencilView(), 1);

    // A copy may exist only because the second pass reads it. Passing null here spares the main
    // pass the copying.
    SendHWDraw(c, need_colour ? colour_copy : nullptr, colour, need_depth ? depth_copy : nullptr, depth_source,
               c.require_one_barrier, c.require_full_barrier);

    // Draws the same geometry again with another blend. Only three shader fields and the blend
    // state differ, and no copies are refreshed, so textures bound by the first pass stay in their
    // slots.
    if (c.blend_multi_pass.enable) {
        c.ps.no_color1 = c.blend_multi_pass.no_color1;
        c.ps.dither = c.blend_multi_pass.dither;
        c.ps.blend_hw = c.blend_multi_pass.blend_hw;
        SetupPS(c.ps, &c.cb_ps, c.sampler);
        SetupOM(c.depth, D3D::TFX::BlendKey(c.colormask, c.blend_multi_pass.blend), c.blend_multi_pass.blend.constant);
        SendHWDraw(c, nullptr, colour, nullptr, depth_source, false, false);
    }

    if (second.enable) {
        // Constants are uploaded again only if the alpha reference, kept in the fourth fog
        // component, differs from the main pass.
        if (second.ps_aref != c.cb_ps.FogColor_AREF[3]) {
            c.cb_ps.FogColor_AREF[3] = second.ps_aref;
            SetupPS(second.ps, &c.cb_ps, c.sampler);
        } else {
            SetupPS(second.ps, nullptr, c.sampler);
        }
        SetupOM(second.dss, D3D::TFX::BlendKey(second.colormask, c.blend), c.blend.constant);
        SendHWDraw(c, need_colour2 ? colour_copy : nullptr, colour, need_depth2 ? depth_copy : nullptr,
                   depth_source, second.require_one_barrier && override_barriers, second.require_full_barrier);
    }

    // Colour clipping after the draw: the kept target's area grows, and modes 2 and 3 resolve it now.
    if (colclip) {
        // The union makes a later resolve cover every draw since the target was created. With a
        // kept area of 0 to 64 and a draw at 128 to 192, the horizontal range becomes 0 to 192.
        c.colclip_update_area = c.colclip_update_area.runion(c.drawarea);
        if (c.colclip_mode == 2 || c.colclip_mode == 3) resolve_colclip(c.rt, c.colclip_update_area);
    }

    if (colour_copy) Recycle(colour_copy);
    if (depth_copy) Recycle(depth_copy);
    if (primid) Recycle(primid);
}

// Marks pixels in the stencil by drawing a quad over area that samples colour. The stencil is
// cleared to 0 first and the reference is 1, so pixels outside the area stay unmarked. Without
// both a colour and a depth target it does nothing.
void GSDevice11::SetupDATE(GSTexture* colour, GSTexture* ds, u8 datm, const GSVector4i& area) {
    if (!colour || !ds) return;
    AddPerfCount(GSPerfCounters::TextureCopies);
    // Clears are deferred, so a pending one has to reach the texture before the test samples it or
    // the stencil is used.
    CommitClear(colour);
    CommitClear(ds);
    GSTexture11* d = as11(ds);
    m_device->ClearStencil(d->GetDepthStencilView(), 0);
    m_state->OMSetDepthStencilState(m_date_dss, 1);
    m_state->OMSetBlendState(m_date_bs, 0);
    // Binding depth alone also takes colour off the outputs, which lets the quad sample it.
    m_state->OMSetRenderTargets(nullptr, nullptr, d, nullptr, nullptr);
    // The pass that marks the pixels whose destination alpha passes, by the test's mode.
    constexpr ShaderConvert kDatm[4] = {ShaderConvert::DATM_0, ShaderConvert::DATM_1, ShaderConvert::DATM_0_RTA_CORRECTION,
                                        ShaderConvert::DATM_1_RTA_CORRECTION};
    const std::optional<u32> index = ConvertShaderIndex({static_cast<u8>(kDatm[datm & 3]), 0xF, 0});
    const int w = ds->GetWidth(), h = ds->GetHeight();
    draw_quad(m_convert.il, m_convert.vs, colour, normalised(area, w, h), pixels(area), float(w), float(h),
              index ? m_convert.ps[*index] : nullptr, nullptr, false);
}

void GSDevice11::BindDrawTextures(GSHWDrawConfig& c, GSTexture* primid) {
    // With a hazard, slot 0 is left for CopyHazardTargets, which puts the copy there in place of
    // the target itself.
    if (c.tex && c.tex_hazard == Config::TextureHazard::None) {
        CommitClear(c.tex);
        m_state->PSSetShaderResource(0, as11(c.tex));
    }
    if (c.pal) {
        CommitClear(c.pal);
        m_state->PSSetShaderResource(1, as11(c.pal));
    }
    if (primid) m_state->PSSetShaderResource(3, as11(primid));
}

void GSDevice11::SendHWDraw(GSHWDrawConfig& c, GSTexture* colour_copy, GSTexture11* colour, GSTexture* depth_copy,
                            GSTexture11* depth_source, bool one, bool full) {
    // Vertices each index stands for, by expansion.
    constexpr u32 kVerticesPerIndex[6] = {1, 4, 4, 2, 4, 13};
    const u32 expand = c.vs.expand;
    const bool ordered = c.ps.rov_color || c.ps.rov_depth;
    const auto draw = [&](u32 offset, u32 count) {
        if (expand)
            m_state->DrawIndexedPrimitiveExpanded(offset, count,
                                                  expand == static_cast<u32>(Config::VSExpand::TriangleAA1),
                                                  kVerticesPerIndex[expand % 6]);
        else
            m_state->DrawIndexedPrimitive(offset, count);
        if (ordered) AddPerfCount(GSPerfCounters::OrderedAccessDraws);
    };
    // The count comes from the state mirror, so the index upload must have happened before this
    // call.
    const u32 total = m_state->Draw().index_count;
    if (!full) {
        if (one) CopyDrawArea(c, colour, colour_copy, depth_source, depth_copy);
        draw(0, total);
        return;
    }
    // The groups below refresh just their own boxes, while the texture may be sampled elsewhere in
    // the target. That area is therefore copied once up front.
    if (c.tex_hazard != Config::TextureHazard::None)
        CopyHazardTargets(c, colour, colour_copy, depth_source, depth_copy, c.samplearea);
    if (!c.barrier_draw_list) {
        CopyHazardTargets(c, colour, colour_copy, depth_source, depth_copy, c.drawarea);
        draw(0, total);
        return;
    }
    u32 first = 0;
    for (size_t i = 0; first < total; ++i) {
        // The low 32 bits of an entry count primitives. With 3 indices each, 15 indices and
        // entries 2 and 3, the draws are 0 to 5 and 6 to 14. The minimum keeps a too long entry
        // from running past the last index.
        const u32 count = std::min(total - first, static_cast<u32>(c.barrier_draw_list[i] & 0xFFFFFFFFu) *
                                                      c.indices_per_primitive);
        if (count == 0) break; // a group of nothing ends a list that does not reach the last index
        const GSVector4i r = c.barrier_draw_bbox ? clamped(c.barrier_draw_bbox[i], c.drawarea) : c.drawarea;
        // Copying before each group is what lets it see the pixels written by the groups before
        // it. Without boxes the whole draw area is copied every time.
        CopyHazardTargets(c, colour, colour_copy, depth_source, depth_copy, r);
        draw(first, count);
        first += count;
    }
}

void GSDevice11::CopyHazardTargets(GSHWDrawConfig& c, GSTexture11* colour, GSTexture* colour_copy,
                                   GSTexture11* depth_source, GSTexture* depth_copy, const GSVector4i& r) {
    if (colour_copy && colour) {
        // The copy keeps the target's coordinates, so the shader can read it at the position it is
        // drawing. Pixels outside r keep whatever an earlier copy left there.
        CopyRect(colour, colour_copy, r, r.left, r.top);
        m_state->PSSetShaderResource(2, as11(colour_copy));
        if (c.tex_hazard == Config::TextureHazard::RT) m_state->PSSetShaderResource(0, as11(colour_copy));
    }
    if (depth_copy && depth_source) {
        CopyRect(depth_source, depth_copy, r, r.left, r.top);
        m_state->PSSetShaderResource(4, as11(depth_copy));
        if (c.tex_hazard == Config::TextureHazard::Depth) m_state->PSSetShaderResource(0, as11(depth_copy));
    }
}

void GSDevice11::CopyDrawArea(GSHWDrawConfig& c, GSTexture11* colour, GSTexture* colour_copy,
                              GSTexture11* depth_source, GSTexture* depth_copy) {
    GSTexture* sized = colour ? static_cast<GSTexture*>(colour) : static_cast<GSTexture*>(depth_source);
    if (!sized) return;
    const GSVector4i whole(0, 0, sized->GetWidth(), sized->GetHeight());
    const auto copy = [&](const GSVector4i& r) {
        CopyHazardTargets(c, colour, colour_copy, depth_source, depth_copy, ComputeCopyArea(whole, r));
    };
    if (c.tex_hazard == Config::TextureHazard::RT) {
        const GSVector4i u = c.drawarea.runion(c.samplearea);
        const auto area = [](const GSVector4i& r) { return s64(r.width()) * s64(r.height()); };
        // Two separate copies are taken when they move fewer pixels than the union. Two 64 by 64
        // areas 512 pixels apart cost 8192 against 36864 for the union; side by side both come to
        // 8192 and one copy is made. The 64-bit products avoid overflow.
        if (area(c.drawarea) + area(c.samplearea) < area(u)) {
            copy(c.drawarea);
            copy(c.samplearea);
        } else {
            copy(u);
        }
        return;
    }
    copy(c.drawarea);
}
