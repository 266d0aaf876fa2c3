// The cached draw state of GSDevice12 and the passes that draw with the utility root signature: render
// passes and targets, geometry uploads, the utility texture and sampler, the rectangle draws, the copy.
#include "GS/Renderers/DX12/GSDevice12.h"

#include "GS/Renderers/DX11/D3D11UtilityRules.h"
#include "GS/Renderers/DX12/GSTexture12.h"

#include "common/Assertions.h"
#include "common/Console.h"

#include <algorithm>
#include <cstring>

namespace {

using BA = D3D12::BeginAccess;
using EA = D3D12::EndAccess;
using RS = D3D12ResourceState;

constexpr u32 bit(u32 n) {
    return 1u << n;
}
// A set bit means the cached value has not yet been recorded in the current command list. The
// constants here from bit 13 up fall inside the mask below, which spans nine bits (0x3FE000 is
// 0x1FF shifted left by 13); the two table bits, 9 and 10, lie outside it.
constexpr u32 kDirtyTextureTable = bit(10), kDirtySamplerTable = bit(9), kDirtyVertexBuffer = bit(13),
              kDirtyIndexBuffer = bit(14), kDirtyTopology = bit(15), kDirtyPipeline = bit(19),
              kDirtyBlendConstant = bit(20);
// Bits 13 to 21: what a utility draw applies besides its tables.
constexpr u32 kDirtyBaseState = 0x3FE000;

float f(int v) {
    return static_cast<float>(v);
}

// Turns a float rectangle into a scissor inside the target. The cast drops the fraction before
// clamping, so with a 640x448 size the rectangle (-8.5, 10.7, 700, 500) becomes (0, 10, 640, 448).
GSVector4i clamp_rect(const GSVector4& r, GSVector2i size) {
    auto c = [](float v, int hi) { return std::clamp(static_cast<int>(v), 0, hi); };
    return {c(r.x, size.x), c(r.y, size.y), c(r.z, size.x), c(r.w, size.y)};
}

} // namespace

// Picks how a pass should load the texture and consumes the pending state in the same step.
// Cleared and Invalidated both become Dirty, so a second call returns Preserve; the caller must
// therefore start a pass with the result, or the clear is lost. The clear value goes to the output
// that matches the texture's kind, and a null output is skipped.
D3D12::BeginAccess GSDevice12::LoadOpFor(GSTexture* t, std::array<float, 4>* colour, float* depth) {
    switch (t->GetState()) {
    case GSTexture::State::Cleared:
        if (t->IsDepthStencil()) {
            if (depth) *depth = t->GetClearDepth();
        } else if (colour) {
            *colour = static_cast<GSTexture12*>(t)->GetUNormClearColor();
        }
        t->SetState(GSTexture::State::Dirty);
        return BA::Clear;
    case GSTexture::State::Invalidated:
        t->SetState(GSTexture::State::Dirty);
        return BA::Discard;
    default: return BA::Preserve;
    }
}

// Opens a pass on the targets cached by OMSetRenderTargets, which must already be in their target
// states. The colour begin and end arguments are stored with the first target only; the second
// contributes just its descriptor. Arguments for an absent target are ignored.
void GSDevice12::BeginRenderPass(BA colour_begin, EA colour_end, BA depth_begin, EA depth_end, BA stencil_begin,
                                 EA stencil_end, const std::array<float, 4>& clear_colour, float clear_depth,
                                 u8 clear_stencil) {
    // Passes cannot nest, so an open one is closed first.
    EndRenderPass();
    // The pass binds the targets itself, so ApplyBaseState has no separate binding left to do.
    m_dirty_flags &= ~kDirtyRenderTarget;
    m_in_render_pass = true;
    D3D12::RenderPassDesc d;
    if (m_current_render_target) {
        d.rtv = m_current_render_target->GetWriteDescriptor().cpu_handle;
        d.colour_begin = colour_begin;
        d.colour_end = colour_end;
        d.clear_format = D3D12FormatsOf(m_current_render_target->GetFormat(), true).srv;
        d.clear_colour = clear_colour;
    }
    if (m_current_render_target2) d.rtv2 = m_current_render_target2->GetWriteDescriptor().cpu_handle;
    if (m_current_depth_target) {
        // The read-only view goes with the DepthRead state chosen in OMSetRenderTargets, the
        // writable one with DepthWrite; the two choices must agree.
        d.dsv = m_current_depth_read_only ? m_current_depth_target->GetReadDepthViewDescriptor().cpu_handle
                                          : m_current_depth_target->GetWriteDescriptor().cpu_handle;
        d.depth_begin = depth_begin;
        d.depth_end = depth_end;
        d.stencil_begin = stencil_begin;
        d.stencil_end = stencil_end;
        d.depth_format = D3D12FormatsOf(m_current_depth_target->GetFormat(), true).dsv;
        d.clear_depth = clear_depth;
        d.clear_stencil = clear_stencil;
        d.read_only_depth = m_current_depth_read_only;
    }
    m_frames.GetCommandList()->BeginRenderPass(d);
}

