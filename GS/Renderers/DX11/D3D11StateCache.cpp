/*
 * Records what the immediate context has bound so that repeated bindings can be skipped. Pixel
 * inputs are first noted as pending and reach the context at the next draw, or earlier when a
 * bound input becomes a target. Vertices and indices are streamed into large buffers, and each
 * upload leaves its place in m_draw for the draw that follows. Uploads therefore come before their
 * draw, and a binding changed on the context directly leaves the record out of step.
 */
#include "GS/Renderers/DX11/D3D11StateCache.h"

#include <bit>
#include <cstring>

namespace D3D11 {

StateCache::~StateCache() { Reset(); }

// Returns the records to their defaults without telling the context to unbind anything. Stream
// positions and m_draw are kept. The recorded viewport of 0 x 0 makes the next target send its
// size.
void StateCache::Reset() {
    hold(m_layout, static_cast<InputLayout*>(nullptr));
    hold(m_index_buffer, static_cast<Buffer*>(nullptr));
    hold(m_vb, static_cast<Buffer*>(nullptr));
    hold(m_vs, static_cast<VertexShader*>(nullptr));
    hold(m_vs_cb, static_cast<Buffer*>(nullptr));
    hold(m_vs_push_cb, static_cast<Buffer*>(nullptr));
    for (auto& v : m_bound_srv) hold(v, static_cast<ShaderResourceView*>(nullptr));
    hold(m_ps, static_cast<PixelShader*>(nullptr));
    hold(m_ps_cb, static_cast<Buffer*>(nullptr));
    hold(m_bound_sampler, static_cast<SamplerState*>(nullptr));
    hold(m_dss, static_cast<DepthStencilState*>(nullptr));
    hold(m_blend, static_cast<BlendState*>(nullptr));
    for (auto& v : m_rtv) hold(v, static_cast<RenderTargetView*>(nullptr));
    hold(m_dsv, static_cast<DepthStencilView*>(nullptr));
    for (auto& v : m_uav) hold(v, static_cast<UnorderedAccessView*>(nullptr));
    m_pending_srv = {};
    m_srv_differs = m_srv_bound = 0;
    m_pending_srv_texture = m_bound_srv_texture = {};
    m_pending_sampler = nullptr;
    m_target_textures = {};
    m_topology = m_vb_stride = m_viewport_w = m_viewport_h = 0;
    m_stencil_ref = 0;
    m_blend_afix = 255;
    m_scissor = {};
    m_push = {};
}

void StateCache::bind_pending_srvs() {
    // Each set bit names a slot to update, and m &= m - 1 drops the lowest one: 0b0110 visits slot
    // 1, then slot 2.
    for (u32 m = m_srv_differs; m; m &= m - 1) {
        const u32 i = u32(std::countr_zero(m));
        hold(m_bound_srv[i], m_pending_srv[i]);
        const u32 bit = 1u << i;
        m_srv_bound = m_pending_srv[i] ? (m_srv_bound | bit) : (m_srv_bound & ~bit);
    }
    m_srv_differs = 0;
    // The whole array goes out in one call. m_bound_srv_texture is not touched here; both callers
    // copy it afterwards.
    m_ctx.PSSetShaderResources(m_bound_srv.data());
}

void StateCache::CommitPixelInputs() {
    if (m_srv_differs) bind_pending_srvs();
    // Copied even when no view differs, because the same view may now come with a different
    // texture.
    m_bound_srv_texture = m_pending_srv_texture;
    if (m_pending_sampler != m_bound_sampler) {
        hold(m_bound_sampler, m_pending_sampler);
        m_ctx.PSSetSampler(m_bound_sampler);
    }
}

// Direct3D 11 does not keep a resource bound for reading and writing at once; it would drop the
// input itself and leave m_bound_srv wrong. So a bound input that shows a or b is replaced now by
// its pending view, or by null where the pending view is a target too.
void StateCache::UnbindConflictingShaderResources(BindableTexture* a, BindableTexture* b) {
    if ((!a && !b) || !m_srv_bound) return;
    // Views of a and b, asked for only when an input was given as a view alone.
    bool have_views = false;
    ShaderResourceView *va = nullptr, *vb = nullptr;
    const auto is_target = [&](ShaderResourceView* view, BindableTexture* texture) {
        if (!view) return false;
        if (texture) return texture == a || texture == b;
        if (!have_views) {
            va = a ? a->GetShaderResourceView() : nullptr;
            vb = b ? b->GetShaderResourceView() : nullptr;
            have_views = true;
        }
        return view == va || view == vb;
    };
    bool matched = false;
    for (u32 m = m_srv_bound; m; m &= m - 1) {
        const u32 i = u32(std::countr_zero(m));
        if (!is_target(m_bound_srv[i], m_bound_srv_texture[i])) continue;
        matched = true;
        if (is_target(m_pending_srv[i], m_pending_srv_texture[i])) set_pending_srv(i, nullptr, nullptr);
    }
    if (matched && m_srv_differs) {
        bind_pending_srvs();
        m_bound_srv_texture = m_pending_srv_texture;
    }
}

bool StateCache::inputs_may_be_targets(BindableTexture* const (&targets)[5]) const {
    for (u32 m = m_srv_bound; m; m &= m - 1) {
        const BindableTexture* t = m_bound_srv_texture[u32(std::countr_zero(m))];
        // An input given as a view alone is matched by the targets' views, which the passes ask for.
        if (!t) return true;
        for (BindableTexture* target : targets)
            if (t == target) return true;
    }
    return false;
}

// The order matters: views are fetched, records updated, conflicting inputs unbound, and only then
// are the new targets sent, followed by viewport and scissor.
void StateCache::OMSetRenderTargets(BindableTexture* rt0, BindableTexture* rt1, BindableTexture* ds,
                                    BindableTexture* uav0, BindableTexture* uav1, const Rect* scissor,
                                    DepthStencilView* read_only_dsv) {
    // UAVs are packed without gaps after the render targets, so uav1 alone would land in slot 0.
    // With the placeholder in front it takes slot 1, the slot it also has behind a single render
    // target.
    if (uav1 && !rt0 && !uav0) uav0 = m_placeholder;

    const auto view_of = [](BindableTexture* t, auto get) -> decltype(get(t)) {
        if (!t) return nullptr;
        // Runs before the view is fetched, and also when the targets turn out to be unchanged.
        t->CommitClear();
        return get(t);
    };
    RenderTargetView* const rtv0 = view_of(rt0, [](BindableTexture* t) { return t->GetRenderTargetView(); });
    RenderTargetView* const rtv1 = view_of(rt1, [](BindableTexture* t) { return t->GetRenderTargetView(); });
    DepthStencilView* dsv = view_of(ds, [](BindableTexture* t) { return t->GetDepthStencilView(); });
    if (read_only_dsv) dsv = read_only_dsv;
    UnorderedAccessView* const u0 = view_of(uav0, [](BindableTexture* t) { return t->GetUnorderedAccessView(); });
    UnorderedAccessView* const u1 = view_of(uav1, [](BindableTexture* t) { return t->GetUnorderedAccessView(); });

    // Must be read before m_uav is overwritten below: it tells whether old UAVs still have to be
    // unbound by the combined call.
    const bool had_uav = m_uav[0] || m_uav[1];
    const bool changed = m_rtv[0] != rtv0 || m_rtv[1] != rtv1 || m_dsv != dsv || m_uav[0] != u0 || m_uav[1] != u1;
    if (changed) {
        ++m_rt_changes;
        hold(m_rtv[0], rtv0);
        hold(m_rtv[1], rtv1);
        hold(m_dsv, dsv);
        hold(m_uav[0], u0);
        hold(m_uav[1], u1);
        m_target_textures = {rt0, rt1, ds, uav0, uav1};
    }

    // Until a pass unbinds something the bound inputs stay as they are, so when none of them is any of the
    // targets no pass has anything to do.
    BindableTexture* const hazard_ds = read_only_dsv ? nullptr : ds;
    // A read-only depth view may stay bound beside a shader view of the same texture, so ds is
    // left out of the check in that case.
    if (m_srv_bound && inputs_may_be_targets({rt0, hazard_ds, rt1, uav0, uav1})) {
        // A pass without textures does nothing.
        if (rt0 || hazard_ds) UnbindConflictingShaderResources(rt0, hazard_ds);
        if (rt1) UnbindConflictingShaderResources(rt1, nullptr);
        if (uav0 || uav1) UnbindConflictingShaderResources(uav0, uav1);
    }

    if (changed) {
        // With rt1 alone count is 2 and slot 0 is null, so rt1 keeps slot 1.
        const u32 count = rtv1 ? 2 : rtv0 ? 1 : 0;
        if (!u0 && !u1 && !had_uav) {
            m_ctx.OMSetRenderTargets(count, m_rtv.data(), dsv);
        } else {
            // Slots continue after the render targets: with one target, u0 takes slot 1 and u1
            // slot 2. When both are null, n is 0 and the call only clears the old UAVs.
            UnorderedAccessView* packed[2] = {};
            u32 n = 0;
            if (u0) packed[n++] = u0;
            if (u1) packed[n++] = u1;
            m_ctx.OMSetRenderTargetsAndUAVs(count, m_rtv.data(), dsv, count, n, packed);
        }
    }

    if (!rt0 && !rt1 && !ds && !uav0 && !uav1) return;

    BindableTexture* vp = rt0 ? rt0 : rt1 ? rt1 : ds;
    // The placeholder gives the viewport its size only when no other target can.
    if (!vp) vp = (uav0 && uav0 != m_placeholder) ? uav0 : uav1;
    if (!vp) vp = uav0;
    const u32 w = vp->TargetWidth(), h = vp->TargetHeight();
    if (w != m_viewport_w || h != m_viewport_h) {
        m_viewport_w = w;
        m_viewport_h = h;
        m_ctx.RSSetViewport(w, h);
    }
    RSSetScissor(scissor ? *scissor : Rect{0, 0, s32(w), s32(h)});
}

// position, limit and out.end are in bytes, out.start in vertices. The start is rounded up to a
// whole stride because draws count vertices from the buffer's beginning: position 100, stride 32
// and count 4 give start 4 and end 256. With a limit of 1024, position 1000 would end at 1152, so
// the block restarts at 0 with discard and ends at 128. False for a stride of 0 or a block larger
// than the limit.
bool StateCache::PlaceVertices(u32 position, u32 stride, u32 count, u32 limit, Placement& out) {
    if (stride == 0) return false;
    const u64 size = u64(stride) * count;
    if (size > limit) return false;
    // A 32-bit division where the sum fits, which is every real stream position.
    const u64 round_up = u64(position) + stride - 1;
    u64 start = round_up <= 0xFFFFFFFFu ? u32(round_up) / stride : round_up / stride;
    u64 end = (start + count) * stride;
    out.discard = false;
    if (end > limit) {
        start = 0;
        end = size;
        out.discard = true;
    }
    out.start = u32(start);
    out.end = u32(end);
    return true;
}

// Here position, limit and both outputs count indices, not bytes. With a limit of 100, 20 indices
// at 80 end exactly at 100 and fit; at 90 they restart at 0 with discard.
bool StateCache::PlaceIndices(u32 position, u32 count, u32 limit, Placement& out) {
    if (count > limit) return false;
    out.discard = u64(position) + count > limit;
    out.start = out.discard ? 0 : position;
    out.end = out.start + count;
    return true;
}

// Without discard the write begins at or after the previous end, which keeps the no-overwrite
// promise made to Map. m_draw changes only after the copy.
bool StateCache::upload_vertices(Buffer* buffer, u32& position, const void* data, u32 stride, u32 count) {
    Placement p;
    if (!PlaceVertices(position, stride, count, kVertexStreamSize, p)) return false;
    position = p.end;
    u8* const dst = static_cast<u8*>(m_ctx.MapWrite(buffer, p.discard));
    if (!dst) return false;
    std::memcpy(dst + size_t(p.start) * stride, data, size_t(stride) * count);
    m_ctx.Unmap(buffer);
    m_draw.base_vertex = p.start;
    m_draw.vertex_count = count;
    return true;
}

bool StateCache::IASetVertexBuffer(const void* data, u32 stride, u32 count) {
    if (!upload_vertices(m_streams.vertex, m_vertex_pos, data, stride, count)) return false;
    // Uploads share one stream buffer, so a new bind is needed only for another stride or after
    // another buffer was bound.
    if (m_vb != m_streams.vertex || m_vb_stride != stride) {
        hold(m_vb, m_streams.vertex);
        m_vb_stride = stride;
        m_ctx.IASetVertexBuffer(m_vb, stride);
    }
    return true;
}

// The input assembler is left alone; the recorded base vertex reaches the vertex shader through
// SetVSPushConstants.
bool StateCache::IAUploadStructuredVertices(const void* data, u32 stride, u32 count) {
    return upload_vertices(m_streams.structured_vertex, m_structured_pos, data, stride, count);
}

// Sends the recorded buffer and stride without comparing, which restores them after a change the
// record does not know of.
void StateCache::RestoreVertexStream() { m_ctx.IASetVertexBuffer(m_vb, m_vb_stride); }

bool StateCache::upload_indices(Buffer* buffer, u32& position, const u16* data, u32 count) {
    Placement p;
    if (!PlaceIndices(position, count, kIndexStreamSize, p)) return false;
    position = p.end;
    u8* const dst = static_cast<u8*>(m_ctx.MapWrite(buffer, p.discard));
    if (!dst) return false;
    std::memcpy(dst + size_t(p.start) * 2, data, size_t(count) * 2);
    m_ctx.Unmap(buffer);
    m_draw.index_count = count;
    m_draw.start_index = p.start;
    return true;
}

bool StateCache::UploadIndices(const u16* data, u32 count) {
    if (!upload_indices(m_streams.index, m_index_pos, data, count)) return false;
    if (m_index_buffer != m_streams.index) {
        hold(m_index_buffer, m_streams.index);
        m_ctx.IASetIndexBuffer(m_index_buffer);
    }
    return true;
}

// Binds no index buffer. The recorded start index goes to the shader as a push constant when the
// draw is made with fetch.
bool StateCache::UploadVSIndices(const u16* data, u32 count) {
    if (!upload_indices(m_streams.vs_index, m_vs_index_pos, data, count)) return false;
    // The vertex shader reads both its vertices and its indices itself.
    if (m_vb) {
        hold(m_vb, static_cast<Buffer*>(nullptr));
        m_vb_stride = 0;
        m_ctx.IASetVertexBuffer(nullptr, 0);
    }
    return true;
}

void StateCache::IASetExpandIndexBuffer(u32 count) {
    if (m_index_buffer != m_streams.expand_index) {
        hold(m_index_buffer, m_streams.expand_index);
        m_ctx.IASetIndexBuffer(m_index_buffer);
    }
    // This buffer is not streamed, so the start left by an earlier upload must be cleared.
    m_draw.start_index = 0;
    m_draw.index_count = count;
}

void StateCache::DrawPrimitive() {
    ++m_draw_calls;
    CommitPixelInputs();
    m_ctx.Draw(m_draw.vertex_count, m_draw.base_vertex);
}

void StateCache::DrawIndexedPrimitive(u32 offset, u32 count) {
    ++m_draw_calls;
    CommitPixelInputs();
    m_ctx.DrawIndexed(count, m_draw.start_index + offset, s32(m_draw.base_vertex));
}

// With fetch the draw uses no index buffer: 6 indices at 4 vertices each make Draw(24, 0), and the
// shader is given the base vertex and the first index. Without it DrawIndexed reads the indices,
// but its base vertex is 0 and the real one goes through the push constants.
void StateCache::DrawIndexedPrimitiveExpanded(u32 offset, u32 count, bool fetch, u32 vertices_per_index) {
    ++m_draw_calls;
    CommitPixelInputs();
    if (fetch) {
        SetVSPushConstants(m_draw.base_vertex, m_draw.start_index + offset, false);
        m_ctx.Draw(count * vertices_per_index, 0);
    } else {
        SetVSPushConstants(m_draw.base_vertex, 0, false);
        m_ctx.DrawIndexed(count, m_draw.start_index + offset, 0);
    }
}

void StateCache::SetVSPushConstants(u32 base_vertex, u32 start_index, bool force) {
    const PushConstants next{base_vertex, start_index, {0, 0}};
    const bool changed = !(next == m_push);
    m_push = next;
    if (changed || force) {
        // UpdateBuffer replaces the whole buffer, so the source has to be kPushConstantBufferSize
        // long; bytes beyond m_push are zero.
        u8 block[kPushConstantBufferSize] = {};
        std::memcpy(block, &m_push, sizeof(m_push));
        m_ctx.UpdateBuffer(m_streams.push_constants, block);
    }
    if (m_vs_push_cb != m_streams.push_constants) {
        hold(m_vs_push_cb, m_streams.push_constants);
        m_ctx.VSSetConstantBuffer(1, m_vs_push_cb);
    }
}

} // namespace D3D11
