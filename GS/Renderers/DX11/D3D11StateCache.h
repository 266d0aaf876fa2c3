#pragma once
// The mirror of what is bound on the Direct3D 11 immediate context, through which every pass sets its
// state so that a call is issued only when its value changes, and the shared stream buffers into which
// draws place their vertices and indices, ring-style: no-overwrite maps until a buffer is full, then a
// discarding map from its start, so the GPU keeps reading what it was given.

#include "GS/Renderers/DX11/D3D11Context.h"

#include <array>

namespace D3D11 {

inline constexpr u32 kVertexStreamSize = 0x2000000;  // bytes
inline constexpr u32 kIndexStreamSize = 0x800000;    // 16-bit indices
inline constexpr u32 kPushConstantBufferSize = 48;

struct StreamBuffers {
    Buffer* vertex = nullptr;
    Buffer* index = nullptr;
    Buffer* structured_vertex = nullptr;
    Buffer* vs_index = nullptr;
    Buffer* expand_index = nullptr; // the fixed quad pattern of expanded points and sprites
    Buffer* push_constants = nullptr;
};

struct DrawRecord {
    u32 base_vertex = 0;
    u32 vertex_count = 0;
    u32 start_index = 0;
    u32 index_count = 0;
};

struct PushConstants {
    u32 base_vertex = 0;
    u32 start_index = 0;
    u32 pad[2] = {};
    bool operator==(const PushConstants&) const = default;
};

class StateCache {
public:
    explicit StateCache(Context& context) : m_ctx(context) {}
    ~StateCache();
    StateCache(const StateCache&) = delete;
    StateCache& operator=(const StateCache&) = delete;

    void SetStreams(const StreamBuffers& streams) { m_streams = streams; }
    const StreamBuffers& Streams() const { return m_streams; }
    // The 1x1 target creation makes last, bound when a draw gives only its second ordered-access target.
    void SetPlaceholderTarget(BindableTexture* texture) { m_placeholder = texture; }
    // Drops every reference the mirror holds (the device's destruction).
    void Reset();

    // The setters are inline: a pass sets most of its state unchanged, and a changed entry is one exchange
    // and one call.
    void IASetInputLayout(InputLayout* layout) {
        if (m_layout == layout) return;
        hold(m_layout, layout);
        m_ctx.IASetInputLayout(layout);
    }
    void IASetPrimitiveTopology(u32 topology) {
        if (m_topology == topology) return;
        m_topology = topology;
        m_ctx.IASetPrimitiveTopology(topology);
    }
    void VSSetShader(VertexShader* shader, Buffer* constants) {
        if (m_vs != shader) {
            hold(m_vs, shader);
            m_ctx.VSSetShader(shader);
        }
        if (m_vs_cb != constants) {
            hold(m_vs_cb, constants);
            m_ctx.VSSetConstantBuffer(0, constants);
        }
    }
    void PSSetShaderResource(u32 slot, ShaderResourceView* view) { set_pending_srv(slot, view, nullptr); }
    void PSSetShaderResource(u32 slot, BindableTexture* texture) {
        set_pending_srv(slot, texture ? texture->GetShaderResourceView() : nullptr, texture);
    }
    void PSSetShader(PixelShader* shader, Buffer* constants) {
        if (m_ps != shader) {
            hold(m_ps, shader);
            m_ctx.PSSetShader(shader);
        }
        if (m_ps_cb != constants) {
            hold(m_ps_cb, constants);
            m_ctx.PSSetConstantBuffer(constants);
        }
    }
    void PSSetSampler(SamplerState* sampler) { m_pending_sampler = sampler; }
    void OMSetDepthStencilState(DepthStencilState* state, u8 stencil_ref) {
        if (m_dss == state && m_stencil_ref == stencil_ref) return;
        hold(m_dss, state);
        m_stencil_ref = stencil_ref;
        m_ctx.OMSetDepthStencilState(state, stencil_ref);
    }
    void OMSetBlendState(BlendState* state, u8 fixed_alpha) {
        if (m_blend == state && m_blend_afix == fixed_alpha) return;
        hold(m_blend, state);
        m_blend_afix = fixed_alpha;
        m_ctx.OMSetBlendState(state, fixed_alpha);
    }

    void OMSetRenderTargets(BindableTexture* rt0, BindableTexture* rt1, BindableTexture* ds,
                            BindableTexture* uav0, BindableTexture* uav1, const Rect* scissor = nullptr,
                            DepthStencilView* read_only_dsv = nullptr);
    void UnbindConflictingShaderResources(BindableTexture* a, BindableTexture* b);
    void RSSetScissor(const Rect& rect) {
        if (m_scissor == rect) return;
        m_scissor = rect;
        m_ctx.RSSetScissor(rect);
    }

    bool IASetVertexBuffer(const void* data, u32 stride, u32 count);
    bool IAUploadStructuredVertices(const void* data, u32 stride, u32 count);
    bool UploadIndices(const u16* data, u32 count);
    bool UploadVSIndices(const u16* data, u32 count);
    // Draws that expand points or sprites index the fixed quad pattern from its start.
    void IASetExpandIndexBuffer(u32 count);
    // Binds the vertex stream again with the stride the mirror remembers, after a pass that bound it
    // directly.
    void RestoreVertexStream();