// Caches the targets, viewport and scissor, and closes a pass that no longer fits. It does not
// open a new one: callers test m_in_render_pass afterwards and call BeginRenderPass with the load
// operations they need.
void GSDevice12::OMSetRenderTargets(GSTexture12* rt, GSTexture12* rt2, GSTexture12* ds, const GSVector4i& scissor,
                                    bool depth_read_only, GSVector2i fallback_size) {
    // Read-only depth counts as part of the identity because the same texture then needs another
    // view and another resource state.
    const bool same = rt == m_current_render_target && rt2 == m_current_render_target2 &&
                      ds == m_current_depth_target && depth_read_only == m_current_depth_read_only;
    if (same && m_in_render_pass) {
        for (GSTexture12* t : {rt, rt2, ds}) {
            if (!t) continue;
            // A pending clear needs a new pass that clears; invalidated contents are simply kept.
            if (t->GetState() == GSTexture::State::Cleared) EndRenderPass();
            else if (t->GetState() == GSTexture::State::Invalidated) t->SetState(GSTexture::State::Dirty);
        }
    } else if (!same) {
        EndRenderPass();
        m_dirty_flags |= kDirtyRenderTarget;
    }
    m_current_render_target = rt;
    m_current_render_target2 = rt2;
    m_current_depth_target = ds;
    m_current_depth_read_only = depth_read_only;
    // With a pass still open the targets are unchanged and already in these states, so barriers
    // are needed only when it has been closed.
    if (!m_in_render_pass) {
        if (rt) rt->TransitionToState(RS::RenderTarget);
        if (rt2) rt2->TransitionToState(RS::RenderTarget);
        if (ds) ds->TransitionToState(depth_read_only ? RS::DepthRead : RS::DepthWrite);
    }
    // The viewport covers the first target present, in the order colour, second colour, depth. The
    // fallback size matters only when all three are null.
    GSVector2i size = fallback_size;
    if (GSTexture12* first = rt ? rt : rt2 ? rt2 : ds) size = {first->GetWidth(), first->GetHeight()};
    const std::array<float, 6> vp = {0, 0, f(size.x), f(size.y), 0, 1};
    if (vp != m_viewport) {
        m_viewport = vp;
        m_dirty_flags |= kDirtyViewport;
    }
    if (!(scissor == m_scissor)) {
        m_scissor = scissor;
        m_dirty_flags |= kDirtyScissor;
    }
}

// Submits the work recorded so far, usually because a ring buffer or descriptor allocator is full,
// and lets the caller carry on in a fresh command list. If a pass was open, its state is recorded
// again and an equivalent pass is opened; otherwise nothing is replayed here.
void GSDevice12::ExecuteCommandListAndRestartRenderPass(bool wait, const char* reason) {
    LogWarning("D3D12: Executing command buffer due to '%s'", reason);
    // Read before the pass is ended, since a command list cannot be closed in the middle of a
    // render pass and the answer is needed after submission.
    const bool was_in_pass = m_in_render_pass;
    EndRenderPass();
    ExecuteCommandList(wait);
    InvalidateCachedState();
    if (!was_in_pass) return;
    // The new list starts where the old one stopped: the same bindings and a pass that keeps the targets.
    D3D12::CommandList* list = m_frames.GetCommandList();
    // A new command list inherits no bindings from the previous one, so each piece of state is
    // recorded directly from the cache, whatever its dirty flag says.
    list->IASetVertexBuffer(m_vertex_view.gpu, m_vertex_view.size, m_vertex_view.stride);
    list->IASetIndexBuffer(m_index_view.gpu, m_index_view.size, m_index_view.format);
    list->IASetPrimitiveTopology(m_topology);
    if (m_current_pipeline) list->SetPipelineState(m_current_pipeline);
    list->RSSetViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3], m_viewport[4], m_viewport[5]);
    list->RSSetScissorRect(m_scissor.left, m_scissor.top, m_scissor.right, m_scissor.bottom);
    // The constant is scaled so that 128 means 1.0; a value of 64 gives a factor of 0.5 in all
    // four channels.
    const float bf = m_blend_constant / 128.0f;
    list->OMSetBlendFactor({bf, bf, bf, bf});
    list->OMSetStencilRef(m_stencil_ref);
    // Everything in this mask was just recorded or is bound by the pass below, so leaving the
    // flags up would only record it twice.
    m_dirty_flags &= ~kDirtyBaseState;
    const bool colour = m_current_render_target != nullptr, depth = m_current_depth_target != nullptr;
    // Preserve rather than Clear: the interrupted pass already did its clear, and repeating it
    // would wipe the draws made before the submission. Stencil is not accessed in the resumed
    // pass.
    BeginRenderPass(colour ? BA::Preserve : BA::NoAccess, colour ? EA::Preserve : EA::NoAccess,
                    depth ? BA::Preserve : BA::NoAccess, depth ? EA::Preserve : EA::NoAccess, BA::NoAccess,
                    EA::NoAccess);
}

