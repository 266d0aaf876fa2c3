// Host-to-local uploads, local-to-host reads and the local-to-local move.
#include "GS/GSState/GSState.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Bytes for the rectangle, rounded up and capped at the transfer buffer's size: 3 x 1 pixels of 4
// bits are 12 bits, so 2 bytes.
int transfer_total(int w, int h, u32 psm) {
    const s64 bytes = (static_cast<s64>(w) * h * GSLocalMemory::m_psm[psm & 63].texelBits + 7) / 8;
    return static_cast<int>(std::min<s64>(bytes, GSState::kTransferBufferSize));
}

// A direction of 3 means no transfer is active; Write, Read, InitReadFIFO and Move all return
// early on it.
void end_transfer(GSDrawEnv& env) { env.TRXDIR = (env.TRXDIR & ~3ull) | 3; }

} // namespace

void GSState::LogTransfer(const GSVector4i& r, u32 kind) {
    m_last_transfer_draw = m_draw_count;
    const u64 blit = kind == 0 ? m_tr.blit : m_env.BITBLTBUF;
    if (!m_transfer_log.empty()) {
        GSTransferLogEntry& last = m_transfer_log.back();
        // Consecutive transfers of the same kind to the same destination base share one entry,
        // whose rectangle grows to cover them all. Only the newest entry is considered, so a
        // transfer elsewhere in between starts a new one.
        if (((last.blit >> 32) & 0x3FFF) == ((blit >> 32) & 0x3FFF) && last.kind == kind) {
            last.rect = last.rect.runion(r);
            last.draw = m_draw_count;
            return;
        }
    }
    m_transfer_log.push_back({blit, m_draw_count, r, kind});
}

// Accepts an upload in pieces of any length. Conflicting draws are flushed before the data is
// taken, the total is worked out on the first piece, and bytes past it are dropped. Pieces gather
// in m_tr_buffer until the total is reached or something else calls FlushWrite.
void GSState::Write(const u8* data, int len) {
    if ((m_env.TRXDIR & 3) == 3) return;
    FlushTransferConflicts(true, false);
    if (m_tr.total == 0) m_tr.total = transfer_total(m_tr.width, m_tr.height, gs_bits(m_tr.blit, 56, 6));
    const int n = std::min(len, m_tr.total - m_tr.end);
    if (n <= 0) {
        end_transfer(m_env);
        return;
    }
    if (m_tr.end == 0) {
        LogTransfer(m_tr.rect, 0);
        // An upload that arrives whole skips the buffer. Setting start and end to the total leaves
        // nothing for a later FlushWrite to write again.
        if (n == m_tr.total) {
            InvalidateVideoMem(m_tr.blit, m_tr.rect);
            m_mem.WriteImage(m_tr.x, m_tr.y, data, static_cast<size_t>(n), m_tr.blit, m_tr.pos, m_tr.reg);
            m_tr.start = m_tr.end = m_tr.total;
            ++m_transfers;
            m_transfer_bytes += n;
            end_transfer(m_env);
            return;
        }
    }
    std::memcpy(m_tr_buffer.get() + m_tr.end, data, static_cast<size_t>(n));
    m_tr.end += n;
    if (m_tr.end >= m_tr.total) FlushWrite();
}

// Writes the buffered bytes from start to end, even when the upload is incomplete, so that draws
// and palette loads can read what has arrived so far. With nothing new buffered it does nothing.
void GSState::FlushWrite() {
    if (m_tr.write != 1 || m_tr.end <= m_tr.start) return;
    const int len = m_tr.end - m_tr.start;
    GSVector4i r = m_tr.rect;
    const u32 dpsm = gs_bits(m_tr.blit, 56, 6);
    if (m_tr.end < m_tr.total && GSIsHardwareRenderer() && r.width() > 0) {
        // Counted in 4-bit units so that every format divides evenly, and rounded up. At 24 bits b
        // = 6, and 100 bytes give (200 + 5) / 6 = 34 pixels, which at width 16 is 3 rows.
        const int b = std::max<int>(GSLocalMemory::m_psm[dpsm].texelBits / 4, 1);
        const s64 pixels = (2 * static_cast<s64>(len) + b - 1) / b;
        if (pixels < static_cast<s64>(r.width()) * r.height()) {
            const int rows = static_cast<int>((pixels + r.width() - 1) / r.width());
            r.bottom = std::max<int>(r.top + rows, static_cast<int>(GSLocalMemory::m_psm[dpsm].blockSize[1]));
        }
        if (!m_transfer_log.empty() && ((m_transfer_log.back().blit >> 32) & 0x3FFF) == ((m_tr.blit >> 32) & 0x3FFF))
            m_transfer_log.back().rect = m_transfer_log.back().rect.runion(r);
    }
    InvalidateVideoMem(m_env.BITBLTBUF, r);
    // Only whole pixels are written; a pixel split between pieces waits for the rest of its bytes.
    size_t done = m_mem.WriteImage(m_tr.x, m_tr.y, m_tr_buffer.get() + m_tr.start, static_cast<size_t>(len), m_tr.blit,
                                   m_tr.pos, m_tr.reg);
    // Bytes left over at the end can never form a pixel. Counting them as done lets start reach
    // the total, without which the transfer would not end.
    if (m_tr.end >= m_tr.total) done = static_cast<size_t>(len);
    m_tr.start += static_cast<int>(done);
    ++m_transfers;
    m_transfer_bytes += static_cast<double>(done);
    if (m_tr.start >= m_tr.total) end_transfer(m_env);
}

