// The fixed-function passes of GSDevice11: stretched copies through the convert shaders, presentation
// filters, merge, deinterlace, FXAA, ShadeBoost, sharpening, palette and index conversions, downsampling
// and plain copies. Every state goes through the mirror, so a pass issues only what changed.
#include "GS/Renderers/DX11/GSDevice11.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/DX11/D3D11MultiStretch.h"
#include "GS/Renderers/DX11/GSTexture11.h"
#include "common/Console.h"

#include <cstring>

using namespace D3D11;

namespace {

// Runs full-screen and rectangle passes that mostly share one path: upload constants if they
// changed, bind the destination, set depth and blend state, and let draw_quad send a four-vertex
// strip with the source in slot 0. DrawStretchRect is the usual way in, while presentation,
// batched rectangles and compute sharpening set up their own state. CopyRect draws nothing and
// works on resources directly. Textures carry deferred clears, so drawing passes and copies settle
// a source's pending clear before they read it. The merge, palette, index and downsample passes
// share one constant buffer and its shadow.
GSTexture11* as11(GSTexture* t) { return static_cast<GSTexture11*>(t); }

FloatRect rect_of(const GSVector4& v) { return {v.x, v.y, v.z, v.w}; }

// The padding puts the integers at byte 16, the start of the second 16-byte shader register. The
// palette and index passes fill it in their own ways, and both leave d at zero.
struct Merge32 {
    float scale = 0;
    u32 pad[3] = {};
    u32 a = 0, b = 0, c = 0, d = 0;
};
// Blocks for m_merge_cb must all have one size. A different size would make upload_if_changed
// restart the shadow from zero while the buffer still held other values.
static_assert(sizeof(Merge32) == 32);

} // namespace

// Keeps a CPU copy of what the buffer holds and uploads only on a difference. Each buffer needs
// its own shadow, and a buffer handled here must not be updated by another route, or a needed
// upload could be skipped. data must supply size bytes.
void GSDevice11::upload_if_changed(Buffer* buffer, std::vector<u8>& shadow, const void* data, u32 size) {
    // The buffers start zeroed, so all-zero constants never need an upload.
    if (shadow.size() != size) shadow.assign(size, 0);
    if (std::memcmp(shadow.data(), data, size) == 0) return;
    std::memcpy(shadow.data(), data, size);
    m_context->UpdateBuffer(buffer, data);
}

// The destination rectangle is in pixels of the destination. With a null dTex the targets already
// bound are kept and the window size scales the quad, so the caller must have bound the output.
void GSDevice11::DrawStretchRect(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect,
                                 PixelShader* ps, Buffer* ps_cb, BlendState* bs, bool linear) {
    AddPerfCount(GSPerfCounters::TextureCopies);
    if (sTex) CommitClear(sTex);
    float tw = float(m_window_width), th = float(m_window_height);
    DepthStencilState* dss = m_convert.dss;
    if (dTex) {
        tw = float(dTex->GetWidth());
        th = float(dTex->GetHeight());
        if (dTex->IsDepthStencil()) {
            // A depth destination is written through the depth output, which needs the state with
            // depth writes on. Changing targets before draw_quad binds the source also frees a
            // source that was the previous target.
            m_state->OMSetRenderTargets(nullptr, nullptr, as11(dTex), nullptr, nullptr);
            dss = m_convert.dss_write;
        } else {
            m_state->OMSetRenderTargets(as11(dTex), nullptr, nullptr, nullptr, nullptr);
        }
    }
    m_state->OMSetDepthStencilState(dss, 0);
    m_state->OMSetBlendState(bs, 0);

    draw_quad(m_convert.il, m_convert.vs, sTex, sRect, dRect, tw, th, ps, ps_cb, linear);
}