// Copies vertices into the streaming buffer and records where they start for the next draw. It may
// submit the command list, so call it before recording state that must sit in the same list as the
// draw. On false nothing was uploaded and the draw must be skipped.
bool GSDevice12::IASetVertexBuffer(const void* data, u32 stride, u32 count) {
    const u32 size = stride * count;
    // Reserving with the stride as alignment keeps the offset a whole number of vertices. A first
    // failure means the space is still held by earlier work, so that work is submitted and the
    // reservation tried once more.
    if (!m_vertex_stream_buffer.ReserveMemory(size, stride)) {
        ExecuteCommandListAndRestartRenderPass(false, "Uploading to vertex buffer");
        if (!m_vertex_stream_buffer.ReserveMemory(size, stride)) {
            ReportAssertionFailure(__FILE__, __LINE__, "IASetVertexBuffer", "Failed to reserve space for vertices");
            return false;
        }
    }
    // The draw addresses vertices by index, not by byte: at offset 320 with a stride of 32 the
    // first vertex is 10.
    m_vertex.start = m_vertex_stream_buffer.GetCurrentOffset() / stride;
    m_vertex.count = count;
    // The view spans the whole streaming buffer, not just this upload. Successive uploads with the
    // same stride therefore leave it unchanged and need no rebinding; only m_vertex.start moves.
    const VertexView view{m_vertex_stream_buffer.GetGPUPointer(), m_vertex_stream_buffer.GetSize(), stride};
    if (!(view == m_vertex_view)) {
        m_vertex_view = view;
        m_dirty_flags |= kDirtyVertexBuffer;
    }
    std::memcpy(m_vertex_stream_buffer.GetCurrentHostPointer(), data, size);
    m_vertex_stream_buffer.CommitMemory(size);
    return true;
}

// The 16-bit index counterpart of IASetVertexBuffer, with the same single retry after a submission
// and the same meaning of false.
bool GSDevice12::UploadIndices(const u16* data, u32 count) {
    const u32 size = 2 * count;
    if (!m_index_stream_buffer.ReserveMemory(size, 2)) {
        ExecuteCommandListAndRestartRenderPass(false, "Uploading bytes to index buffer");
        if (!m_index_stream_buffer.ReserveMemory(size, 2)) {
            ReportAssertionFailure(__FILE__, __LINE__, "UploadIndices", "Failed to reserve space for indices");
            return false;
        }
    }
    // Two bytes per index, so byte offset 600 is index 300.
    m_index.start = m_index_stream_buffer.GetCurrentOffset() / 2;
    m_index.count = count;
    const IndexView view{m_index_stream_buffer.GetGPUPointer(), m_index_stream_buffer.GetSize(), DXGI::R16Uint};
    if (!(view == m_index_view)) {
        m_index_view = view;
        m_dirty_flags |= kDirtyIndexBuffer;
    }
    std::memcpy(m_index_stream_buffer.GetCurrentHostPointer(), data, size);
    m_index_stream_buffer.CommitMemory(size);
    return true;
}

void GSDevice12::SetPrimitiveTopology(u32 topology) {
    if (m_topology == topology) return;
    m_topology = topology;
    m_dirty_flags |= kDirtyTopology;
}

// Only caches the pointer; ApplyBaseState records it at the next draw. Null is accepted, and is
// then skipped there instead of being bound.
void GSDevice12::SetPipeline(D3D12::PipelineState* pipeline) {
    if (m_current_pipeline == pipeline) return;
    m_current_pipeline = pipeline;
    m_dirty_flags |= kDirtyPipeline;
}