void GSState::InitReadFIFO(u8*, int qwc) {
    // A nonzero total means this read was already fetched, so repeated calls do not read memory
    // again.
    if (qwc <= 0 || m_tr.total != 0 || (m_env.TRXDIR & 3) == 3) return;
    FlushTransferConflicts(false, true);
    const u64 reg = m_env.TRXREG, pos = m_env.TRXPOS, blt = m_env.BITBLTBUF;
    const int w = gs_bits(reg, 0, 12), h = gs_bits(reg, 32, 12);
    m_tr.total = transfer_total(w, h, gs_bits(blt, 24, 6));
    if (m_tr.total - m_tr.end <= 0) return;
    const int sx = gs_bits(pos, 0, 11), sy = gs_bits(pos, 16, 11);
    const GSVector4i r{sx, sy, sx + w, sy + h};
    // The renderer is told about the source rectangle before ReadImage copies from local memory,
    // and only while the read position is still at the rectangle's origin.
    if (m_tr.x == sx && m_tr.y == sy) InvalidateLocalMem(blt, r, false);
    m_mem.ReadImage(m_tr.x, m_tr.y, m_tr_buffer.get(), static_cast<size_t>(m_tr.total), blt, pos, reg);
}

void GSState::Read(u8* dst, int len) {
    if (len <= 0 || m_tr.total == 0 || (m_env.TRXDIR & 3) == 3) return;
    FlushTransferConflicts(false, true);
    // Hands out the bytes that InitReadFIFO fetched, continuing from end. A request past the total
    // is cut short and the rest of dst is not touched.
    const int n = std::min(len, m_tr.total - m_tr.end);
    if (n <= 0) return;
    std::memcpy(dst, m_tr_buffer.get() + m_tr.end, static_cast<size_t>(n));
    m_tr.end += n;
    if (m_tr.end >= m_tr.total) end_transfer(m_env);
}

void GSState::ReadFIFO(u8* dst, int qwc) {
    Read(dst, qwc * 16);
    if (m_dump && qwc > 0) m_dump->AddReadFifo(static_cast<u32>(qwc));
}

