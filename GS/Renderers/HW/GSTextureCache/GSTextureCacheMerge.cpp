// A texture spread over several colour targets (or running past the one it starts in), assembled page by
// page into one new texture: pages from the targets that hold them, the rest from local memory when frames
// are preloaded, all drawn in one batched call.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSPCRTCRegs.h"
#include "common/Console.h"

#include <algorithm>
#include <vector>

namespace {

// Expects a positive divisor; 130 pixels in pages of 64 give 3.
int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

// A pixel rectangle scaled per axis: normalised by a texture's size, or multiplied by a scale.
GSVector4 scaled(const GSVector4i& r, float sx, float sy) {
    return {static_cast<float>(r.left) * sx, static_cast<float>(r.top) * sy, static_cast<float>(r.right) * sx,
            static_cast<float>(r.bottom) * sy};
}

} // namespace

// Walks the texture as a grid of pages in row order. Each open page looks for a target holding all
// of its blocks, and a hit may settle a whole run of pages at once. Rectangles are only collected
// on the way and drawn together at the end. Null means nothing was found or the result couldn't be
// allocated or added, and LookupSource then uses the single target.
GSTextureCache::Source* GSTextureCache::MergeTargetsToSource(u64 tex0, u64 texa, SourceRegion region, float scale) {
    const u32 tbp = Tbp0(tex0), tbw = Tbw(tex0), psm = Psm(tex0);
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    const int bw = static_cast<int>(e.blockSize[0]), bh = static_cast<int>(e.blockSize[1]);
    const int pw = static_cast<int>(e.pageSize[0]), ph = static_cast<int>(e.pageSize[1]);
    const int th = 1 << ((tex0 >> 30) & 0xF);
    // Takes the larger of buffer width and region end, rounded up to whole blocks: a buffer of 640
    // with MaxU 700 gives 704 when blocks are 8 wide.
    const int width = (std::max(static_cast<int>(tbw) * 64, region.HasX() ? static_cast<int>(region.MaxU()) : 0) +
                       bw - 1) & ~(bw - 1);
    const int height =
        ((region.HasY() ? region.MaxV() - region.MinV() : th) + bh - 1) & ~(bh - 1);
    if (width <= 0 || height <= 0) return nullptr;
    const int pages_x = ceil_div(width, pw), pages_y = ceil_div(height, ph);
    const u32 end_block = BlockNumber(tbp, tbw, psm, width - 1, height - 1);
    const int merged_w = static_cast<int>(static_cast<float>(width) * scale);
    const int merged_h = static_cast<int>(static_cast<float>(height) * scale);
    const bool preload = GSConfig.preload_frame_with_gs_data;
    GSDevice& dev = Device();

    // Marks pages that are settled, so that one already covered by an earlier run is not queued
    // again.
    std::vector<bool> done(static_cast<size_t>(pages_x) * pages_y, false);
    std::vector<GSDevice::MultiStretchRect> copies;
    // A page can need two entries, one from local memory and one from a target.
    copies.reserve(done.size() * 2);
    GSTexture* pre = nullptr;
    u8* pre_bits = nullptr;
    int pre_pitch = 0;

    // Pages on the right and bottom edge are cut to the texture's size, so they may be smaller
    // than a full page.
    const auto page_rect = [&](int px, int py) {
        return GSVector4i{px * pw, py * ph, std::min((px + 1) * pw, width), std::min((py + 1) * ph, height)};
    };
    const auto preload_page = [&](int px, int py) {
        const GSVector4i r = page_rect(px, py);
        // The texture for local memory is made on first use and shared by all pages. If it can't
        // be created, the page is left out and the next one tries again.
        if (!pre) {
            pre = dev.CreateTexture(width, height, 1, GSTexture::Format::Color);
            if (!pre) {
                LogError("Failed to allocate %dx%d texture for page preloading", width, height);
                return;
            }
            // If mapping fails, pre_bits stays null and each page goes through the scratch buffer
            // and an upload instead.
            if (!pre->Map(pre_bits, pre_pitch, nullptr, 0)) pre_bits = nullptr;
        }
        const GSLocalMemory& mem = m_renderer.Memory();
        if (pre_bits) {
            e.unpackTexture(mem, psm, tbp, tbw, r, pre_bits + r.top * pre_pitch + r.left * 4, pre_pitch, texa);
        } else {
            e.unpackTexture(mem, psm, tbp, tbw, r, UnswizzleBuffer(), pw * 4, texa);
            pre->Update(r, UnswizzleBuffer(), pw * 4, 0);
        }
        copies.push_back({scaled(r, 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height)),
                          scaled(r, scale, scale), pre, scale != 1.0f ? 1u : 0u, 0xF});
    };

    for (int py = 0; py < pages_y; ++py) {
        for (int px = 0; px < pages_x; ++px) {
            if (done[static_cast<size_t>(py) * pages_x + px]) continue;
            // A page is 32 blocks and a row holds tbw pages: with base 0 and tbw 10, page 3 of row
            // 2 starts at block 736.
            const u32 block = tbp + static_cast<u32>(py) * tbw * 32 + static_cast<u32>(px) * 32;
            Target* t = nullptr;
            for (Target* c : m_dst[RenderTarget])
                if (c->Tbp() <= block && block + 31 <= c->m_end_block && GSHasSameBlockLayout(c->Format(), psm)) {
                    t = c;
                    break;
                }
            if (!t) {
                if (preload) {
                    preload_page(px, py);
                    done[static_cast<size_t>(py) * pages_x + px] = true;
                }
                continue;
            }
            // At equal width the pages that follow lie in the target in the same order, so the
            // rest of the row and the rows below can be taken together. At other widths the
            // neighbours differ and one page is taken at a time.
            const bool whole_rows = t->Bw() == tbw && static_cast<u32>(px) < tbw;
            int run_x = whole_rows ? static_cast<int>(tbw) - px : 1;
            int run_y = whole_rows ? pages_y - py : 1;
            GSVector4i in_t;
            // Finds the part of the target that holds the run. It starts at the origin if the
            // bases agree; otherwise the offset query places it, and without an answer the page
            // stays open.
            if (t->Tbp() == block) {
                in_t = GSVector4i{0, 0, std::min(run_x * pw, t->m_valid.right), std::min(run_y * ph, t->m_valid.bottom)};
            } else {
                SurfaceOffsetQuery q;
                q.a = {psm, block, tbw, GSVector4i{0, 0, run_x * pw, run_y * ph}};
                q.b = {t->Format(), t->Tbp(), t->Bw(), GSVector4i{0, 0, t->m_valid.right, t->m_valid.bottom}};
                const SurfaceOffset so = FindSurfaceOffset(q);
                if (!so.is_valid) continue;
                in_t = so.b2a_offset;
            }
            if (run_x > 1 || run_y > 1) {
                const GSLocalMemory::psm_t& te = GSLocalMemory::m_psm[t->Format()];
                // Cuts the run to the pages the target really covers, counting one that is partly
                // covered.
                run_x = std::min(run_x, ceil_div(in_t.width(), static_cast<int>(te.pageSize[0])));
                run_y = std::min(run_y, ceil_div(in_t.height(), static_cast<int>(te.pageSize[1])));
            }
            if (run_y <= 0 || in_t.height() <= 0) continue;
            const float tw_f = static_cast<float>(t->m_texture->GetWidth()), th_f = static_cast<float>(t->m_texture->GetHeight());
            for (int ry = 0; ry < run_y; ++ry) {
                for (int rx = 0; rx < run_x; ++rx) {
                    const int qx = px + rx, qy = py + ry;
                    if (qx >= pages_x || qy >= pages_y || done[static_cast<size_t>(qy) * pages_x + qx]) continue;
                    done[static_cast<size_t>(qy) * pages_x + qx] = true;
                    const GSVector4i dst = page_rect(qx, qy);
                    const int w_left_in_t = in_t.width() - rx * pw, h_left_in_t = in_t.height() - ry * ph;
                    // If the target ends inside this page, the whole page is also queued from
                    // local memory, ahead of the target's part, to fill what the target lacks.
                    if (preload && (w_left_in_t < dst.width() || h_left_in_t < dst.height())) preload_page(qx, qy);
                    // The copy is limited by the page, by the texture's edge and by what is left
                    // of the target, whichever is smallest.
                    const int cw = std::min({pw, width - qx * pw, w_left_in_t});
                    const int ch = std::min({ph, height - qy * ph, h_left_in_t});
                    if (cw <= 0 || ch <= 0) continue;
                    const int sx = in_t.left + rx * pw, sy = in_t.top + ry * ph;
                    // Source coordinates are normalised to the target's scaled texture: x 64 at
                    // scale 2 in a texture 1280 wide is 0.1. The destination uses the merged
                    // scale, and filtering is on only if the two scales differ.
                    copies.push_back({scaled(GSVector4i{sx, sy, sx + cw, sy + ch}, t->m_scale / tw_f, t->m_scale / th_f),
                                      scaled(GSVector4i{dst.left, dst.top, dst.left + cw, dst.top + ch}, scale, scale),
                                      t->m_texture, t->m_scale != scale ? 1u : 0u, 0xF});
                }
            }
        }
    }

    if (copies.empty()) {
        if (pre) {
            if (pre_bits) pre->Unmap();
            dev.Recycle(pre);
        }
        return nullptr;
    }
    // The CPU writes to the mapped texture have to be finished before the draw below samples it.
    if (pre_bits) pre->Unmap();
    GSTexture* dest = dev.CreateAuxTarget(merged_w, merged_h, GSTexture::Format::Color, true);
    if (!dest) {
        LogError("Failed to allocate %dx%d merged dest texture", merged_w, merged_h);
        dev.Recycle(pre);
        return nullptr;
    }
    LogDevWarning("Merged %d", static_cast<int>(m_source_memory_usage));
    m_source_memory_usage += TextureBytes(dest);
    GSDevice::SortMultiStretchRects(copies.data(), static_cast<u32>(copies.size()));
    dev.DrawMultiStretchRects(copies.data(), static_cast<u32>(copies.size()), dest,
                              ShaderConvertRequest::Make(ShaderConvert::COPY, 0xF));
    // Recycled only after the batched draw, which reads from it.
    dev.Recycle(pre);

    auto* src = new Source(*this);
    src->m_TEX0 = tex0;
    src->m_TEXA = texa;
    src->m_texture = dest;
    src->m_scale = scale;
    src->m_unscaled_width = width;
    src->m_unscaled_height = height;
    src->m_end_block = end_block;
    // Marked as made from targets although no single one is recorded as its origin, since the
    // texture is a copy of its own. A later lookup can thus match it by base, width, format and
    // size alone.
    src->m_target = true;
    src->m_32_bits_fmt = e.bitsPerPixel == 32;
    src->m_pages = GSPageRange(tbp, std::max(tbw, 1u), psm, GSVector4i{0, 0, width, height});
    if (!AddSource(src)) return nullptr;
    return src;
}