// Setting another root signature in D3D12 drops the root arguments bound under the old one, so
// both descriptor tables are flagged for rebinding along with the pipeline. When the utility
// signature is already current nothing happens, and constants pushed earlier stay in place.
void GSDevice12::SetUtilityRootSignature() {
    if (m_root_kind == RootSignatureKind::Utility) return;
    m_root_kind = RootSignatureKind::Utility;
    m_frames.GetCommandList()->SetGraphicsRootSignature(m_utility_root_signature.get());
    m_dirty_flags |= kDirtyTextureTable | kDirtySamplerTable | kDirtyPipeline;
}

// Root constants are written straight into the command list, not cached. The signature has to be
// set first, because setting it afterwards would discard them. The count is in 32-bit values.
void GSDevice12::SetUtilityPushConstants(const void* data, u32 count) {
    SetUtilityRootSignature();
    m_frames.GetCommandList()->SetGraphicsRoot32BitConstants(0, count, data, 0);
}

// Prepares a texture for sampling by a utility draw, with the null texture standing in when none
// is given. It may end the current render pass, so call it before the pass for the draw is begun.
void GSDevice12::SetUtilityTexture(GSTexture12* texture, const D3D12DescriptorHandle& sampler) {
    GSTexture12* t = texture ? texture : m_null_texture.get();
    if (texture) {
        // A pending clear exists only as a flag on the texture; it must reach the resource before
        // a shader reads it. This comes before the state test because committing it can change the
        // resource state.
        texture->CommitClear();
        if (texture->GetResourceState() != RS::PixelShaderResource) {
            EndRenderPass();
            texture->TransitionToState(RS::PixelShaderResource);
        }
        // Marks the texture as used by the current frame's work, so its last use can be compared
        // with the fence.
        texture->SetUseFenceCounter(m_frames.GetCurrentFenceValue());
    }
    SetUtilityDescriptors(t->GetSRVDescriptor().cpu_handle, sampler);
}

// Keeps the texture and sampler in shader-visible descriptors. The CPU handle last bound serves as
// the cache key, so asking for the same pair again copies nothing.
void GSDevice12::SetUtilityDescriptors(u64 srv_cpu, const D3D12DescriptorHandle& sampler) {
    // A full per-frame allocator is submitted and the binding made again from the next frame's.
    for (int attempt = 0; attempt < 2; attempt++) {
        if (m_utility_texture_cpu != srv_cpu) {
            if (!m_frames.GetDescriptorAllocator().Allocate(1, &m_utility_texture_gpu)) {
                ExecuteCommandListAndRestartRenderPass(false, "Ran out of utility texture descriptors");
                continue;
            }
            // The key is stored only after the allocation succeeds; otherwise a failed attempt
            // would look like a valid binding on the next pass of the loop.
            m_utility_texture_cpu = srv_cpu;
            m_dirty_flags |= kDirtyTextureTable;
            m_device->CopyDescriptorsSimple(m_utility_texture_gpu.cpu_handle, srv_cpu,
                                            D3D12::DescriptorHeapType::CbvSrvUav);
        }
        if (m_utility_sampler_cpu != sampler.cpu_handle) {
            // Each frame remembers which samplers it has already copied, keyed by sampler index,
            // so switching between linear and point sampling takes one descriptor for each and not
            // one per switch.
            auto& table = m_frames.CurrentFrame().sampler_table;
            if (const auto it = table.find(sampler.index); it != table.end()) {
                m_utility_sampler_gpu = it->second;
            } else {
                if (!m_frames.GetSamplerAllocator().Allocate(1, &m_utility_sampler_gpu)) {
                    ExecuteCommandListAndRestartRenderPass(false, "Ran out of utility sampler descriptors");
                    continue;
                }
                m_device->CopyDescriptorsSimple(m_utility_sampler_gpu.cpu_handle, sampler.cpu_handle,
                                                D3D12::DescriptorHeapType::Sampler);
                table.emplace(sampler.index, m_utility_sampler_gpu);
            }
            m_utility_sampler_cpu = sampler.cpu_handle;
            m_dirty_flags |= kDirtySamplerTable;
        }
        return;
    }
}

bool GSDevice12::ApplyUtilityState() {
    if (m_root_kind == RootSignatureKind::Utility && m_dirty_flags == 0) return true;
    // Done before the flags are tested, since a change of signature raises the two table flags and
    // they must be seen below.
    SetUtilityRootSignature();
    D3D12::CommandList* list = m_frames.GetCommandList();
    if (m_dirty_flags & kDirtyTextureTable) list->SetGraphicsRootDescriptorTable(1, m_utility_texture_gpu.gpu_handle);
    if (m_dirty_flags & kDirtySamplerTable) list->SetGraphicsRootDescriptorTable(2, m_utility_sampler_gpu.gpu_handle);
    ApplyBaseState();
    return true;
}