// The common tail of the quad passes. Targets, depth and blend state must already be set by the
// caller. tw and th are the output size that turns dRect's pixels into clip positions.
void GSDevice11::draw_quad(InputLayout* il, VertexShader* vs, GSTexture* sTex, const GSVector4& sRect,
                           const GSVector4& dRect, float tw, float th, PixelShader* ps, Buffer* ps_cb, bool linear) {
    const std::array<QuadVertex, 4> quad = StretchQuad(rect_of(dRect), rect_of(sRect), tw, th);
    // If the vertices cannot be uploaded the pass is skipped without a message, and the state set
    // by the caller stays in place.
    if (!m_state->IASetVertexBuffer(quad.data(), sizeof(QuadVertex), 4)) return;
    m_state->IASetInputLayout(il);
    m_state->IASetPrimitiveTopology(kTopologyTriangleStrip);
    m_state->VSSetShader(vs, nullptr);
    m_state->PSSetShaderResource(0, sTex ? as11(sTex) : nullptr);
    m_state->PSSetSampler(linear ? m_convert.ln : m_convert.pt);
    m_state->PSSetShader(ps, ps_cb);
    m_state->DrawPrimitive();
}

void GSDevice11::DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                                      ShaderConvertRequest request, bool linear) {
    const ConvertRequest r = ConvertRequest::Unpack(request.bits);
    const std::optional<u32> index = ConvertShaderIndex(r);
    if (!index) {
        LogError("D3D11: No convert shader for request 0x%08X", request.bits);
        return;
    }
    // Some conversions must read exact texels, so their id overrides the filter the caller asked
    // for.
    if (ConvertForcesPointSampling(r.id)) linear = false;
    // The request's four mask bits pick the blend state that limits the channels written. A mask
    // of 0xF picks entry 15, the one passes writing all channels use.
    DrawStretchRect(src, sRect, dst, dRect, m_convert.ps[*index], nullptr, m_convert.bs[r.mask & 0xF], linear);
}

void GSDevice11::PresentRect(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect,
                             u32 shader, float time, bool linear) {
    if (shader >= m_present.ps.size()) return;
    AddPerfCount(GSPerfCounters::TextureCopies);
    if (sTex) CommitClear(sTex);
    float tw = float(m_window_width), th = float(m_window_height);
    if (dTex) {
        tw = float(dTex->GetWidth());
        th = float(dTex->GetHeight());
        m_state->OMSetRenderTargets(as11(dTex), nullptr, nullptr, nullptr, nullptr);
    }
    // A missing source counts as 1 by 1, so the constants are not built from a zero size.
    const float sw = sTex ? float(sTex->GetWidth()) : 1.0f, sh = sTex ? float(sTex->GetHeight()) : 1.0f;
    const std::array<u8, 96> constants = PresentConstants(rect_of(sRect), rect_of(dRect), sw, sh, tw, th, time);
    upload_if_changed(m_present.cb, m_present_shadow, constants.data(), kPresentConstantsSize);

    m_state->OMSetDepthStencilState(m_convert.dss, 0);
    m_state->OMSetBlendState(m_convert.bs[15], 0);
    draw_quad(m_present.il, m_present.vs, sTex, sRect, dRect, tw, th, m_present.ps[shader], m_present.cb, linear);
}

// Groups neighbouring rectangles that share source, filter and write mask into runs. The order is
// kept rather than sorted, since later rectangles may overlap earlier ones; callers get fewer
// draws by placing like rectangles together.
void GSDevice11::DrawMultiStretchRects(const MultiStretchRect* rects, u32 count, GSTexture* dst,
                                       ShaderConvertRequest request) {
    if (!dst || count == 0) return;
    const ConvertRequest r = ConvertRequest::Unpack(request.bits);
    const std::optional<u32> index = ConvertShaderIndex(r);
    if (!index) {
        LogError("D3D11: No convert shader for request 0x%08X", request.bits);
        return;
    }
    m_state->IASetInputLayout(m_convert.il);
    m_state->IASetPrimitiveTopology(kTopologyTriangleStrip);
    m_state->VSSetShader(m_convert.vs, nullptr);
    m_state->PSSetShader(m_convert.ps[*index], nullptr);
    if (dst->IsRenderTarget()) {
        m_state->OMSetDepthStencilState(m_convert.dss, 0);
        m_state->OMSetRenderTargets(as11(dst), nullptr, nullptr, nullptr, nullptr);
    } else {
        m_state->OMSetDepthStencilState(m_convert.dss_write, 0);
        if (dst->IsDepthStencil()) m_state->OMSetRenderTargets(nullptr, nullptr, as11(dst), nullptr, nullptr);
    }
    const float w = float(dst->GetWidth()), h = float(dst->GetHeight());
    u32 first = 0;
    // The loop goes one past the end so that the last run is drawn too. For sources A, A, B, i = 2
    // draws a run of two, and i = 3 draws the single B.
    for (u32 i = 1; i <= count; ++i) {
        if (i < count && rects[i].src == rects[first].src && rects[i].linear == rects[first].linear &&
            (rects[i].wmask & 0xF) == (rects[first].wmask & 0xF))
            continue;
        draw_multi_stretch_run(rects + first, i - first, w, h);
        first = i;
    }
}

