// The display circuits into one output picture, and where that picture goes in the window.
#include "GS/GSRenderer/GSRenderer.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSRegs.h"
#include "common/Config.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

GSVector4 scaled(const GSVector4i& r, float s) {
    return GSVector4(r.left * s, r.top * s, r.right * s, r.bottom * s);
}

// The setting holds the float's bit pattern in an integer, so it is reinterpreted, not converted:
// 0x3FC00000 means 1.5.
float custom_aspect_ratio() { return std::bit_cast<float>(EmuConfig.CurrentCustomAspectRatio); }

} // namespace

// Picks the circuits that can be seen, works out where each lands, then has the device blend,
// deinterlace and post-process them. False means no picture: m_real_size is then zero and VSync
// presents without one.
bool GSRenderer::MergeDisplayCircuits(u32 field) {
    GSPCRTCRegs& p = m_pcrtc;
    const bool en[2] = {p.circuit[0].enabled, p.circuit[1].enabled};
    if (!en[0] && !en[1]) {
        m_real_size = {};
        return false;
    }
    const u64 pmode = PrivReg(0x00), extbuf = PrivReg(0xB0), extdata = PrivReg(0xC0);
    const bool mmod = gs_bits(pmode, 5, 1), amod = gs_bits(pmode, 6, 1), slbg = gs_bits(pmode, 7, 1);
    const u32 alp = gs_bits(pmode, 8, 8);
    const bool feedback = PrivReg(0xD0) & 1;
    const u32 fbin = gs_bits(extbuf, 20, 2);

    GSTexture* tex[3] = {};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    int y_offset[3] = {};
    if (p.IsSameSource() && !p.FrameWrap() && !feedback) {
        tex[0] = GetOutput(-1, scale[0], y_offset[0]);
        tex[1] = tex[0];
        scale[1] = scale[0];
        y_offset[1] = y_offset[0];
    } else {
        // With a fixed alpha of 0 circuit 0 adds no colour, and AMOD takes the output alpha from
        // circuit 1, so circuit 0 need not be fetched unless feedback reads it.
        bool use0 = en[0] && !(mmod && amod && alp == 0);
        if (!use0 && feedback) use0 = fbin == 0;
        const GSVector4i& d0 = p.circuit[0].displayRect;
        const GSVector4i& d1 = p.circuit[1].displayRect;
        // Clamping d0 into d1 gives back d1 only when d0 covers all of it: 100..740 against 0..640
        // becomes 100..640, so circuit 1 still shows at the left.
        const GSVector4i clamped{std::clamp(d0.left, d1.left, d1.right), std::clamp(d0.top, d1.top, d1.bottom),
                                 std::clamp(d0.right, d1.left, d1.right), std::clamp(d0.bottom, d1.top, d1.bottom)};
        const bool covered = use0 && clamped == d1 && mmod && alp == 255;
        const bool use1 = en[1] && ((!covered && !slbg) || amod || (feedback && fbin == 1));
        if (use0) tex[0] = GetOutput(0, scale[0], y_offset[0]);
        if (use1) tex[1] = GetOutput(1, scale[1], y_offset[1]);
        if (feedback) tex[2] = GetFeedbackOutput(scale[2]);
    }
    if (!tex[0] && !tex[1]) {
        m_real_size = {};
        const u8 m = GSConfig.deinterlace_mode;
        if ((m == 0 || m >= 8) && g_gs_device && g_gs_device->HasAdaptiveHistory())
            g_gs_device->ClearRenderTarget(g_gs_device->AdaptiveHistory(), 0);
        return false;
    }
    ++m_draw_count;

    const int top0 = p.circuit[0].displayRect.top, top1 = p.circuit[1].displayRect.top;
    const bool scanmask_shift = m_scanmask_used != 0 && std::abs(top0 - top1) != 1;
    int m = GSConfig.deinterlace_mode;
    bool bottom_first = false;
    if (m == 0) {
        // Exactly one circuit moving its vertical offset since the last field gives 1 and selects
        // mode 8; both or neither moving does not by itself.
        const int changed = (p.circuit[0].framebufferOffset[1] != p.circuit[0].prevFramebufferOffset[1]) +
                            (p.circuit[1].framebufferOffset[1] != p.circuit[1].prevFramebufferOffset[1]);
        m = (changed == 1 || p.FFMD || scanmask_shift) ? 8 : 1;
    } else if (m >= 2) {
        bottom_first = (m & 1) != 0;
    }
    // Modes pair up, even for top field first and odd for bottom first: 2 and 3 give 0, 4 and 5
    // give 1, 8 and 9 give 3.
    const int device_mode = m <= 1 ? -1 : (m - 2) / 2;
    const int field_value = static_cast<int>(field) ^ (bottom_first ? 1 : 0);

    GSVector4 src[3], dst[3];
    for (int i = 0; i < 2; ++i) {
        if (!en[i] || !tex[i]) continue;
        const GSVector4i& dr = p.circuit[i].displayRect;
        dst[i] = scaled(dr, scale[i]);
        const GSVector4i fr = p.GetFramebufferRect(i);
        const float tw = static_cast<float>(tex[i]->GetWidth()), th = static_cast<float>(tex[i]->GetHeight());
        // y_offset is in native lines, so it is added before scaling. At scale 2, a 640x448
        // rectangle at the origin of a 1280x1024 texture ends at 1.0 and 0.875.
        src[i] = GSVector4(fr.left * scale[i] / tw, (fr.top + y_offset[i]) * scale[i] / th, fr.right * scale[i] / tw,
                           (fr.bottom + y_offset[i]) * scale[i] / th);
        float offset = 0.0f;
        // Modes 4 and 5 are left out because Interlace gets their shift through bob below.
        if (p.interlaced && m != 4 && m != 5 && p.FFMD && m != 1) offset = scale[i] * field_value;
        if (GSConfig.disable_interlace_offset) offset = 0.0f;
        const int other_top = p.circuit[1 - i].displayRect.top;
        if (m_scanmask_used != 0 && other_top < dr.top) {
            const int e = (dr.top - other_top) & 1;
            offset += static_cast<float>(e);
            dst[i].y -= e * scale[i];
            dst[i].w -= e * scale[i];
        }
        dst[i].y += offset;
        dst[i].w += offset;
    }
    if (feedback && tex[2]) {
        const u64 display = PrivReg(fbin == 0 ? 0x80 : 0xA0);
        const int magh = static_cast<int>(gs_bits(display, 23, 4)), magv = static_cast<int>(gs_bits(display, 27, 2));
        const int ww = static_cast<int>(gs_bits(extdata, 32, 12)), wh = static_cast<int>(gs_bits(extdata, 44, 11));
        const int smph = static_cast<int>(gs_bits(extdata, 23, 4)), smpv = static_cast<int>(gs_bits(extdata, 27, 2));
        // The stored sizes are one less than the real ones, and the lower bound of 1 keeps the
        // divisor positive: ww 639 gives 640, or 320 when smph is magh + 1.
        const int w = (ww + 1) / std::max(1, smph - magh + 1);
        const int h = (gs_bits(extbuf, 22, 1) ? 1 : 2) * (wh + 1) / std::max(1, smpv - magv + 1);
        const int wdy = static_cast<int>(gs_bits(extbuf, 43, 11));
        dst[2] = scaled({0, 0, w, h - wdy}, scale[2]);
    }
    int rw = 0, rh = 0;
    p.GetResolution(rw, rh);
    const float up = GetUpscaleMultiplier();
    m_real_size = {static_cast<int>(up * rw), static_cast<int>(up * rh)};

    // Blending a picture with an identical copy changes nothing, so one is dropped; with feedback
    // or the background in play circuit 0 is kept.
    if (tex[0] == tex[1] && src[0] == src[1] && dst[0] == dst[1] &&
        p.circuit[0].displayRect == p.circuit[1].displayRect &&
        p.GetFramebufferRect(0) == p.GetFramebufferRect(1) && !feedback && !slbg)
        tex[0] = nullptr;

    const u32 colour = alp << 24 | static_cast<u32>(PrivReg(0xE0) & 0xFFFFFF);
    g_gs_device->Merge(tex, src, dst, m_real_size, pmode, extbuf, colour);
    if (p.interlaced && m != 1) {
        // tex[0] may just have been cleared, so the scale comes from tex[1] first.
        const float bob = (m == 4 || m == 5) ? (tex[1] ? scale[1] : scale[0]) : 0.0f;
        g_gs_device->Interlace(m_real_size, field_value, device_mode, bob);
    }
    if (GSConfig.ShadeBoost) g_gs_device->ShadeBoost();
    if (GSConfig.fxaa) g_gs_device->FXAA();
    if (GSConfig.linear_present_mode == 2 &&
        (m_real_size.x < g_gs_device->GetWindowWidth() || m_real_size.y < g_gs_device->GetWindowHeight()))
        g_gs_device->Resize(g_gs_device->GetWindowWidth(), g_gs_device->GetWindowHeight());
    // Counts down once per merged field, so a scan mask keeps its influence until this reaches
    // zero.
    if (m_scanmask_used) --m_scanmask_used;
    return true;
}

