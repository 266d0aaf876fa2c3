// The post-processing passes of GSDevice12 (deinterlacing, FXAA, ShadeBoost) and the batched stretches.
#include "GS/Renderers/DX12/GSDevice12.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/DX11/D3D11UtilityRules.h"
#include "GS/Renderers/DX12/GSTexture12.h"

#include "common/Assertions.h"

#include <algorithm>
#include <cstring>

namespace {

using BA = D3D12::BeginAccess;
using EA = D3D12::EndAccess;
using RS = D3D12ResourceState;

GSVector2i size_of(const GSTexture* t) {
    return {t->GetWidth(), t->GetHeight()};
}

} // namespace

// Draws sTex into dTex with one of the deinterlacing pipelines and leaves dTex readable by
// shaders. Both textures must be GSTexture12 objects, since the casts are unchecked.
void GSDevice12::DoInterlace(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect,
                             u32 shader, bool linear, const GSVector4& constants) {
    GSTexture12* s = static_cast<GSTexture12*>(sTex);
    GSTexture12* d = static_cast<GSTexture12*>(dTex);
    const GSVector2i size = size_of(d);
    // The scissor is the destination rectangle truncated to whole pixels and held inside the
    // target. A rectangle from y = 0 to 896 on a target 448 high is cut to 0 to 448, while the
    // quad itself keeps its full size and so its sampling scale.
    const GSVector4i scissor{std::clamp(static_cast<int>(dRect.x), 0, size.x), std::clamp(static_cast<int>(dRect.y), 0, size.y),
                             std::clamp(static_cast<int>(dRect.z), 0, size.x), std::clamp(static_cast<int>(dRect.w), 0, size.y)};
    EndRenderPass();
    d->TransitionToState(RS::RenderTarget);
    OMSetRenderTargets(d, nullptr, nullptr, scissor, false, size);
    SetUtilityRootSignature();
    SetUtilityTexture(s, linear ? m_linear_sampler : m_point_sampler);
    std::array<float, 4> colour{};
    // LoadOpFor is handed the colour to fill in, so it has to run before the pass is begun with
    // that colour.
    const BA begin = LoadOpFor(d, &colour, nullptr);
    BeginRenderPass(begin, EA::Preserve, BA::NoAccess, EA::NoAccess, BA::NoAccess, EA::NoAccess, colour);
    // Shader numbers above 4 use the last pipeline.
    SetPipeline(m_interlace[std::min<u32>(shader, 4)].get());
    const float c[4] = {constants.x, constants.y, constants.z, constants.w};
    SetUtilityPushConstants(c, 4);
    DrawStretchRect(sRect, dRect, size);
    EndRenderPass();
    d->TransitionToState(RS::PixelShaderResource);
}

// Shared body of DoFXAA and DoShadeBoost: one quad over the whole of dTex, which ends up
// shader-readable. The pipeline must write the full target, because the old contents are
// discarded.
void GSDevice12::DoWholeTargetPass(GSTexture* sTex, GSTexture* dTex, D3D12::PipelineState* pipeline, bool linear,
                                   const float* constants, u32 count) {
    GSTexture12* s = static_cast<GSTexture12*>(sTex);
    GSTexture12* d = static_cast<GSTexture12*>(dTex);
    const GSVector2i size = size_of(d);
    EndRenderPass();
    OMSetRenderTargets(d, nullptr, nullptr, {0, 0, size.x, size.y}, false, size);
    SetUtilityRootSignature();
    SetUtilityTexture(s, linear ? m_linear_sampler : m_point_sampler);
    // The pass writes every pixel: what was there is not kept.
    BeginRenderPass(BA::Discard, EA::Preserve, BA::NoAccess, EA::NoAccess, BA::NoAccess, EA::NoAccess);
    // DoMerge treats an Invalidated source with a zero clear colour as absent, so a target that
    // has been drawn must not keep that state.
    d->SetState(GSTexture::State::Dirty);
    SetPipeline(pipeline);
    // With a count of zero the constants pointer may be null, as it is for FXAA.
    if (count) SetUtilityPushConstants(constants, count);
    DrawStretchRect(GSVector4(0.0f, 0.0f, 1.0f, 1.0f), GSVector4(0, 0, size.x, size.y), size);
    EndRenderPass();
    d->TransitionToState(RS::PixelShaderResource);
}