// The first rectangle speaks for the whole run, so the caller must pass only rectangles that agree
// in source, filter and mask. Shaders, topology and targets come from the caller.
void GSDevice11::draw_multi_stretch_run(const MultiStretchRect* rects, u32 count, float w, float h) {
    AddPerfCount(GSPerfCounters::TextureCopies);
    if (rects[0].src) CommitClear(rects[0].src);
    m_state->PSSetShaderResource(0, rects[0].src ? as11(rects[0].src) : nullptr);
    m_state->PSSetSampler((rects[0].linear & 1) ? m_convert.ln : m_convert.pt);
    m_state->OMSetBlendState(m_convert.bs[rects[0].wmask & 0xF], 0);
    std::vector<StretchRectPair> pairs(count);
    for (u32 i = 0; i < count; ++i) pairs[i] = {rect_of(rects[i].src_rect), rect_of(rects[i].dst_rect)};
    DrawMultiStretchRun(*m_state, pairs.data(), count, w, h);
}

// Copies without scaling or conversion. PlanCopy decides from sizes, kinds and rectangle whether
// there is anything to copy and whether the whole resource can go at once.
void GSDevice11::CopyRect(GSTexture* src, GSTexture* dst, const GSVector4i& r, u32 dest_x, u32 dest_y) {
    if (!src || !dst) return;
    const CopyPlan plan = PlanCopy({u32(src->GetWidth()), u32(src->GetHeight()), src->IsDepthStencil()},
                                   {u32(dst->GetWidth()), u32(dst->GetHeight()), dst->IsDepthStencil()}, r.left,
                                   r.top, r.right, r.bottom, s32(dest_x), s32(dest_y));
    if (!plan.copy) return;
    // A source with a pending clear has one value everywhere, so the copy can often be avoided: a
    // full copy hands the value to the target, and a target already cleared to the same value
    // needs nothing. Otherwise the clear is carried out and the copy goes ahead.
    if (src->GetState() == GSTexture::State::Cleared) {
        const bool target = dst->IsRenderTarget() || dst->IsDepthStencil();
        bool carried = false;
        if (target && plan.full) {
            dst->SetClearColor(src->GetClearColor());
            carried = true;
        } else if (target && dst->GetState() == GSTexture::State::Cleared) {
            carried = dst->IsDepthStencil() ? dst->GetClearDepth() == src->GetClearDepth()
                                            : dst->GetClearColor() == src->GetClearColor();
        }
        if (carried) return;
        CommitClear(src);
    }
    AddPerfCount(GSPerfCounters::TextureCopies);
    if (dst->GetState() == GSTexture::State::Cleared) {
        // A full copy overwrites every pixel, so the destination's pending clear is dropped. A
        // partial one has to carry it out first, or the pixels around the rectangle would lose
        // their clear value.
        if (plan.full)
            dst->SetState(GSTexture::State::Dirty);
        else
            CommitClear(dst);
    }
    Texture* const d = as11(dst)->GetResource();
    Texture* const s = as11(src)->GetResource();
    if (plan.copy_resource)
        m_device->CopyResource(d, s);
    else
        m_device->CopySubresourceRegion(d, dest_x, dest_y, s, 0,
                                        {u32(r.left), u32(r.top), 0, u32(r.right), u32(r.bottom), 1});
    dst->SetState(GSTexture::State::Dirty);
}

