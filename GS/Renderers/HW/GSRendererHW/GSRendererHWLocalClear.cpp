// Clears done in local memory instead of on the device: the fill itself, and the clear of a draw's frame
// and depth buffer with the texture cache told what was written.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes a clear's value straight into the emulated memory and then tells the texture cache which
// blocks changed. ClearPageRowsInMemory picks the draws that qualify and passes them to
// ClearViaLocalMemory, which fills frame and depth through FillLocalMemoryRect, invalidates the
// cache and logs each invalidated clear as a transfer. The checks come before the first write, so
// a refused draw leaves memory as it was.
const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

constexpr u32 kBlocks = 16384;
constexpr u32 kBlockBytes = 256;
constexpr u32 kClearRecord = 3;

// Keeps the top five bits of each colour and the top bit of alpha: 0x80FF8040 becomes 0xFE08.
u32 to_5551(u32 c) { return ((c >> 3) & 0x1F) | ((c >> 6) & 0x3E0) | ((c >> 9) & 0x7C00) | ((c >> 16) & 0x8000); }

} // namespace

// Fills the rectangle by read-modify-write, whole page rows directly and the rest pixel by pixel.
// Set mask bits keep the old memory; the mask returned is the 32-bit one, with the top byte added
// for 24-bit fills.
u32 GSRendererHW::FillLocalMemoryRect(u32 bp, u32 bw, u32 psm, u32 fbmsk, const GSVector4i& r, u32 value) {
    const GSLocalMemory::psm_t& e = psm_of(psm);
    // FBMSK belongs to the frame alone, so depth ignores it.
    u32 mask = e.isDepth ? 0u : fbmsk;
    // A 32-bit frame that keeps its alpha is filled as a 24-bit one.
    const bool bits24 = e.texelBits == 24 || (psm == PSMCT32 && mask == 0xFF000000u);
    const bool bits16 = e.bitsPerPixel == 16;
    // The top byte of each word is not part of a 24-bit pixel and must survive the fill.
    if (bits24) mask |= 0xFF000000u;
    // Colour goes into 16 bits as 5:5:5:1; a depth value keeps its low 16 bits.
    u32 v = value, m = mask;
    if (bits16 && !e.isDepth) {
        v = to_5551(value);
        // The mask shrinks the same way as the colour, so a mask of only a channel's low three
        // bits, such as 0x07, protects nothing.
        m = to_5551(mask);
    } else if (bits16) {
        v = value & 0xFFFF;
    }
    const u32 keep = bits16 ? (m & 0xFFFF) : m;
    // Clearing the kept bits here lets the loops below simply OR the value into what they
    // preserve.
    const u32 put = (bits16 ? v & 0xFFFF : v) & ~keep;
    // A zero width would leave no pages across the buffer.
    bw = std::max(bw, 1u);
    const int pw = static_cast<int>(e.pageSize[0]), ph = static_cast<int>(e.pageSize[1]);
    const u32 pages_across = bw * 64 / static_cast<u32>(pw);
    int y0 = r.top, y1 = r.bottom;
    // Whole pages: every unit of the page takes the value, whatever the swizzle.
    const bool whole_width = r.left == 0 && r.width() > 0 && r.width() % pw == 0 &&
                             static_cast<u32>(r.width() / pw) <= pages_across;
    if (whole_width) {
        const int py0 = (r.top + ph - 1) / ph, py1 = r.bottom / ph;
        const u32 across = static_cast<u32>(r.width() / pw);
        u8* vm = m_mem.vm8();
        for (int py = py0; py < py1; ++py)
            for (u32 px = 0; px < across; ++px) {
                // A page is 32 blocks, and addresses wrap at the end of memory: block 16352 plus
                // one page is block 0. The callers here pass page-aligned bases, so a page never
                // straddles that end.
                const u32 block = (bp + (static_cast<u32>(py) * pages_across + px) * 32) % kBlocks;
                u8* page = vm + block * kBlockBytes;
                if (bits16) {
                    for (u32 i = 0; i < 32 * kBlockBytes; i += 2) {
                        u16 old;
                        std::memcpy(&old, page + i, 2);
                        const u16 w = static_cast<u16>((old & keep) | put);
                        std::memcpy(page + i, &w, 2);
                    }
                } else {
                    for (u32 i = 0; i < 32 * kBlockBytes; i += 4) {
                        u32 old;
                        std::memcpy(&old, page + i, 4);
                        const u32 w = (old & keep) | put;
                        std::memcpy(page + i, &w, 4);
                    }
                }
            }
        if (py1 > py0) {
            // What is left lies above and below the whole page rows.
            for (int y = r.top; y < py0 * ph; ++y)
                for (int x = r.left; x < r.right; ++x)
                    m_mem.WritePixelOf(psm, x, y, (m_mem.ReadPixelOf(psm, x, y, bp, bw) & keep) | put, bp, bw);
            // The loop below then does only the lines under the last whole page. Without whole
            // pages, y0 stays at the top and that loop does the entire rectangle.
            y0 = py1 * ph;
        }
    }
    for (int y = y0; y < y1; ++y)
        for (int x = r.left; x < r.right; ++x)
            m_mem.WritePixelOf(psm, x, y, (m_mem.ReadPixelOf(psm, x, y, bp, bw) & keep) | put, bp, bw);
    return mask;
}

void GSRendererHW::AddClearRecord(u32 bp, u32 bw, u32 psm) {
    GSTransferLogEntry e;
    // Packed like the destination half of BITBLTBUF, base, width and format in the upper word, so
    // a clear reads like an upload to that buffer.
    e.blit = u64{bp | bw << 16 | psm << 24} << 32;
    e.draw = m_draw_count;
    e.rect = m_r;
    e.kind = kClearRecord;
    m_transfer_log.push_back(e);
}