void GSDevice12::DoFXAA(GSTexture* sTex, GSTexture* dTex) {
    DoWholeTargetPass(sTex, dTex, m_fxaa_pipeline.get(), true, nullptr, 0);
}

// Point sampling suits a pass that maps source to target with matching coordinates; the four
// parameters go to the shader as they come.
void GSDevice12::DoShadeBoost(GSTexture* sTex, GSTexture* dTex, const float params[4]) {
    DoWholeTargetPass(sTex, dTex, m_shadeboost_pipeline.get(), false, params, 4);
}

void GSDevice12::FilteredDownsampleTexture(GSTexture* sTex, GSTexture* dTex, u32 downsample_factor,
                                           const GSVector2i& clamp_min, const GSVector4& dRect) {
    const std::array<u8, 32> c =
        D3D11::DownsampleConstants(downsample_factor, clamp_min.x, clamp_min.y, GSConfig.UserHacks_native_scaling);
    // The 32 bytes are pushed as eight 32-bit values. The source rectangle below is all zeros: the
    // factor, the clamp minimum and the native scaling setting travel in these constants.
    SetUtilityPushConstants(c.data(), 8);
    DoStretchRect(static_cast<GSTexture12*>(sTex), GSVector4(0.0f, 0.0f, 0.0f, 0.0f), static_cast<GSTexture12*>(dTex),
                  dRect, GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::DOWNSAMPLE_COPY)), false, true);
}

// Prepares the sources, then splits the rectangles into runs and draws each run through
// DoMultiStretchRects. A count of zero draws nothing.
void GSDevice12::DrawMultiStretchRects(const MultiStretchRect* rects, u32 count, GSTexture* dst,
                                       ShaderConvertRequest request) {
    // Pending clears and transitions are dealt with before the first draw, because a transition
    // has to end the render pass. Doing them between runs would break up a pass the runs can
    // share.
    for (u32 i = 0; i < count; i++) {
        GSTexture12* s = static_cast<GSTexture12*>(rects[i].src);
        s->CommitClear();
        if (s->GetResourceState() != RS::PixelShaderResource) {
            EndRenderPass();
            s->TransitionToState(RS::PixelShaderResource);
        }
    }
    // Runs of neighbours with one source, filter and mask share a draw.
    u32 first = 0;
    // The loop goes one step past the end so that the last run is flushed too. Sources A A B B A
    // give runs (0,2), (2,2) and (4,1): order is kept, and equal sources that are not neighbours
    // stay apart.
    for (u32 i = 1; i <= count; i++) {
        if (i < count && rects[i].src == rects[first].src && rects[i].linear == rects[first].linear &&
            rects[i].wmask == rects[first].wmask)
            continue;
        DoMultiStretchRects(rects + first, i - first, static_cast<GSTexture12*>(dst), request);
        first = i;
    }
}