GSVector4 GSComputeDisplayRect(int w, int h, const GSVector4i& src, const GSVector2i& source_size, bool centre,
                               bool progressive_480) {
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    const float window_ratio = W / H;
    float target;
    switch (EmuConfig.CurrentAspectRatio) {
    case 1:
        target = custom_aspect_ratio() > 0.0f ? custom_aspect_ratio() : (progressive_480 ? 1.5f : 4.0f / 3.0f);
        break;
    case 2: target = 4.0f / 3.0f; break;
    case 3: target = 16.0f / 9.0f; break;
    case 4: target = 10.0f / 7.0f; break;
    default: target = window_ratio; break;
    }
    float sw = static_cast<float>(src.width()), sh = static_cast<float>(src.height());
    // f compares the wanted shape with the window's, corrected for the cropped part of the source.
    // An uncropped 4:3 picture in 1920x1080 gives 0.75, so the width becomes 1440 and the height
    // stays 1080.
    const float f = ((sw / source_size.x) / (sh / source_size.y)) * target / window_ratio;
    float width = W, height = H;
    if (f < 1.0f) width = static_cast<float>(std::floor(static_cast<double>(W) * f + 0.5));
    else if (f > 1.0f) height = static_cast<float>(std::floor(static_cast<double>(H) / f + 0.5));
    height = height * GSConfig.StretchY / 100.0f;
    if (GSConfig.IntegerScaling) {
        // In this mode the texture may already be enlarged to the window, so the whole-number
        // scale is taken from the size before that.
        if (sw > 0 && sh > 0 && GSConfig.linear_present_mode == 2 && g_gs_renderer) {
            int rw = 0, rh = 0;
            g_gs_renderer->m_pcrtc.GetResolution(rw, rh);
            const float up = g_gs_renderer->GetUpscaleMultiplier();
            if (rw * up < w || rh * up < h) {
                sw = rw * up;
                sh = rh * up;
            }
        }
        const float s = sw / sh >= 1.0f ? width / sw : height / sh;
        // A 640 wide source in those 1440 pixels is at 2.25x and drops to 2x, 1280 wide; the
        // height shrinks by the same ratio, keeping the shape. Scales up to 1 are left alone.
        if (s > 1.0f) {
            width *= std::floor(s) / s;
            height *= std::floor(s) / s;
        }
    }
    // A picture larger than the window is centred whatever centre says: a height of 1296 in 1080
    // starts at -108.
    const float x = W <= width ? (width - W) * -0.5f : (centre ? (W - width) * 0.5f : 0.0f);
    const float y = H <= height ? (height - H) * -0.5f : (centre ? (H - height) * 0.5f : 0.0f);
    return GSVector4(x, y, x + width, y + height);
}