bool GSRendererHW::ClearViaLocalMemory(bool colour_off, bool colour_mask, bool colour_invalidate, u32 frame_end,
                                       bool depth_off, bool depth_skip, bool depth_invalidate, u32 depth_end) {
    const u64 frame = m_draw_regs.frame, zbuf = m_draw_regs.zbuf;
    const u32 fbw = gs_bits(frame, 16, 6);
    // Refuses before touching memory when the rectangle is more than 64 pixels narrower than the
    // buffer: a width of 10 units needs at least 576 pixels.
    if (m_coverage_class == 1 || m_r.width() < static_cast<int>(fbw) * 64 - 64) return false;
    const u32 fbmsk = gs_bits(frame, 32, 32);
    if (!colour_off && (!colour_mask || (IsOpaque() && fbmsk != 0))) {
        const u32 fbp = gs_bits(frame, 0, 9) * 32, fpsm = gs_bits(frame, 24, 6);
        // Memory is filled before the cache is told of the change.
        FillLocalMemoryRect(fbp, fbw, fpsm, fbmsk, m_r, GetClearColour());
        const u32 start = GSLocalMemory::GetStartBlockAddress(fbp, fbw, fpsm, m_r);
        if (!colour_invalidate || colour_mask) {
            m_tc->InvalidateRange(start, frame_end, fpsm, fbw, fbmsk, true);
        } else {
            m_tc->InvalidateVideoMem(fbp, fbw, fpsm, m_r, true);
            m_tc->InvalidateRange(start, frame_end, fpsm, fbw, fbmsk, false);
            AddClearRecord(fbp, fbw, fpsm);
        }
    }
    if (!depth_off && !depth_skip) {
        // ZBUF holds only the low bits of the format; 0x30 makes it a depth format. Depth also has
        // no width of its own and uses the frame's.
        const u32 zbp = gs_bits(zbuf, 0, 9) * 32, zpsm = gs_bits(zbuf, 24, 6) | 0x30;
        FillLocalMemoryRect(zbp, fbw, zpsm, 0, m_r, m_index.tail ? DepthVertex().Z : 0);
        if (depth_invalidate) {
            m_tc->InvalidateVideoMem(zbp, fbw, zpsm, m_r, true);
            m_tc->InvalidateRange(GSLocalMemory::GetStartBlockAddress(zbp, fbw, zpsm, m_r), depth_end, zpsm, fbw, 0,
                                  false);
            AddClearRecord(zbp, fbw, zpsm);
        }
    }
    // The answer comes from the flags: true when colour and depth are each either off or
    // invalidated.
    return (colour_off || colour_invalidate) && (depth_off || depth_invalidate);
}

bool GSRendererHW::ClearPageRowsInMemory(bool colour_off, bool depth_off) {
    if (m_fill != 1 || GSConfig.UserHacks_Disable_Safe_Features || m_index.tail == 0) return false;
    const u64 frame = m_draw_regs.frame, zbuf = m_draw_regs.zbuf;
    const u32 fbp = gs_bits(frame, 0, 9) * 32, fbw = gs_bits(frame, 16, 6), fpsm = gs_bits(frame, 24, 6);
    const u32 zbp = gs_bits(zbuf, 0, 9) * 32, zpsm = gs_bits(zbuf, 24, 6) | 0x30;
    const auto on_page_row = [&](u32 psm) {
        const int ph = static_cast<int>(psm_of(psm).pageSize[1]);
        // Accepts a bottom edge on a page boundary or one line short of it: with 32-line pages,
        // 448 and 447 pass and 440 does not.
        return m_r.bottom % ph == 0 || m_r.bottom % ph == ph - 1;
    };
    const bool colour = !colour_off && on_page_row(fpsm) && !m_colour_preload && GetClearColour() == 0;
    const bool depth = !depth_off && on_page_row(zpsm) && !m_depth_preload && DepthVertex().Z == 0;
    // One buffer cleared to zero is enough to go on, but the checks below cover both, because both
    // get filled.
    if (!colour && !depth) return false;
    // Both buffers' writes must be a plain store of the value.
    if (!depth_off && !(((m_draw_regs.test >> 16) & 1) && gs_bits(m_draw_regs.test, 17, 2) == 1)) return false;
    const u32 fe = GSLocalMemory::GetEndBlockAddressPageRounded(fbp, fbw, fpsm, m_r);
    u32 ze = GSLocalMemory::GetEndBlockAddressPageRounded(zbp, fbw, zpsm, m_r);
    if (zbp != 0 && zbp - 1 == fe && psm_of(fpsm).bitsPerPixel == psm_of(zpsm).bitsPerPixel) ze = fe;
    // Only where no target holds any of it: a target is cleared on the device instead.
    const auto untargeted = [&](u32 bp, u32 psm, u32 end) {
        return !m_tc->FindTargetOverlappingBlocks(GSLocalMemory::GetStartBlockAddress(bp, fbw, psm, m_r), end);
    };
    // Both buffers are checked before either is written, so a target over one of them stops the
    // whole clear.
    if (!colour_off && !untargeted(fbp, fpsm, fe)) return false;
    if (!depth_off && !untargeted(zbp, zpsm, ze)) return false;
    // Neither the mask nor the skip flag is set, so each buffer in use is filled and invalidated;
    // this can still fail on coverage or width.
    return ClearViaLocalMemory(colour_off, false, true, fe, depth_off, false, true, ze);
}