// Draws n rectangles in one indexed strip. The source, filter and write mask are read from
// rects[0], so the caller must pass a run in which these agree, and n must be at least 1.
void GSDevice12::DoMultiStretchRects(const MultiStretchRect* rects, u32 n, GSTexture12* dst,
                                     ShaderConvertRequest request) {
    AddPerfCount(GSPerfCounters::TextureCopies);
    // A rectangle takes four vertices of 32 bytes. The strip has 6n - 1 indices: 5 for one
    // rectangle, 17 (34 bytes) for three.
    const u32 vertex_bytes = 128 * n, index_count = 6 * n - 1;
    auto reserve = [&] {
        return m_vertex_stream_buffer.ReserveMemory(vertex_bytes, 32) &&
               m_index_stream_buffer.ReserveMemory(index_count * 2, 2);
    };
    // Submitting the command list gives the rings a chance to free space, so the reservation is
    // tried once more. If that fails too, the run is dropped after an assertion report.
    if (!reserve()) {
        ExecuteCommandListAndRestartRenderPass(false, "Uploading bytes to vertex buffer");
        if (!reserve()) {
            ReportAssertionFailure(__FILE__, __LINE__, "DoMultiStretchRects", "Failed to reserve space for vertices");
            return;
        }
    }
    const GSVector2i size = size_of(dst);
    auto* vertices = reinterpret_cast<D3D11::QuadVertex*>(m_vertex_stream_buffer.GetCurrentHostPointer());
    for (u32 i = 0; i < n; i++) {
        const MultiStretchRect& r = rects[i];
        const auto quad = D3D11::StretchQuad({r.dst_rect.x, r.dst_rect.y, r.dst_rect.z, r.dst_rect.w},
                                             {r.src_rect.x, r.src_rect.y, r.src_rect.z, r.src_rect.w},
                                             static_cast<float>(size.x), static_cast<float>(size.y));
        std::memcpy(vertices + 4 * i, quad.data(), sizeof(quad));
    }
    const std::vector<u16> indices = D3D11::MultiStretchIndices(n);
    // The copy is sized by the returned list but the reservation by index_count, so
    // MultiStretchIndices must not return more than 6n - 1 entries.
    std::memcpy(m_index_stream_buffer.GetCurrentHostPointer(), indices.data(), indices.size() * 2);
    // The start positions are taken before the commits below, while the current offsets still
    // point at this reservation. The alignments of 32 and 2 make the divisions exact.
    m_vertex.start = m_vertex_stream_buffer.GetCurrentOffset() / 32;
    m_vertex.count = 4 * n;
    m_index.start = m_index_stream_buffer.GetCurrentOffset() / 2;
    m_index.count = index_count;
    // The view spans the whole ring, and the draw picks its place by base vertex, so successive
    // runs need no new view. The overlay uses the same ring with another stride, which makes the
    // comparison fail and rebinds it.
    const VertexView vv{m_vertex_stream_buffer.GetGPUPointer(), m_vertex_stream_buffer.GetSize(), 32};
    if (!(vv == m_vertex_view)) {
        m_vertex_view = vv;
        m_dirty_flags |= 1u << 13;
    }
    const IndexView iv{m_index_stream_buffer.GetGPUPointer(), m_index_stream_buffer.GetSize(), DXGI::R16Uint};
    if (!(iv == m_index_view)) {
        m_index_view = iv;
        m_dirty_flags |= 1u << 14;
    }
    m_vertex_stream_buffer.CommitMemory(vertex_bytes);
    m_index_stream_buffer.CommitMemory(index_count * 2);

    const bool depth = dst->IsDepthStencil();
    OMSetRenderTargets(depth ? nullptr : dst, nullptr, depth ? dst : nullptr, {0, 0, size.x, size.y}, false, size);
    // A pass still open on this target is continued, so later runs add to earlier ones; the load
    // operation matters only when a new pass starts.
    if (!m_in_render_pass) {
        std::array<float, 4> colour{};
        float clear_depth = 0;
        const BA begin = LoadOpFor(dst, &colour, &clear_depth);
        if (depth)
            BeginRenderPass(BA::NoAccess, EA::NoAccess, begin, EA::Preserve, BA::NoAccess, EA::NoAccess, colour,
                            clear_depth);
        else
            BeginRenderPass(begin, EA::Preserve, BA::NoAccess, EA::NoAccess, BA::NoAccess, EA::NoAccess, colour);
    }
    SetPrimitiveTopology(D3D12::Topology::TriangleStrip);
    SetUtilityTexture(static_cast<GSTexture12*>(rects[0].src), rects[0].linear == 1 ? m_linear_sampler : m_point_sampler);
    const ShaderConvert shader = request.Shader();
    // Plain COPY and RTA_CORRECTION take the mask from the rectangles instead of the request. COPY
    // with mask 0x7 uses slot 40 + 7 = 47, and RTA_CORRECTION with the same mask uses 63.
    if ((shader == ShaderConvert::COPY || shader == ShaderConvert::RTA_CORRECTION) && !request.DepthOutput() &&
        !request.Filter())
        SetPipeline(m_convert[(shader == ShaderConvert::COPY ? 40 : 56) + (rects[0].wmask & 0xF)].get());
    else
        SetPipeline(GetConvertPipeline(request));
    ApplyUtilityState();
    AddPerfCount(GSPerfCounters::DrawCalls);
    m_frames.GetCommandList()->DrawIndexedInstanced(index_count, 1, m_index.start, static_cast<s32>(m_vertex.start), 0);
}