// Records the flagged state that does not depend on the root signature. Flags are copied and
// cleared up front, so each change is recorded once.
void GSDevice12::ApplyBaseState() {
    const u32 flags = m_dirty_flags;
    m_dirty_flags &= ~kDirtyBaseState;
    D3D12::CommandList* list = m_frames.GetCommandList();
    if (flags & kDirtyVertexBuffer) list->IASetVertexBuffer(m_vertex_view.gpu, m_vertex_view.size, m_vertex_view.stride);
    if (flags & kDirtyIndexBuffer) list->IASetIndexBuffer(m_index_view.gpu, m_index_view.size, m_index_view.format);
    if (flags & kDirtyTopology) list->IASetPrimitiveTopology(m_topology);
    if ((flags & kDirtyPipeline) && m_current_pipeline) list->SetPipelineState(m_current_pipeline);
    if (flags & kDirtyViewport)
        list->RSSetViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3], m_viewport[4], m_viewport[5]);
    if (flags & kDirtyScissor) list->RSSetScissorRect(m_scissor.left, m_scissor.top, m_scissor.right, m_scissor.bottom);
    if (flags & kDirtyBlendConstant) {
        const float bf = m_blend_constant / 128.0f;
        list->OMSetBlendFactor({bf, bf, bf, bf});
    }
    if (flags & kDirtyStencilRef) list->OMSetStencilRef(m_stencil_ref);
    // Inside a pass the targets were bound by BeginRenderPass, and D3D12 does not allow them to be
    // changed there. Outside one they are bound directly; absent colour targets are left out of
    // the array and a missing depth target is passed as 0.
    if ((flags & kDirtyRenderTarget) && !m_in_render_pass) {
        u64 rtvs[2];
        u32 count = 0;
        for (GSTexture12* t : {m_current_render_target, m_current_render_target2})
            if (t) rtvs[count++] = t->GetWriteDescriptor().cpu_handle;
        u64 dsv = 0;
        if (m_current_depth_target)
            dsv = m_current_depth_read_only ? m_current_depth_target->GetReadDepthViewDescriptor().cpu_handle
                                            : m_current_depth_target->GetWriteDescriptor().cpu_handle;
        list->OMSetRenderTargets(count, rtvs, dsv);
    }
}

// Draws one textured quad with the pipeline, targets and descriptors already cached. The
// destination rectangle is in pixels of a target of the given size. If the vertices cannot be
// uploaded the draw is dropped.
void GSDevice12::DrawStretchRect(const GSVector4& sRect, const GSVector4& dRect, GSVector2i size) {
    AddPerfCount(GSPerfCounters::TextureCopies);
    const std::array<D3D11::QuadVertex, 4> quad = D3D11::StretchQuad(
        {dRect.x, dRect.y, dRect.z, dRect.w}, {sRect.x, sRect.y, sRect.z, sRect.w}, f(size.x), f(size.y));
    if (!IASetVertexBuffer(quad.data(), sizeof(D3D11::QuadVertex), 4)) return;
    SetPrimitiveTopology(D3D12::Topology::TriangleStrip);
    // Follows the upload and the topology change because both can raise dirty flags that this draw
    // depends on.
    ApplyUtilityState();
    AddPerfCount(GSPerfCounters::DrawCalls);
    // Four strip vertices make the two triangles. The start vertex selects this quad, since the
    // bound view begins at the start of the streaming buffer.
    m_frames.GetCommandList()->DrawInstanced(4, 1, m_vertex.start, 0);
}

