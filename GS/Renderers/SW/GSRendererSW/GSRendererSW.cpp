/*
 * Carries the software renderer's frame from GS local memory to the screen and keeps the CPU's
 * view of that memory in step with queued draws. Draws run on the rasterizer behind m_rl, so code
 * that reads or changes what they use first waits through Sync. GetOutput then copies the
 * displayed rectangle into the staging image m_output and uploads it to a device texture.
 * Transfers wait only when the page counters show that a queued draw uses one of their pages.
 */
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSRegs.h"
#include "GS/Renderers/SW/Rasterizer/GSRasterizerList.h"
#include "common/Console.h"
#include "common/Error.h"

#include <algorithm>
#include <cstring>

const char* GSRendererSWBuildName(int vector_level) {
    if (vector_level >= 2) return "avx2";
    return vector_level == 1 ? "avx" : "sse4";
}

GSRendererSW::GSRendererSW(int threads) {
    m_native_scaling = true;
    m_tc = std::make_unique<GSTextureCacheSW>(m_mem);
    ::Error error;
    // On failure the object still exists with a null m_rl and the reason in m_error, which is why
    // the methods below test m_rl before using it.
    m_rl = GSRasterizerList::Create(threads, &error);
    if (!m_rl) {
        m_error = error.GetDescription();
        LogError("GS: the software renderer's threads did not start: %s", m_error.c_str());
    }
    m_output = GSAllocateAligned(static_cast<size_t>(kOutputPitch) * kOutputRows);
}

GSRendererSW::GSRendererSW(std::unique_ptr<IRasterizer> rasterizer) : m_rl(std::move(rasterizer)) {
    m_native_scaling = true;
    m_tc = std::make_unique<GSTextureCacheSW>(m_mem);
    m_output = GSAllocateAligned(static_cast<size_t>(kOutputPitch) * kOutputRows);
}

GSRendererSW::~GSRendererSW() { Destroy(); }

// The argument is ignored: whatever number a caller passes, the wait is for the whole queue.
void GSRendererSW::Sync(int) {
    if (!m_rl) return;
    m_rl->Sync();
    m_pixels_total += m_rl->GetPixels(true);
}

void GSRendererSW::Reset(bool hardware_reset) {
    // Queued draws hold raw pointers to texels, so they must end before the cache drops its
    // textures.
    Sync(8);
    m_tc->RemoveAll();
    GSRenderer::Reset(hardware_reset);
}

void GSRendererSW::VSync(u32 field, bool registers_written, bool idle_frame) {
    Sync(0);
    GSRenderer::VSync(field, registers_written, idle_frame);
    m_tc->IncAge();
    m_transfer_log.clear();
}

void GSRendererSW::Destroy() {
    GSRenderer::Destroy();
    // Waits on the rasterizer directly, so these last pixels are not added to m_pixels_total. The
    // rasterizer goes before the texture cache and the staging image.
    if (m_rl) m_rl->Sync();
    m_rl.reset();
    if (m_tc) m_tc->RemoveAll();
    PurgeTextureCache(false, true, false);
    m_output.reset();
}

void GSRendererSW::PurgeTextureCache(bool, bool targets, bool) {
    if (!targets) return;
    for (GSTexture*& t : m_texture) {
        // Without a device there is no pool to take the texture, so it is deleted; a null slot
        // passes through delete harmlessly.
        if (t && g_gs_device) g_gs_device->Recycle(t);
        else delete t;
        t = nullptr;
    }
}

