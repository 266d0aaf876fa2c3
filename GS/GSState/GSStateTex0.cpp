// TEX0 writes: whether the CLUT loads now, the draws that still need the old palette, and the dirty bit.
#include "GS/GSState/GSState.h"

// Stores a TEX0 write for one context and loads the palette if the CLUT asks for it. Batches that
// sample the old palette are flushed before clut.Write replaces it. tex0 is changed in place, so
// the caller sees the reduced CPSM.
void GSState::ApplyTEX0(int ctx, u64& tex0) {
    GSClut& clut = m_mem.clut();
    const u32 psm = gs_bits(tex0, 20, 6);
    const bool palette = (psm & 7) >= 3;
    if (palette && clut.CanLoad(tex0, false)) {
        clut.ClearDrawDirty();
        clut.SetNextTEX0(tex0);
        if (!(clut.GetWriteState() & 2)) ClutDrawTest();
    }
    constexpr u64 kCpsmLowBits = 5ull << 51; // CPSM keeps only 0, 2, 8 and 10
    if (!clut.WriteTest(tex0, m_env.TEXCLUT)) {
        tex0 &= ~kCpsmLowBits;
        m_env.CTXT[ctx].TEX0 = tex0;
    } else {
        if (m_index.tail > 0) {
            const GSDrawContext& pc = m_prev_env.CTXT[(m_prev_env.PRIM >> 9) & 1];
            const bool pal_draw = ((m_prev_env.PRIM >> 4) & 1) && GSLocalMemory::m_psm[gs_bits(pc.TEX0, 20, 6)].paletteSize;
            if (pal_draw || (clut.GetWriteState() & 2)) Flush(GSFlushClutChange);
        }
        // Upload bytes still in the buffer may be the palette itself, so they must reach memory
        // before the load.
        FlushWrite();
        tex0 &= ~kCpsmLowBits;
        m_env.CTXT[ctx].TEX0 = tex0;
        const u32 cbp = gs_bits(tex0, 37, 14), cpsm = gs_bits(tex0, 51, 4);
        const auto& ce = GSLocalMemory::m_psm[cpsm];
        if (!((tex0 >> 55) & 1)) {
            // A 32-bit palette spans 4 blocks and a 16-bit one 2; a 4-bit texture halves that, to
            // 2 or 1.
            u32 blocks = ce.texelBits != 16 ? 4 : 2;
            if (GSLocalMemory::m_psm[psm].texelBits == 4) blocks /= 2;
            for (u32 i = 0; i < blocks; ++i) {
                const u64 blt = ((cbp + i) & 0x3FFF) | 1ull << 16 | static_cast<u64>(cpsm) << 24;
                InvalidateLocalMem(blt, {0, 0, static_cast<int>(ce.blockSize[0]), static_cast<int>(ce.blockSize[1])}, true);
            }
        } else {
            // The line that a CSM2 load reads: 16 x COU on, as many entries as the texture's palette holds.
            const u64 tc = m_env.TEXCLUT;
            const u64 blt = cbp | static_cast<u64>(gs_bits(tc, 0, 6)) << 16 | static_cast<u64>(cpsm) << 24;
            const int x = 16 * static_cast<int>(gs_bits(tc, 6, 6)), y = static_cast<int>(gs_bits(tc, 12, 10));
            InvalidateLocalMem(blt, {x, y, x + GSLocalMemory::m_psm[psm].paletteSize, y + 1}, true);
        }
        clut.Write(tex0, m_env.TEXCLUT);
    }
    if (static_cast<int>((m_prev_env.PRIM >> 9) & 1) == ctx) {
        const u64 prev = m_prev_env.CTXT[ctx].TEX0;
        if ((tex0 ^ prev) & 0x3FFF) m_texflush_pending = false;
        // Palette formats also compare CPSM and CSA, but not CBP, CSM or CLD. Writing the batch's
        // value back clears the bit again, so A, B, A ends up unchanged.
        const u64 mask = palette ? 0x1F78001FFFFFFFFFull : 0x1FFFFFFFFFull;
        if ((tex0 ^ prev) & mask) m_dirty_regs |= 0x8000;
        else m_dirty_regs &= ~0x8000u;
    }
}