// The shared path for utility draws: source to shader state, bindings, target and pass, then the
// quad. A null destination means the window surface, whose size is used; the targets and viewport
// already set are then kept and only the scissor changes. allow_discard promises that the draw
// overwrites every channel it covers.
void GSDevice12::DoStretchRect(GSTexture12* sTex, const GSVector4& sRect, GSTexture12* dTex, const GSVector4& dRect,
                               D3D12::PipelineState* pipeline, bool linear, bool allow_discard) {
    // Barriers on the source are recorded outside a render pass, so an open pass ends before the
    // transition.
    if (sTex->GetResourceState() != RS::PixelShaderResource) {
        EndRenderPass();
        sTex->TransitionToState(RS::PixelShaderResource);
    }
    SetUtilityRootSignature();
    SetUtilityTexture(sTex, linear ? m_linear_sampler : m_point_sampler);
    SetPipeline(pipeline);

    const GSVector2i size = dTex ? GSVector2i{dTex->GetWidth(), dTex->GetHeight()}
                                 : GSVector2i{static_cast<int>(m_window_info.surface_width),
                                              static_cast<int>(m_window_info.surface_height)};
    const GSVector4i scissor = clamp_rect(dRect, size);
    if (dTex) {
        const bool depth = dTex->IsDepthStencil();
        OMSetRenderTargets(depth ? nullptr : dTex, nullptr, depth ? dTex : nullptr, scissor, false, size);
        if (!m_in_render_pass) {
            const bool whole = scissor == GSVector4i{0, 0, size.x, size.y};
            std::array<float, 4> colour{};
            float clear_depth = 0;
            // Old contents may be dropped only if the scissor covers the full target. On a 640x448
            // target a rectangle of (0, 0, 640, 448) allows Discard, while (0, 0, 320, 448) goes
            // through LoadOpFor, so the right half keeps its pixels or gets its pending clear.
            BA begin = allow_discard && whole ? BA::Discard : LoadOpFor(dTex, &colour, &clear_depth);
            // Needed for the Discard branch, which bypasses LoadOpFor: a clear left pending would
            // otherwise be applied later, over the pixels drawn here.
            dTex->SetState(GSTexture::State::Dirty);
            if (depth)
                BeginRenderPass(BA::NoAccess, EA::NoAccess, begin, EA::Preserve, BA::NoAccess, EA::NoAccess, colour,
                                clear_depth);
            else
                BeginRenderPass(begin, EA::Preserve, BA::NoAccess, EA::NoAccess, BA::NoAccess, EA::NoAccess, colour);
        }
    } else if (!(scissor == m_scissor)) {
        m_scissor = scissor;
        m_dirty_flags |= kDirtyScissor;
    }
    DrawStretchRect(sRect, dRect, size);
}

// Does nothing when no pipeline is available for the request. Some shaders force point sampling
// whatever the caller asked for.
void GSDevice12::DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                                      ShaderConvertRequest request, bool linear) {
    D3D12::PipelineState* pipeline = GetConvertPipeline(request);
    if (!pipeline) return;
    if (D3D11::ConvertForcesPointSampling(static_cast<u8>(request.Shader()))) linear = false;
    // Only a full mask of 0xF writes all four channels. With 0x7 one channel must survive, so
    // discarding the target is not allowed.
    DoStretchRect(static_cast<GSTexture12*>(src), sRect, static_cast<GSTexture12*>(dst), dRect, pipeline, linear,
                  request.Mask() == 0xF);
}

void GSDevice12::PresentRect(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect,
                             u32 shader, float time, bool linear) {
    const float tw = dTex ? f(dTex->GetWidth()) : static_cast<float>(m_window_info.surface_width);
    const float th = dTex ? f(dTex->GetHeight()) : static_cast<float>(m_window_info.surface_height);
    const float sw = f(sTex->GetWidth()), sh = f(sTex->GetHeight());
    // Six rows of four floats: source rectangle, destination rectangle, both sizes in pixels,
    // target size with its reciprocal, source size with its reciprocal, and time repeated. The
    // source rectangle is normalised: 0 to 0.5 across a 640-wide texture gives 320 pixels.
    const float c[24] = {sRect.x, sRect.y, sRect.z, sRect.w, dRect.x, dRect.y, dRect.z, dRect.w,
                         (sRect.z - sRect.x) * sw, (sRect.w - sRect.y) * sh, dRect.z - dRect.x, dRect.w - dRect.y,
                         tw, th, 1.0f / tw, 1.0f / th, sw, sh, 1.0f / sw, 1.0f / sh, time, time, time, time};
    // Pushed before the draw setup. DoStretchRect asks for the utility signature again, finds it
    // current and so does not disturb these values.
    SetUtilityPushConstants(c, 24);
    // Shader numbers above 7 use the last entry instead of reading past the table.
    DoStretchRect(static_cast<GSTexture12*>(sTex), sRect, static_cast<GSTexture12*>(dTex), dRect,
                  m_present[std::min<u32>(shader, 7)].get(), linear, true);
}