void GSDevice11::UpdateCLUTTexture(GSTexture* sTex, float sScale, u32 offsetX, u32 offsetY, GSTexture* dTex,
                                   u32 dOffset, u32 dSize) {
    Merge32 c;
    c.scale = sScale;
    c.a = offsetX;
    c.b = offsetY;
    c.c = dOffset;
    upload_if_changed(m_merge_cb, m_merge_shadow, &c, sizeof(c));
    // The palette is drawn as a row dSize wide and one high, 16 by 1 for 16 entries. The source
    // rectangle is empty because the constants carry the offsets and scale. Point sampling keeps
    // neighbouring entries from mixing.
    DrawStretchRect(sTex, GSVector4(0.0f, 0.0f, 0.0f, 0.0f), dTex, GSVector4(0.0f, 0.0f, float(dSize), 1.0f),
                    m_convert.ps[CLUTShaderIndex(dSize)], m_merge_cb, nullptr, false);
}

// Covers all of dTex; the shader is chosen by SPSM, which also goes into the constants beside both
// buffer widths. The unnamed parameters have no effect.
void GSDevice11::ConvertToIndexedTexture(GSTexture* sTex, float sScale, u32, u32, u32 SBW, u32 SPSM, GSTexture* dTex,
                                         u32 DBW, u32) {
    Merge32 c;
    c.scale = sScale;
    c.a = SBW;
    c.b = DBW;
    c.c = SPSM;
    upload_if_changed(m_merge_cb, m_merge_shadow, &c, sizeof(c));
    const GSVector4 d(0.0f, 0.0f, float(dTex->GetWidth()), float(dTex->GetHeight()));
    DrawStretchRect(sTex, GSVector4(0.0f, 0.0f, 0.0f, 0.0f), dTex, d, m_convert.ps[IndexedShaderIndex(SPSM)],
                    m_merge_cb, nullptr, false);
}

void GSDevice11::FilteredDownsampleTexture(GSTexture* sTex, GSTexture* dTex, u32 downsample_factor,
                                           const GSVector2i& clamp_min, const GSVector4& dRect) {
    const std::array<u8, 32> c =
        DownsampleConstants(downsample_factor, clamp_min.x, clamp_min.y, GSConfig.UserHacks_native_scaling);
    upload_if_changed(m_merge_cb, m_merge_shadow, c.data(), kMergeConstantsSize);
    DrawStretchRect(sTex, GSVector4(0.0f, 0.0f, 0.0f, 0.0f), dTex, dRect, m_convert.ps[34], m_merge_cb, nullptr, false);
}

void GSDevice11::DoMerge(GSTexture* sTex[3], GSVector4* sRect, GSTexture* dTex, GSVector4* dRect, u64 pmode,
                         u64 extbuf, u32 colour, bool linear) {
    // For pmode 0x83 both circuits are on and slbg is set, with mmod 0. An extbuf of 0x02900000
    // gives 1 for fbin, emoda and emodc alike.
    const bool en1 = pmode & 1, en2 = (pmode >> 1) & 1, slbg = (pmode >> 7) & 1;
    const u32 mmod = (pmode >> 5) & 1;
    const u32 fbin = (extbuf >> 20) & 3, emoda = (extbuf >> 23) & 3, emodc = (extbuf >> 25) & 3;
    // fbin names the circuit written back, so at most one of the two feedback flags is true, and
    // neither without a third texture.
    const bool feedback2 = en2 && sTex[2] && fbin == 1;
    const bool feedback1 = en1 && sTex[2] && fbin == 0;
    const bool blend_background = feedback2 && slbg;

    // The background has to be in place first: it shows wherever the output rectangles do not
    // reach, and the first circuit is blended over it.
    ClearRenderTarget(dTex, colour);
    if (feedback1 || feedback2 || sTex[0]) {
        const std::array<u8, 32> c = MergeConstants(colour, emoda, emodc);
        upload_if_changed(m_merge_cb, m_merge_shadow, c.data(), kMergeConstantsSize);
    }
    // With slbg set the second circuit is drawn only to be captured for feedback, hence the
    // feedback rectangle.
    if (sTex[1] && (!slbg || blend_background))
        StretchRect(sTex[1], sRect[1], dTex, slbg ? dRect[2] : dRect[1],
                    ShaderConvertRequest::Make(ShaderConvert::COPY, 0xF), linear);
    const GSVector4 whole(0.0f, 0.0f, 1.0f, 1.0f);
    if (feedback2) {
        // Taken before the first circuit is blended, so the feedback holds the second circuit
        // alone. If that was drawn just for this, the background is then restored for the real
        // merge.
        DrawStretchRect(dTex, whole, sTex[2], dRect[2], m_convert.ps[39], m_merge_cb, nullptr, linear);
        if (blend_background) ClearRenderTarget(dTex, colour);
    }
    if (sTex[0])
        DrawStretchRect(sTex[0], sRect[0], dTex, dRect[0], m_merge_ps[mmod], m_merge_cb, m_merge_bs, linear);
    // Here the capture comes last, so it holds the merged image.
    if (feedback1) DrawStretchRect(dTex, whole, sTex[2], dRect[2], m_convert.ps[39], m_merge_cb, nullptr, linear);
}