// Composes dTex from the background colour, then sTex[1], then sTex[0], and can write the picture
// back into sTex[2]. The second circuit's feedback is taken before sTex[0] is blended in, the
// first circuit's after it.
void GSDevice12::DoMerge(GSTexture* sTex[3], GSVector4* sRect, GSTexture* dTex, GSVector4* dRect, u64 pmode,
                         u64 extbuf, u32 colour, bool linear) {
    // The flags are single bits of pmode: 0x23 sets en1, en2 and mmod and leaves slbg clear. An
    // extbuf of 0x900000 gives fbin 1, emoda 1 and emodc 0.
    const bool en1 = pmode & 1, en2 = (pmode >> 1) & 1, mmod = (pmode >> 5) & 1, slbg = (pmode >> 7) & 1;
    const u32 fbin = (extbuf >> 20) & 3, emoda = (extbuf >> 23) & 3, emodc = (extbuf >> 25) & 3;
    GSTexture12* src0 = static_cast<GSTexture12*>(sTex[0]);
    GSTexture12* src1 = static_cast<GSTexture12*>(sTex[1]);
    GSTexture12* fb = static_cast<GSTexture12*>(sTex[2]);
    GSTexture12* d = static_cast<GSTexture12*>(dTex);
    // fbin selects one circuit, so at most one of the two feedback writes happens, and neither
    // does without sTex[2].
    const bool feedback_write_2 = en2 && fb && fbin == 1;
    const bool feedback_write_1 = en1 && fb && fbin == 0;
    // An invalidated source still shows its clear colour when that is not black.
    auto present = [](GSTexture* t) {
        return t && (t->GetState() != GSTexture::State::Invalidated || t->GetClearColor() != 0);
    };
    const D3D12DescriptorHandle& sampler = linear ? m_linear_sampler : m_point_sampler;
    const GSVector2i dsize = size_of(d);
    const GSVector4 whole(0.0f, 0.0f, 1.0f, 1.0f);
    // The lowest byte is the first component: 0x80FF0000 becomes 0, 0, 1.0 and about 0.502.
    const std::array<float, 4> background = {static_cast<float>(colour & 0xFF) / 255.0f,
                                             static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                                             static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                                             static_cast<float>(colour >> 24) / 255.0f};
    // With slbg set the background stands in for the second circuit, so sTex[1] is drawn only if
    // its feedback needs the image; the clear further down then removes it from the result.
    const bool circuit2 = present(src1) && (!slbg || feedback_write_2);

    EndRenderPass();
    // Sources are made readable while no render pass is open, before the first pass on dTex
    // begins.
    if (present(src0)) {
        src0->CommitClear();
        src0->TransitionToState(RS::PixelShaderResource);
    }
    if (circuit2) {
        src1->CommitClear();
        src1->TransitionToState(RS::PixelShaderResource);
    }
    d->TransitionToState(RS::RenderTarget);
    SetUtilityRootSignature();
    if (feedback_write_1 || feedback_write_2 || present(src0)) {
        u32 c[8];
        std::memcpy(c, background.data(), 16);
        c[4] = emoda;
        c[5] = emodc;
        c[6] = c[7] = 0;
        SetUtilityPushConstants(c, 8);
    }
    if (circuit2) {
        OMSetRenderTargets(d, nullptr, nullptr, {0, 0, dsize.x, dsize.y}, false, dsize);
        SetUtilityTexture(src1, sampler);
        BeginRenderPass(BA::Clear, EA::Preserve, BA::NoAccess, EA::NoAccess, BA::NoAccess, EA::NoAccess, background);
        SetPipeline(GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::COPY)));
        DrawStretchRect(sRect[1], slbg ? dRect[2] : dRect[1], dsize);
        d->SetState(GSTexture::State::Dirty);
    }
    if (feedback_write_2) {
        EndRenderPass();
        const GSVector2i fsize = size_of(fb);
        OMSetRenderTargets(fb, nullptr, nullptr, {0, 0, fsize.x, fsize.y}, false, fsize);
        // If the write covers the whole feedback texture its old contents need not be loaded;
        // otherwise the pixels outside the rectangle must survive.
        const bool covers = dRect[2] == GSVector4(0, 0, fsize.x, fsize.y);
        std::array<float, 4> clear{};
        const BA begin = covers ? BA::Discard : LoadOpFor(fb, &clear, nullptr);
        BeginRenderPass(begin, EA::Preserve, BA::NoAccess, EA::NoAccess, BA::NoAccess, EA::NoAccess, clear);
        if (circuit2) {
            SetUtilityTexture(d, sampler);
            SetPipeline(GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::YUV)));
            DrawStretchRect(whole, dRect[2], fsize);
        }
        EndRenderPass();
        // sTex[0] may be the feedback texture itself. It was just a render target, so it has to
        // become readable again before the merge draw samples it.
        if (src0 == fb) src0->TransitionToState(RS::PixelShaderResource);
    }
    OMSetRenderTargets(d, nullptr, nullptr, {0, 0, dsize.x, dsize.y}, false, dsize);
    // The target starts from the background if the second circuit is absent or was drawn for
    // feedback alone. Otherwise its image is kept: the pass is either still open, or reopened with
    // its contents preserved after a feedback write.
    if ((feedback_write_2 && slbg) || !circuit2)
        BeginRenderPass(BA::Clear, EA::Preserve, BA::NoAccess, EA::NoAccess, BA::NoAccess, EA::NoAccess, background);
    else if (!m_in_render_pass)
        BeginRenderPass(BA::Preserve, EA::Preserve, BA::NoAccess, EA::NoAccess, BA::NoAccess, EA::NoAccess);
    if (present(src0)) {
        SetUtilityTexture(src0, sampler);
        SetPipeline(m_merge[mmod].get());
        DrawStretchRect(sRect[0], dRect[0], dsize);
    }
    if (feedback_write_1) {
        // dTex is about to be sampled, so the pass that renders to it must end first.
        EndRenderPass();
        SetPipeline(GetConvertPipeline(ShaderConvertRequest::Make(ShaderConvert::YUV)));
        SetUtilityTexture(d, sampler);
        const GSVector2i fsize = size_of(fb);
        OMSetRenderTargets(fb, nullptr, nullptr, {0, 0, fsize.x, fsize.y}, false, fsize);
        BeginRenderPass(BA::Preserve, EA::Preserve, BA::NoAccess, EA::NoAccess, BA::NoAccess, EA::NoAccess);
        DrawStretchRect(whole, dRect[2], dsize);
    }
    EndRenderPass();
    d->CommitClear();
    d->TransitionToState(RS::PixelShaderResource);
}