// Draws a palette as a strip dSize pixels wide and one high. A size of 16 selects the 4-bit
// shader; any other size selects the 8-bit one.
void GSDevice12::UpdateCLUTTexture(GSTexture* sTex, float sScale, u32 offsetX, u32 offsetY, GSTexture* dTex,
                                   u32 dOffset, u32 dSize) {
    u32 c[8] = {0, 0, 0, 0, offsetX, offsetY, dOffset, 0};
    // The constants are an integer array, so the scale is stored as its raw float bits; a plain
    // assignment would convert it, turning 1.5 into 1.
    std::memcpy(&c[0], &sScale, 4);
    SetUtilityPushConstants(c, 8);
    const ShaderConvert shader = dSize == 16 ? ShaderConvert::CLUT_4 : ShaderConvert::CLUT_8;
    DoStretchRect(static_cast<GSTexture12*>(sTex), GSVector4(), static_cast<GSTexture12*>(dTex),
                  GSVector4(0, 0, static_cast<int>(dSize), 1), GetConvertPipeline(ShaderConvertRequest::Make(shader)),
                  false, true);
}

void GSDevice12::ConvertToIndexedTexture(GSTexture* sTex, float sScale, u32, u32, u32 SBW, u32 SPSM, GSTexture* dTex,
                                         u32 DBW, u32) {
    u32 c[8] = {0, 0, 0, 0, SBW, DBW, SPSM, 0};
    std::memcpy(&c[0], &sScale, 4);
    SetUtilityPushConstants(c, 8);
    // Only bits 1 to 3 of the format decide. 0x00, 0x01 and 0x30 all mask to 0 and take the 32-bit
    // path; 0x02 and 0x0A do not and take the 16-bit one.
    const ShaderConvert shader = (SPSM & 0xE) == 0 ? ShaderConvert::RGBA_TO_8I : ShaderConvert::RGB5A1_TO_8I;
    DoStretchRect(static_cast<GSTexture12*>(sTex), GSVector4(), static_cast<GSTexture12*>(dTex),
                  GSVector4(0, 0, dTex->GetWidth(), dTex->GetHeight()),
                  GetConvertPipeline(ShaderConvertRequest::Make(shader)), false, true);
}

// Copies a rectangle between textures, replacing the copy with a clear where the source is merely
// waiting to be cleared. An empty rectangle is ignored. It can end the current render pass, and a
// real copy leaves both textures in copy states that later users must transition from.
void GSDevice12::CopyRect(GSTexture* src, GSTexture* dst, const GSVector4i& r, u32 dest_x, u32 dest_y) {
    if (r.empty()) return;
    GSTexture12* s = static_cast<GSTexture12*>(src);
    GSTexture12* d = static_cast<GSTexture12*>(dst);
    const bool psp = m_d3d_features.programmable_sample_positions;
    const bool same_size = s->GetWidth() == d->GetWidth() && s->GetHeight() == d->GetHeight();
    // Without programmable sample positions D3D12 copies depth only as a whole subresource, which
    // needs equal sizes. Such a request is dropped without copying.
    if (!same_size && s->IsDepthStencil() && !psp) return;
    // For the same reason a depth copy counts as whole even when the rectangle is smaller.
    const bool whole = (s->IsDepthStencil() && !psp) || r == GSVector4i{0, 0, d->GetWidth(), d->GetHeight()};

    if (s->GetState() == GSTexture::State::Cleared) {
        if (d->IsRenderTarget() || d->IsDepthStencil()) {
            // A whole copy hands the clear on; a partial one is nothing when the same clear is pending.
            if (whole) {
                d->SetClearColor(s->GetClearColor());
                return;
            }
            if (d->GetState() == GSTexture::State::Cleared && d->GetClearColor() == s->GetClearColor()) return;
            EndRenderPass();
            d->SetState(GSTexture::State::Dirty);
            D3D12::CommandList* list = m_frames.GetCommandList();
            if (d->IsDepthStencil()) {
                d->TransitionToState(RS::DepthWrite);
                list->ClearDepthStencilView(d->GetWriteDescriptor().cpu_handle, D3D12::ClearFlag::Depth,
                                            s->GetClearDepth(), 0, nullptr);
            } else {
                d->TransitionToState(RS::RenderTarget);
                std::array<float, 4> colour = s->GetUNormClearColor();
                // A depth source copied into a colour target puts its clear depth in the red
                // channel.
                if (s->IsDepthStencil()) colour = {s->GetClearDepth(), 0, 0, 0};
                list->ClearRenderTargetView(d->GetWriteDescriptor().cpu_handle, colour);
            }
            return;
        }
        // This destination cannot be cleared as a target, so the source's clear is carried out
        // first and then copied like ordinary pixels.
        s->CommitClear();
    }
    AddPerfCount(GSPerfCounters::TextureCopies);
    // A partial copy leaves the rest of the destination visible, so its pending clear has to be
    // carried out now; the Dirty state set at the end would cancel it. A whole copy overwrites
    // everything and can skip this.
    if (d->GetState() == GSTexture::State::Cleared && !whole) d->CommitClear();
    EndRenderPass();
    s->TransitionToState(RS::CopySource);
    s->SetUseFenceCounter(m_frames.GetCurrentFenceValue());
    d->TransitionToState(RS::CopyDest);
    d->SetUseFenceCounter(m_frames.GetCurrentFenceValue());
    // Forgetting the cached handle stops SetUtilityDescriptors from treating this texture as still
    // bound.
    if (m_utility_texture_cpu == s->GetSRVDescriptor().cpu_handle) {
        m_utility_texture_cpu = 0; // the dummy takes its place at the next utility draw
        m_dirty_flags |= kDirtyTextureTable;
    }
    D3D12::CommandList* list = m_frames.GetCommandList();
    // CopyResource takes no rectangle, so it serves equal-sized textures when the full area is
    // wanted or when depth permits nothing smaller.
    if (same_size && ((s->IsDepthStencil() && !psp) || (dest_x == 0 && dest_y == 0 && r == GSVector4i{0, 0, s->GetWidth(), s->GetHeight()}))) {
        list->CopyResource(d->GetResource(), s->GetResource());
    } else {
        D3D12::CopyLocation dl, sl;
        dl.resource = d->GetResource();
        sl.resource = s->GetResource();
        // Right, bottom and back are exclusive; 0 to 1 in depth selects the single slice of a 2D
        // texture.
        const D3D12::Box box{static_cast<u32>(r.left), static_cast<u32>(r.top), 0, static_cast<u32>(r.right),
                             static_cast<u32>(r.bottom), 1};
        list->CopyTextureRegion(dl, dest_x, dest_y, 0, sl, &box);
    }
    d->SetState(GSTexture::State::Dirty);
}