void GSState::FlushTransferConflicts(bool is_write, bool is_move_or_read) {
    // Only the current batch's rectangle is known here; queued ones are drawn before any transfer.
    if (m_queue_len > 1) Flush(GSFlushTransfer);
    const u64 blt = m_env.BITBLTBUF, pos = m_env.TRXPOS, reg = m_env.TRXREG;
    const int w = gs_bits(reg, 0, 12), h = gs_bits(reg, 32, 12);
    const u32 dbp = gs_bits(blt, 32, 14), dbw = gs_bits(blt, 48, 6), dpsm = gs_bits(blt, 56, 6);
    const u32 sbp = gs_bits(blt, 0, 14), sbw = gs_bits(blt, 16, 6), spsm = gs_bits(blt, 24, 6);
    const GSVector4i dr{(int)gs_bits(pos, 32, 11), (int)gs_bits(pos, 48, 11), (int)gs_bits(pos, 32, 11) + w,
                        (int)gs_bits(pos, 48, 11) + h};
    const GSVector4i sr{(int)gs_bits(pos, 0, 11), (int)gs_bits(pos, 16, 11), (int)gs_bits(pos, 0, 11) + w,
                        (int)gs_bits(pos, 16, 11) + h};
    const bool upload = is_write;
    const bool is_move = !is_write && is_move_or_read && (m_env.TRXDIR & 3) == 2;
    // Whatever is neither an upload nor a local-to-local move counts as a read, which can conflict
    // only through its source.
    const bool read = !is_write && !is_move;
    if (m_index.tail > 0 && !dr.empty()) {
        const GSDrawContext& c = m_prev_env.CTXT[(m_prev_env.PRIM >> 9) & 1];
        const GSVector4i all{0, 0, 2048, 2048};
        // An empty draw rectangle is taken as the whole 2048 x 2048 area, so an unknown extent
        // causes an extra flush rather than a missed one.
        const GSVector4i draw = m_draw_rect.empty() ? all : m_draw_rect;
        // FRAME and ZBUF hold page numbers while transfers use block numbers, 32 to a page: page
        // 70 is block 2240.
        const u32 fbp = gs_bits(c.FRAME, 0, 9) * 32, fbw = gs_bits(c.FRAME, 16, 6), fpsm = gs_bits(c.FRAME, 24, 6);
        const u32 zbp = gs_bits(c.ZBUF, 0, 9) * 32, zpsm = gs_bits(c.ZBUF, 24, 4) | 0x30;
        const bool zwrite = !gs_bits(c.ZBUF, 32, 1) && gs_bits(c.TEST, 16, 1);
        u32 cause = 0;
        // Checks stop at the first conflict, since one flush empties the batch. The texture test
        // uses the full texture size, not the part the batch samples.
        if ((upload || is_move) && ((m_prev_env.PRIM >> 4) & 1)) {
            const u64 t = c.TEX0;
            const int tw = 1 << std::min<u32>(gs_bits(t, 26, 4), 10), th = 1 << std::min<u32>(gs_bits(t, 30, 4), 10);
            if (GSLocalMemory::PageRangesOverlap(dbp, dbw, dpsm, dr, gs_bits(t, 0, 14), gs_bits(t, 14, 6),
                                                 gs_bits(t, 20, 6), {0, 0, tw, th}))
                cause = GSFlushUploadTexture;
        }
        auto hits = [&](u32 bp, u32 psm, u32 tbp, u32 tbw, u32 tpsm, const GSVector4i& tr) {
            // An equal base counts as a hit even if the rectangles do not touch. The depth buffer
            // has no width of its own and uses the frame's.
            return bp == tbp || GSLocalMemory::PageRangesOverlap(bp, fbw, psm, draw, tbp, tbw, tpsm, tr);
        };
        if (!cause && (upload || is_move) && hits(fbp, fpsm, dbp, dbw, dpsm, dr))
            cause = upload ? GSFlushUploadFrame : GSFlushLocalToLocal;
        if (!cause && (is_move || read) && hits(fbp, fpsm, sbp, sbw, spsm, sr))
            cause = is_move ? GSFlushLocalToLocal : GSFlushDownloadFifo;
        if (!cause && zwrite && (upload || is_move) && hits(zbp, zpsm, dbp, dbw, dpsm, dr))
            cause = upload ? GSFlushUploadZ : GSFlushLocalToLocal;
        if (!cause && zwrite && (is_move || read) && hits(zbp, zpsm, sbp, sbw, spsm, sr))
            cause = is_move ? GSFlushLocalToLocal : GSFlushDownloadFifo;
        if (cause) Flush(cause);
    }
    if ((upload || is_move) && !dr.empty()) {
        const u32 start = GSLocalMemory::GetStartBlockAddress(dbp, dbw, dpsm, dr);
        // The end is extended to the last block of its 32-block page: block 69 gives (69 + 32) &
        // ~31 = 96, less 1 = 95.
        const u32 end = ((GSLocalMemory::GetEndBlockAddress(dbp, dbw, dpsm, dr) + 32) & ~31u) - 1;
        m_mem.clut().InvalidateRange(start, end & 0x3FFF, false);
    }
}