GSTexture* GSRendererSW::GetOutput(int i, float& scale, int& y_offset) {
    Sync(1);
    // A negative i takes its registers and texture slot from circuit 1, while GetFramebufferRect
    // still receives the negative value.
    const int index = i >= 0 ? i : 1;
    const GSPCRTCRegs::Circuit& c = m_pcrtc.circuit[index];
    const GSVector4i r = m_pcrtc.GetFramebufferRect(i);
    if (r.empty() || c.FBW == 0 || r.left < 0 || r.top < 0 || !m_output || !g_gs_device) return nullptr;
    // The staging image holds 1024 pixels by 1024 rows: what lies beyond is not shown.
    const int w = std::min(static_cast<int>(c.FBW) * 64, 1024);
    const int h = std::min(r.height(), kOutputRows);
    if (!g_gs_device->ResizeTexture(&m_texture[index], static_cast<int>(c.FBW) * 64, h)) return nullptr;
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[c.PSM & 63];
    const int bw = static_cast<int>(e.blockSize[0]), bh = static_cast<int>(e.blockSize[1]);
    // PSMCT24 pixels store no alpha, so TA0 supplies 0x80 for them; 16-bit pixels get 0 or 0x80
    // from their alpha bit.
    const u64 texa = (c.PSM == PSMCT24 || c.PSM == 0x12 ? 0x80ull : 0ull) | 0x80ull << 32;
    const u32 bp = c.FBP * 32;
    // x keeps its place in the row; rows count from the rectangle's top, which y_offset tells the merge.
    const int right = std::min(r.right, w), bottom = r.top + h;
    auto read = [&](int x0, int y0, int x1, int y1, int row) {
        if (x1 <= x0 || y1 <= y0) return;
        // Rounds outwards to whole blocks: with 8x8 blocks, x 10 to 100 becomes 8 to 104.
        const GSVector4i block_rect{x0 / bw * bw, y0 / bh * bh, (x1 + bw - 1) / bw * bw, (y1 + bh - 1) / bh * bh};
        if (block_rect == GSVector4i{x0, y0, x1, y1}) {
            // Whole blocks: straight into their rows of the staging image.
            m_mem.ReadTexture(c.PSM, bp, c.FBW, block_rect,
                              m_output.get() + static_cast<size_t>(row) * kOutputPitch + static_cast<size_t>(x0) * 4,
                              kOutputPitch, texa);
            return;
        }
        // A partial block goes through a temporary image, so that pixels outside the requested
        // rectangle never reach the staging rows.
        std::vector<u8> tmp(static_cast<size_t>(block_rect.width()) * block_rect.height() * 4);
        m_mem.ReadTexture(c.PSM, bp, c.FBW, block_rect, tmp.data(), block_rect.width() * 4, texa);
        for (int y = y0; y < y1; ++y)
            std::memcpy(m_output.get() + static_cast<size_t>(row + y - y0) * kOutputPitch + static_cast<size_t>(x0) * 4,
                        tmp.data() + (static_cast<size_t>(y - block_rect.top) * block_rect.width() + (x0 - block_rect.left)) * 4,
                        static_cast<size_t>(x1 - x0) * 4);
    };
    const int main_bottom = std::min(bottom, 2048);
    read(r.left, r.top, std::min(right, 2048), main_bottom, 0);
    // Rows past 2048 wrap to the top of the buffer. With top 1900 and 300 rows, the first read
    // fills staging rows 0-147 from 1900-2047, and this one fills the rest from rows 0-151.
    if (bottom > 2048) read(r.left, 0, std::min(right, 2048), bottom - 2048, main_bottom - r.top);
    if (!m_texture[index]->Update({0, 0, w, h}, m_output.get(), kOutputPitch)) return nullptr;
    if (GSConfig.SaveFrame && GSConfig.ShouldDump(static_cast<s32>(m_draw_count), m_frame))
        m_texture[index]->Save(GetDrawDumpPath("%05lld_f%05lld_fr%d_%05x_%s.bmp", static_cast<long long>(m_draw_count),
                                               static_cast<long long>(m_frame), i, c.FBP * 32, GSPsmName(c.PSM)));
    scale = 1.0f;
    y_offset = -r.top;
    return m_texture[index];
}

GSTexture* GSRendererSW::GetFeedbackOutput(float& scale) {
    int y_offset = 0;
    const u32 exbp = static_cast<u32>(PrivReg(0xB0)) & 0x3FFF;
    // FBP times 32 gives blocks, the unit of exbp. When both circuits show the same buffer,
    // circuit 0 wins; no match gives null.
    if (exbp == ((m_pcrtc.circuit[0].FBP * 32) & 0x3FFF)) return GetOutput(0, scale, y_offset);
    if (exbp == ((m_pcrtc.circuit[1].FBP * 32) & 0x3FFF)) return GetOutput(1, scale, y_offset);
    return nullptr;
}

void GSRendererSW::InvalidateVideoMem(const u64& bitbltbuf, const GSVector4i& r) {
    const u32 dbp = static_cast<u32>(bitbltbuf >> 32) & 0x3FFF, dbw = static_cast<u32>(bitbltbuf >> 48) & 0x3F;
    const u32 dpsm = static_cast<u32>(bitbltbuf >> 56) & 0x3F;
    const GSPageRange pages(dbp, dbw, dpsm, r);
    // A write conflicts with queued draws that render to a page as well as those that sample it,
    // so both counters count. One hit is enough, since Sync waits for everything.
    if (m_rl && !m_rl->IsSynced())
        for (u16 p : pages.pages)
            if (m_fzb_pages[p].load(std::memory_order_relaxed) | m_tex_pages[p].load(std::memory_order_relaxed)) {
                Sync(6);
                break;
            }
    // Runs even when nothing was queued, as cached texels of these pages are stale either way.
    m_tc->InvalidatePages(pages, dpsm);
}

void GSRendererSW::InvalidateLocalMem(const u64& bitbltbuf, const GSVector4i& r, bool) {
    if (!m_rl || m_rl->IsSynced()) return;
    const u32 sbp = static_cast<u32>(bitbltbuf) & 0x3FFF, sbw = static_cast<u32>(bitbltbuf >> 16) & 0x3F;
    const u32 spsm = static_cast<u32>(bitbltbuf >> 24) & 0x3F;
    // A read conflicts only with draws that write the page, so texture use is not checked, and the
    // cache stays valid because memory does not change.
    for (u16 p : GSPageRange(sbp, sbw, spsm, r).pages)
        if (m_fzb_pages[p].load(std::memory_order_relaxed)) {
            Sync(7);
            break;
        }
}