// Runs the sharpening filter as a compute dispatch from one texture into another, outside any
// render pass. Returns false, with nothing dispatched, if descriptors cannot be had even after a
// submission.
bool GSDevice12::DoCAS(GSTexture* sTex, GSTexture* dTex, bool sharpen_only, const std::array<u32, 12>& constants) {
    GSTexture12* s = static_cast<GSTexture12*>(sTex);
    GSTexture12* d = static_cast<GSTexture12*>(dTex);
    AddPerfCount(GSPerfCounters::TextureCopies);
    EndRenderPass();
    D3D12DescriptorHandle src_table, dst_table;
    auto take = [&] {
        return m_frames.GetDescriptorAllocator().Allocate(1, &src_table) &&
               m_frames.GetDescriptorAllocator().Allocate(1, &dst_table);
    };
    // Both descriptors are taken again after a submission, even if the first had succeeded, so the
    // pair comes from the same allocator state.
    if (!take()) {
        ExecuteCommandListForReason(false, "Ran out of descriptors for CAS");
        if (!take()) {
            LogError("D3D12: Failed to allocate CAS descriptors.");
            return false;
        }
    }
    m_device->CopyDescriptorsSimple(src_table.cpu_handle, s->GetSRVDescriptor().cpu_handle,
                                    D3D12::DescriptorHeapType::CbvSrvUav);
    m_device->CopyDescriptorsSimple(dst_table.cpu_handle, d->GetUAVDescriptor().cpu_handle,
                                    D3D12::DescriptorHeapType::CbvSrvUav);
    // The source goes back to this state after the dispatch, while the destination stays in the
    // unordered access state for its next user to transition.
    const RS previous = s->GetResourceState();
    s->TransitionToState(RS::ComputeShaderResource);
    d->TransitionToState(RS::ComputeUnorderedAccess);
    D3D12::CommandList* list = m_frames.GetCommandList();
    list->SetComputeRootSignature(m_cas_root_signature.get());
    list->SetComputeRoot32BitConstants(0, 12, constants.data(), 0);
    list->SetComputeRootDescriptorTable(1, src_table.gpu_handle);
    list->SetComputeRootDescriptorTable(2, dst_table.gpu_handle);
    list->SetPipelineState(sharpen_only ? m_cas_sharpen_pipeline.get() : m_cas_upscale_pipeline.get());
    // A command list holds one pipeline at a time, so the compute pipeline has displaced the
    // graphics one; the flag makes the next draw set it again. The graphics root signature is
    // separate from the compute one and stays bound.
    m_dirty_flags |= kDirtyPipeline;
    const std::array<u32, 3> groups = D3D11::CASDispatch(static_cast<u32>(d->GetWidth()), static_cast<u32>(d->GetHeight()));
    list->Dispatch(groups[0], groups[1], groups[2]);
    s->TransitionToState(previous);
    return true;
}