void GSDevice11::DoInterlace(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect,
                             u32 shader, bool linear, const GSVector4& constants) {
    if (shader >= m_interlace_ps.size()) return;
    upload_if_changed(m_interlace_cb, m_interlace_shadow, &constants, kInterlaceConstantsSize);
    DrawStretchRect(sTex, sRect, dTex, dRect, m_interlace_ps[shader], m_interlace_cb, m_convert.bs[15], linear);
}

void GSDevice11::DoFXAA(GSTexture* sTex, GSTexture* dTex) {
    // Compiled on first use and kept. A missing source or failed compile leaves the member null,
    // so the next call tries again and this one draws nothing.
    if (!m_fxaa_ps) {
        const std::optional<std::string> source = m_platform->ReadShaderSource("shaders/common/fxaa.fx");
        if (!source) {
            LogError("D3D11: FXAA shader is missing");
            return;
        }
        ShaderMacroList m;
        m.AddString("FXAA_HLSL", "1");
        if (!(m_fxaa_ps = create_ps(*source, m.Pointers(), "main"))) return;
    }
    const GSVector4 d(0.0f, 0.0f, float(dTex->GetWidth()), float(dTex->GetHeight()));
    DrawStretchRect(sTex, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dTex, d, m_fxaa_ps, nullptr, m_convert.bs[15], true);
}

void GSDevice11::DoShadeBoost(GSTexture* sTex, GSTexture* dTex, const float params[4]) {
    upload_if_changed(m_shadeboost_cb, m_shadeboost_shadow, params, kShadeBoostConstantsSize);
    const GSVector4 d(0.0f, 0.0f, float(dTex->GetWidth()), float(dTex->GetHeight()));
    DrawStretchRect(sTex, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dTex, d, m_shadeboost_ps, m_shadeboost_cb,
                    m_convert.bs[15], false);
}

bool GSDevice11::DoCAS(GSTexture* sTex, GSTexture* dTex, bool sharpen_only, const std::array<u32, 12>& constants) {
    AddPerfCount(GSPerfCounters::TextureCopies);
    ShaderResourceView* const srv = as11(sTex)->GetShaderResourceView();
    UnorderedAccessView* const uav = as11(dTex)->GetUnorderedAccessView();
    // Compute access needs both textures off the output slots, since Direct3D 11 refuses a
    // resource bound for output and for reading at once.
    m_state->OMSetRenderTargets(nullptr, nullptr, nullptr, nullptr, nullptr);
    m_context->UpdateBuffer(m_cas_cb, constants.data());
    m_device->CSSetConstantBuffer(m_cas_cb);
    m_device->CSSetShader(sharpen_only ? m_cas_sharpen : m_cas_upscale);
    m_device->CSSetShaderResource(srv);
    m_device->CSSetUnorderedAccessView(uav);
    const std::array<u32, 3> groups = CASDispatch(u32(dTex->GetWidth()), u32(dTex->GetHeight()));
    m_device->Dispatch(groups[0], groups[1], groups[2]);
    // The compute bindings go straight to the device, not through the mirror, so they are undone
    // by hand. If the unordered view stayed bound, a later pass could not sample dTex.
    m_device->CSSetShaderResource(nullptr);
    m_device->CSSetUnorderedAccessView(nullptr);
    return true;
}