// Copies a rectangle within local memory. The renderer hears about source and destination before
// any pixel moves, and the transfer is logged and ended even when the size is zero.
void GSState::Move() {
    ++m_transfers;
    if ((m_env.TRXDIR & 3) == 3) return;
    const u64 blt = m_env.BITBLTBUF, pos = m_env.TRXPOS, reg = m_env.TRXREG;
    int sx = gs_bits(pos, 0, 11), sy = gs_bits(pos, 16, 11), dx = gs_bits(pos, 32, 11), dy = gs_bits(pos, 48, 11);
    const int w = gs_bits(reg, 0, 12), h = gs_bits(reg, 32, 12);
    const u32 sbp = gs_bits(blt, 0, 14), sbw = gs_bits(blt, 16, 6), spsm = gs_bits(blt, 24, 6);
    const u32 dbp = gs_bits(blt, 32, 14), dbw = gs_bits(blt, 48, 6), dpsm = gs_bits(blt, 56, 6);
    const GSVector4i sr{sx, sy, sx + w, sy + h}, dr{dx, dy, dx + w, dy + h};
    InvalidateLocalMem(blt, sr, false);
    InvalidateVideoMem(blt, dr);
    const GSVector4i inter{std::max(sr.left, dr.left), std::max(sr.top, dr.top), std::min(sr.right, dr.right),
                           std::min(sr.bottom, dr.bottom)};
    const bool overlap = sbp == dbp && !inter.empty();
    bool right_to_left = (pos >> 60) & 1;
    bool bottom_to_top = (pos >> 59) & 1;
    if (overlap && dx <= sx) right_to_left = false;
    if (overlap && dy <= sy) bottom_to_top = false;
    LogTransfer(dr, 1);
    end_transfer(m_env);
    if (w == 0 || h == 0) return;

    const auto& se = GSLocalMemory::m_psm[spsm];
    const auto& de = GSLocalMemory::m_psm[dpsm];
    const u32 s_bits = se.texelBits, d_bits = de.texelBits;
    auto copy_pixel = [&](int x_src, int y_src, int x_dst, int y_dst) {
        const u32 sa = GSLocalMemory::PixelAddress(spsm, x_src & 2047, y_src, sbp, sbw);
        const u32 da = GSLocalMemory::PixelAddress(dpsm, x_dst & 2047, y_dst, dbp, dbw);
        if (s_bits == d_bits && s_bits == 24) {
            u32& d = m_mem.vm32()[da & 0xFFFFF];
            // A 24-bit pixel shares its word with 8 bits that belong to other data, so the
            // destination's top byte is kept: 0xAA112233 receiving 0xBB445566 becomes 0xAA445566.
            d = (d & 0xFF000000) | (m_mem.vm32()[sa & 0xFFFFF] & 0xFFFFFF);
        } else if (s_bits == d_bits && s_bits == 32) {
            m_mem.vm32()[da & 0xFFFFF] = m_mem.vm32()[sa & 0xFFFFF];
        } else if (s_bits == d_bits && s_bits == 16) {
            m_mem.vm16()[da & 0x1FFFFF] = m_mem.vm16()[sa & 0x1FFFFF];
        } else {
            // Differing depths, and depths under 16 bits, go through the formats' own read and
            // write functions.
            de.writePixelAt(m_mem, da, se.readPixelAt(m_mem, sa));
        }
    };
    // Order of the walk: rows and pixels are visited so that an overlapping copy reads each source
    // pixel before it is overwritten, as a copy through a temporary would.
    bool rows_up = bottom_to_top, pixels_left = right_to_left;
    if (overlap) {
        // One buffer seen through one layout: ordering by coordinates reads every source pixel
        // before it is overwritten, whatever pages the two rectangles share.
        rows_up = dy > sy;
        pixels_left = dy == sy && dx > sx;
    }
    for (int j = 0; j < h; ++j) {
        const int row = rows_up ? h - 1 - j : j;
        for (int i = 0; i < w; ++i) {
            const int col = pixels_left ? w - 1 - i : i;
            copy_pixel(sx + col, sy + row, dx + col, dy + row);
        }
    }
}

// Reads with registers passed by the caller and leaves the transfer state alone, so it neither
// starts nor advances a FIFO read. It does not flush buffered draws either.
void GSState::ReadLocalMemoryUnsync(u8* dst, int qwc, u64 blt, u64 pos, u64 reg) {
    if (qwc <= 0) return;
    const size_t len = static_cast<size_t>(qwc) * 16;
    const int w = gs_bits(reg, 0, 12), h = gs_bits(reg, 32, 12);
    const size_t n = std::min(len, static_cast<size_t>(transfer_total(w, h, gs_bits(blt, 24, 6))));
    int x = gs_bits(pos, 0, 11), y = gs_bits(pos, 16, 11);
    m_mem.ReadImage(x, y, dst, n, blt, pos, reg);
    // The tail is zeroed so the caller gets all the bytes requested: 4 quadwords for a 3 x 3 area
    // of 32 bits hold 36 bytes of pixels and 28 zeros.
    std::memset(dst + n, 0, len - n);
}
