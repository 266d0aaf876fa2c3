// Debug pictures of one draw: its texture, frame and depth buffers straight from local memory before and
// after it is drawn, and the converted texture levels and palette that it samples.
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSRegs.h"
#include "GS/GSUtil/GSPng.h"
#include "GS/GSUtil/GSUtil.h"

#include <algorithm>

// Writes the debug pictures of a selected draw. Draw calls DumpTargets on either side of the job
// with the workers idle, while Queue calls DumpSources once the textures are converted. File names
// start with the draw and frame numbers, so the pictures of one draw sort together.
bool GSRendererSW::DumpingThisDraw() const {
    return GSConfig.ShouldDump(static_cast<s32>(m_draw_count), m_frame);
}

void GSRendererSW::DumpTargets(const GSVector4i& clipped, int pass) {
    const GSDrawContext& ctx = *m_context;
    const long long n = static_cast<long long>(m_draw_count), f = m_frame;
    // FRAME gives its base in pages and the image writer takes blocks, 32 to a page: a base of 70
    // becomes block 2240, or 0x8c0.
    const u32 fbp = gs_bits(ctx.FRAME, 0, 9) * 32, fbw = gs_bits(ctx.FRAME, 16, 6), fpsm = gs_bits(ctx.FRAME, 24, 6);
    const u32 tpsm = gs_bits(ctx.TEX0, 20, 6);
    // A 16-bit texture sprited onto a 16-bit frame is often 32-bit data moved in halves: show it whole too.
    const bool also_32 = (fpsm & 2) && (tpsm & 3) == 2 && m_vt.prim_class == 3;
    // Pictures start at pixel 0,0 and reach the clipped right and bottom, so they also show what
    // lies left of and above the draw.
    const int w = clipped.right, h = clipped.bottom;
    if (pass == 0 && GSConfig.SaveTexture && ((m_prev_env.PRIM >> 4) & 1)) {
        const u32 tbp = gs_bits(ctx.TEX0, 0, 14), tbw = gs_bits(ctx.TEX0, 14, 6);
        // Size exponents above 10 are held at 1024 texels.
        const int tw = 1 << std::min<u32>(gs_bits(ctx.TEX0, 26, 4), 10),
                  th = 1 << std::min<u32>(gs_bits(ctx.TEX0, 30, 4), 10);
        GSSaveLocalMemoryImage(m_mem, GetDrawDumpPath("%05lld_f%05lld_itexraw_%05x_%s.bmp", n, f, tbp, GSPsmName(tpsm)),
                               tbp, tbw, tpsm, tw, th, 0, 0);
        if (also_32)
            GSSaveLocalMemoryImage(m_mem, GetDrawDumpPath("%05lld_f%05lld_itexraw_%05x_32bits.bmp", n, f, tbp), tbp, tbw,
                                   0, tw, th, 0, 0);
    }
    const char* rt = pass == 0 ? "rt0" : "rt1";
    if (GSConfig.SaveRT) {
        GSSaveLocalMemoryImage(m_mem, GetDrawDumpPath("%05lld_f%05lld_%s_%05x_%s.bmp", n, f, rt, fbp, GSPsmName(fpsm)),
                               fbp, fbw, fpsm, w, h, 0, 0);
        if (also_32)
            GSSaveLocalMemoryImage(m_mem, GetDrawDumpPath("%05lld_f%05lld_%s_%05x_32bits.bmp", n, f, rt, fbp), fbp, fbw,
                                   0, w, h, 0, 0);
    }
    if (GSConfig.SaveDepth) {
        // ZBUF stores just the low four bits of the format, and 0x30 restores the rest: 1 becomes
        // 0x31, 24-bit depth. It has no width of its own, so the frame's is used.
        const u32 zbp = gs_bits(ctx.ZBUF, 0, 9) * 32, zpsm = gs_bits(ctx.ZBUF, 24, 4) | 0x30;
        GSSaveLocalMemoryImage(m_mem,
                               GetDrawDumpPath("%05lld_f%05lld_%s_%05x_%s.bmp", n, f, pass == 0 ? "rz0" : "rz1", zbp,
                                               GSPsmName(zpsm)),
                               zbp, fbw, zpsm, w, h, 0, 0);
    }
}

// Reads the job's converted copies rather than local memory, so it needs UpdateSource to have run.
// The list of levels ends at a null texture.
void GSRendererSW::DumpSources(const SharedData& sd) const {
    const long long n = static_cast<long long>(m_draw_count), f = m_frame;
    for (int i = 0; sd.m_tex[i].t; ++i) {
        const GSTextureCacheSW::Texture& t = *sd.m_tex[i].t;
        t.Save(GetDrawDumpPath("%05lld_f%05lld_itex%d_%05x_%s.bmp", n, f, i, gs_bits(t.m_TEX0, 0, 14),
                               GSPsmName(t.psm())));
    }
    // The clut pointer is filled in for palettised draws alone, which tlu marks. The palette is
    // written as one row of 256 four-byte colours.
    if (!sd.params.selector.tlu) return;
    const u64 tex0 = m_context->TEX0;
    GSPng::Save(GSConfig.SaveAlpha ? GSPng::RGB_A_PNG : GSPng::RGB_PNG,
                GetDrawDumpPath("%05lld_f%05lld_itexp_%05x_%s.bmp", n, f, gs_bits(tex0, 37, 14),
                                GSPsmName(gs_bits(tex0, 51, 4))),
                reinterpret_cast<const u8*>(sd.params.clut), 256, 1, 256 * 4, GSConfig.png_compression_level,
                false);
}