    void DrawPrimitive();
    void DrawIndexedPrimitive(u32 offset, u32 count);
    void DrawIndexedPrimitiveExpanded(u32 offset, u32 count, bool fetch, u32 vertices_per_index);
    void SetVSPushConstants(u32 base_vertex, u32 start_index, bool force);
    // Commits the pending pixel inputs and sampler, as every draw does first.
    void CommitPixelInputs();

    const DrawRecord& Draw() const { return m_draw; }
    u32 VertexStreamPosition() const { return m_vertex_pos; }
    void SetVertexStreamPosition(u32 pos) { m_vertex_pos = pos; }
    u32 IndexStreamPosition() const { return m_index_pos; }
    void SetIndexStreamPosition(u32 pos) { m_index_pos = pos; }
    u32 VertexStride() const { return m_vb_stride; }
    u64 DrawCalls() const { return m_draw_calls; }
    u64 RenderTargetChanges() const { return m_rt_changes; }
    // The texture bound as render target 0, render target 1, depth target, unordered-access target 0 or 1.
    BindableTexture* BoundTarget(u32 which) const { return which < m_target_textures.size() ? m_target_textures[which] : nullptr; }
    void CountDrawCalls(u64 n) { m_draw_calls += n; }

    // Ring placement, shared with the passes that write into the streams themselves: the first whole
    // element at or after the position, or the buffer's start with a discarding map when the run would
    // pass the end. False when the run is larger than the buffer.
    struct Placement {
        u32 start = 0; // in elements
        u32 end = 0;   // new position, in units of the ring
        bool discard = false;
    };
    static bool PlaceVertices(u32 position, u32 stride, u32 count, u32 limit, Placement& out);
    static bool PlaceIndices(u32 position, u32 count, u32 limit, Placement& out);

private:
    // The entry takes `value` with a reference, giving back the one it held; nothing when they are the same.
    template <typename T> void hold(T*& slot, T* value) {
        if (slot == value) return;
        m_ctx.Exchange(slot, value);
        slot = value;
    }
    void set_pending_srv(u32 slot, ShaderResourceView* view, BindableTexture* texture) {
        m_pending_srv[slot] = view;
        m_pending_srv_texture[slot] = texture;
        const u32 bit = 1u << slot;
        m_srv_differs = view != m_bound_srv[slot] ? (m_srv_differs | bit) : (m_srv_differs & ~bit);
    }
    // Binds the pending pixel inputs that differ from the bound ones, taking their references.
    void bind_pending_srvs();
    // Whether a pixel input bound now may be one of these targets, so that the hazard passes have work.
    bool inputs_may_be_targets(BindableTexture* const (&targets)[5]) const;
    bool upload_vertices(Buffer* buffer, u32& position, const void* data, u32 stride, u32 count);
    bool upload_indices(Buffer* buffer, u32& position, const u16* data, u32 count);

    Context& m_ctx;
    StreamBuffers m_streams;
    BindableTexture* m_placeholder = nullptr;

    InputLayout* m_layout = nullptr;
    Buffer* m_index_buffer = nullptr;
    u32 m_topology = 0;
    Buffer* m_vb = nullptr;
    u32 m_vb_stride = 0;
    VertexShader* m_vs = nullptr;
    Buffer* m_vs_cb = nullptr;
    Buffer* m_vs_push_cb = nullptr;
    std::array<ShaderResourceView*, kPixelInputs> m_pending_srv{};
    std::array<ShaderResourceView*, kPixelInputs> m_bound_srv{};
    // The textures the pixel inputs came from (none for a view given alone): a target is found among
    // the inputs by its texture, without asking it for a view.
    std::array<BindableTexture*, kPixelInputs> m_pending_srv_texture{};
    std::array<BindableTexture*, kPixelInputs> m_bound_srv_texture{};
    u32 m_srv_differs = 0; // bit i: pending input i is not the bound one
    u32 m_srv_bound = 0;   // bit i: a view is bound at input i; the hazard passes look at these slots only
    PixelShader* m_ps = nullptr;
    Buffer* m_ps_cb = nullptr;
    SamplerState* m_pending_sampler = nullptr;
    SamplerState* m_bound_sampler = nullptr;
    DepthStencilState* m_dss = nullptr;
    u8 m_stencil_ref = 0;
    BlendState* m_blend = nullptr;
    u8 m_blend_afix = 255; // so that the first blend state is always bound
    std::array<RenderTargetView*, 2> m_rtv{};
    DepthStencilView* m_dsv = nullptr;
    std::array<UnorderedAccessView*, 2> m_uav{};
    std::array<BindableTexture*, 5> m_target_textures{}; // rt0, rt1, ds, uav0, uav1: compared, never dereferenced
    u32 m_viewport_w = 0, m_viewport_h = 0;
    Rect m_scissor;
    PushConstants m_push;

    DrawRecord m_draw;
    u32 m_vertex_pos = 0, m_structured_pos = 0, m_index_pos = 0, m_vs_index_pos = 0;
    u64 m_draw_calls = 0, m_rt_changes = 0;
};

} // namespace D3D11
