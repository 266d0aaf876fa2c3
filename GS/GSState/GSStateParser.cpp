// The GIF packet parser: tags, then PACKED, REGLIST or IMAGE data, resumable at any quadword.
#include "GS/GSState/GSState.h"

#include "common/GsFacts.h"

#include <cstring>

namespace {
// Walks a buffer of quadwords and hands each one to a register handler or to the image transfer.
// The position inside the packet, meaning loops left and next descriptor, lives in m_path[3] and
// survives between calls, so a packet may be split over several buffers. While no loops are left
// the next quadword is read as a tag; otherwise the tag's format decides how the data is consumed.
u64 load64(const u8* p) { u64 v; std::memcpy(&v, p, 8); return v; }
} // namespace

void GSState::Transfer(const u8* mem, u32 qwc) {
    GIFPathState& path = m_path[3];
    const u8* const start = mem;
    const u32 total = qwc;
    while (qwc > 0) {
        if (path.nloop == 0) {
            const GifTag tag = GifTag::at(mem);
            path.SetTag(tag.lo, tag.hi);
            mem += 16;
            --qwc;
            // A tag without loops carries no data, so another tag follows; m_q and PRIM stay
            // untouched.
            if (path.nloop == 0) continue;
            // Gives a PACKED RGBAQ that comes before any ST a Q of 1.
            m_q = 1.0f;
            if (path.Flag() == 0 && tag.pre()) ApplyPRIM(tag.prim());
            continue;
        }
        switch (path.Flag()) {
        case 0: { // PACKED
            // One quadword to the handler of the next descriptor, wrapping at the end of a loop.
            auto dispatch_one = [&] {
                m_fpGIFPackedRegHandlers[path.desc[path.reg]](*this, mem);
                mem += 16;
                --qwc;
                if (++path.reg == path.nreg) {
                    path.reg = 0;
                    --path.nloop;
                }
            };
            while (path.reg != 0 && qwc > 0) dispatch_one();
            if (path.nloop == 0 || qwc == 0) break;
            // With 3 loops of 3 registers need is 9. If 7 quadwords are present they go one by
            // one, leaving nloop 1 and reg 1 for the next call to finish.
            const u64 need = static_cast<u64>(path.nloop) * path.nreg;
            if (qwc < need) {
                while (qwc > 0) dispatch_one();
                break;
            }
            const u32 n = static_cast<u32>(need);
            // Reached only at the start of a loop with all remaining data present, so whole runs
            // can skip the per-quadword bookkeeping.
            switch (path.kind) {
            case GIFPathKind::AddressDataOnly:
                for (u32 i = 0; i < n; ++i) m_fpGIFRegHandlers[mem[16 * i + 8] & 0x7F](*this, reinterpret_cast<const u64*>(mem + 16 * i));
                break;
            case GIFPathKind::StRgbaXyzf2: m_fpRunHandlers[0](*this, mem, n); break;
            case GIFPathKind::StRgbaXyz2: m_fpRunHandlers[1](*this, mem, n); break;
            default:
                for (u32 i = 0; i < n; ++i) {
                    m_fpGIFPackedRegHandlers[path.desc[path.reg]](*this, mem + 16 * i);
                    if (++path.reg == path.nreg) path.reg = 0;
                }
                break;
            }
            path.nloop = 0;
            path.reg = 0;
            mem += 16 * static_cast<size_t>(n);
            qwc -= n;
            break;
        }
        case 1: { // REGLIST: two register values per quadword, the low half first
            while (qwc > 0 && path.nloop > 0) {
                // One loop of three registers takes two quadwords; the fourth value is padding and
                // is skipped.
                for (int half = 0; half < 2 && path.nloop > 0; ++half) {
                    const u64 v = load64(mem + 8 * half);
                    m_fpGIFRegHandlers[path.desc[path.reg]](*this, &v);
                    if (++path.reg == path.nreg) {
                        path.reg = 0;
                        --path.nloop;
                    }
                }
                mem += 16;
                --qwc;
            }
            break;
        }
        default: { // IMAGE
            // Each loop is one quadword. They are consumed even if the direction takes no data, so
            // the next tag is found.
            const u32 n = std::min(path.nloop, qwc);
            switch (m_env.TRXDIR & 3) {
            case 0: Write(mem, static_cast<int>(n * 16)); break;
            case 2: Move(); break;
            default: break;
            }
            path.nloop -= n;
            mem += 16 * static_cast<size_t>(n);
            qwc -= n;
            break;
        }
        }
    }
    // All GIF data arrives through this one entry: a dump records it as path 3.
    if (m_dump) m_dump->AddTransfer(static_cast<u8>(GSDumpTransferPath::Path3), start, size_t{total} * 16);
}
