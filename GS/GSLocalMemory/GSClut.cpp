/*
 * Keeps the GS palette in two stages: raw 16-bit entries copied from local memory, and 32-bit
 * colours expanded from them for texture reads. WriteTest decides whether a TEX0 write needs a
 * load and Write performs it; Read32 then rebuilds the colour table when its inputs have changed,
 * and GetAlphaMinMax32 scans that table on demand. Dirty flags link the stages: Write makes the
 * next Read32 rebuild, Read32 makes the alpha range stale, and InvalidateRange makes the next
 * WriteTest ask for a load.
 */
#include "GS/GSLocalMemory/GSClut.h"

#include "GS/GSLocalMemory/GSLocalMemory.h"

#include <algorithm>
#include <cstring>

namespace {

u32 field(u64 v, int lo, int bits) { return static_cast<u32>(v >> lo) & ((1u << bits) - 1); }
u32 psm_of(u64 tex0) { return field(tex0, 20, 6); }
u32 cpsm_of(u64 tex0) { return field(tex0, 51, 4); }
bool is_32bit_clut(u32 cpsm) { return cpsm == 0 || cpsm == 1; }
bool is_16bit_clut(u32 cpsm) { return cpsm == 2 || cpsm == 10; }
bool is_8bit_csm2(u32 psm) { return psm == PSMT8 || psm == PSMT8H; }
bool is_4bit_csm2(u32 psm) { return psm == PSMT4 || psm == PSMT4HL || psm == PSMT4HH; }

// Moves each 5-bit channel to the top of its byte, so 0x1F becomes 0xF8. Alpha comes from TEXA:
// TA1 when bit 15 is set, otherwise TA0. With AEM set an all-zero colour gets alpha 0, while
// 0x8000, black with its top bit set, still gets TA1.
u32 expand16(u32 c, u64 texa) {
    const u32 rgb = ((c & 0x1F) << 3) | ((c & 0x3E0) << 6) | ((c & 0x7C00) << 9);
    if (((texa >> 15) & 1) && c == 0) return rgb;
    return rgb | static_cast<u32>((c & 0x8000) ? (texa >> 32) & 0xFF : texa & 0xFF) << 24;
}

} // namespace

// mem is only stored: GSLocalMemory creates this object before it has allocated its memory or
// filled the format table, so nothing may be read through the pointer here.
GSClut::GSClut(GSLocalMemory* mem) : m_mem(mem) {
    // One block is cut in three: 2048 bytes of raw entries, 2048 of 32-bit colours and 4096 of
    // colour pairs. m_storage owns it and the three pointers are views into it.
    m_storage = GSAllocateAligned(8192);
    m_buffer = reinterpret_cast<u16*>(m_storage.get());
    m_table32 = reinterpret_cast<u32*>(m_storage.get() + 2048);
    m_pairs = reinterpret_cast<u64*>(m_storage.get() + 4096);
    std::memset(m_storage.get(), 0, 8192);
}

GSClut::~GSClut() = default;

void GSClut::Reset() {
    m_cbp[0] = m_cbp[1] = 0;
    std::memset(m_storage.get(), 0, 8192);
    m_write_tex0 = m_write_texclut = 0;
    // A non-zero write state and the read dirty flag force the next load and rebuild, even for a
    // TEX0 that equals the zeroes stored here.
    m_write_state = 1;
    m_alpha_min = m_alpha_max = 0;
    m_alpha_stale = 0;
    m_next_tex0 = 0;
    m_read_tex0 = m_read_texa = 0;
    m_read_dirty = 1;
}

// Applies the CLD field of TEX0. Values 4 and 5 load only when CBP differs from the remembered
// one; 0, 6 and 7 do not load. With update false the question can be asked without changing the
// remembered addresses.
bool GSClut::CanLoad(u64 tex0, bool update) {
    // The low three bits are 3 for the 8-bit indexed formats and 4 for the 4-bit ones; the formats
    // below that have no palette.
    if ((psm_of(tex0) & 7) < 3) return false;
    const u32 cbp = field(tex0, 37, 14);
    switch (field(tex0, 61, 3)) {
    case 1: return true;
    case 2:
        if (update) m_cbp[0] = cbp;
        return true;
    case 3:
        if (update) m_cbp[1] = cbp;
        return true;
    case 4:
        if (cbp == m_cbp[0]) return false;
        if (update) m_cbp[0] = cbp;
        return true;
    case 5:
        if (cbp == m_cbp[1]) return false;
        if (update) m_cbp[1] = cbp;
        return true;
    default: return false;
    }
}

// Returns true when the caller has to call Write. The remembered CBP is updated even when the
// answer is false, so this is not a pure query.
bool GSClut::WriteTest(u64 tex0, u64 texclut) {
    if (!CanLoad(tex0, true)) return false;
    constexpr u64 kMask = 0x1FFFFFE000000000ull; // bits 37-60
    const bool csm2 = (tex0 >> 55) & 1;
    // The load is skipped only if address, format, CSM, CSA and palette size all match and nothing
    // has invalidated the palette. TEXCLUT counts for CSM2 alone, because Load does not use it for
    // CSM1.
    if (((tex0 ^ m_write_tex0) & kMask) == 0 &&
        GSLocalMemory::m_psm[psm_of(tex0)].paletteSize == GSLocalMemory::m_psm[psm_of(m_write_tex0)].paletteSize &&
        (!csm2 || static_cast<u32>(texclut) == static_cast<u32>(m_write_texclut)) && m_write_state == 0) {
        m_write_tex0 = tex0;
        m_write_texclut = texclut;
        return false;
    }
    return true;
}

void GSClut::Write(u64 tex0, u64 texclut) {
    m_write_tex0 = tex0;
    m_write_texclut = texclut;
    // The raw entries are about to change, so Read32 must not reuse its table even for an
    // identical TEX0.
    m_read_dirty = 1;
    m_write_state = 0;
    Load(tex0, texclut);
}

void GSClut::Load(u64 tex0, u64 texclut) {
    const u32 psm = psm_of(tex0), cpsm = cpsm_of(tex0), cbp = field(tex0, 37, 14);
    const u32 csa = field(tex0, 56, 5);
    const bool csm2 = (tex0 >> 55) & 1;
    const bool c32 = is_32bit_clut(cpsm);
    if (!c32 && !is_16bit_clut(cpsm)) return;
    const u32 read_psm = c32 ? PSMCT32 : cpsm;
    // A 32-bit colour is split, its low half at the slot and its high half 256 entries further on;
    // entry32 in Read32 joins them again.
    auto store = [&](u32 slot, u32 colour) {
        if (c32) {
            m_buffer[slot & 1023] = static_cast<u16>(colour);
            m_buffer[(slot + 256) & 1023] = static_cast<u16>(colour >> 16);
        } else {
            m_buffer[slot & 1023] = static_cast<u16>(colour);
        }
    };
    const u32 base = c32 ? 16 * (csa & 15) : 16 * csa;
    if (!csm2) {
        if ((psm & 7) == 3) {
            // Palette entries lie in a 16x16 square where bits 3 and 4 of the index trade places:
            // entry 8 is at (0,1), entry 16 at (8,0) and entry 40 at (0,3). With 32-bit colours
            // the loop starts at base, so CSA 2 loads entries 32 to 255, each from its own pixel.
            for (u32 e = c32 ? base : 0; e < 256; ++e) {
                const int x = static_cast<int>((e & 7) | ((e >> 4) & 1) << 3);
                const int y = static_cast<int>(((e >> 3) & 1) | ((e >> 5) & 7) << 1);
                store(c32 ? e : base + e, m_mem->ReadPixelOf(read_psm, x, y, cbp, 1));
            }
        } else if ((psm & 7) == 4) {
            for (u32 e = 0; e < 16; ++e)
                store(base + e, m_mem->ReadPixelOf(read_psm, static_cast<int>(e & 7), static_cast<int>(e >> 3), cbp, 1));
        }
        return;
    }
    const u32 count = is_8bit_csm2(psm) ? 256 : is_4bit_csm2(psm) ? 16 : 0;
    const u32 cbw = field(texclut, 0, 6), cou = field(texclut, 6, 6), cov = field(texclut, 12, 10);
    // CSM2 takes the entries from a single row: COU 3 starts at x = 48 on line COV.
    for (u32 e = 0; e < count; ++e)
        store(base + e, m_mem->ReadPixelOf(read_psm, static_cast<int>((16 * cou + e) & 2047), static_cast<int>(cov), cbp, cbw));
}

void GSClut::Read32(u64 tex0, u64 texa) {
    constexpr u64 kMask = 0x1FFFFFE000000000ull;
    const u32 psm = psm_of(tex0), cpsm = cpsm_of(tex0);
    // TEXA is compared only where it matters: all its fields for 16-bit colours, but TA0 and AEM
    // alone for CPSM 1, whose alpha range depends on them.
    const bool same = ((tex0 ^ m_read_tex0) & kMask) == 0 &&
                      GSLocalMemory::m_psm[psm].paletteSize == GSLocalMemory::m_psm[psm_of(m_read_tex0)].paletteSize &&
                      m_read_dirty == 0 && (cpsm != 1 || ((texa ^ m_read_texa) & 0x80FF) == 0) &&
                      (!is_16bit_clut(cpsm) || ((texa ^ m_read_texa) & 0xFF000080FFull) == 0);
    if (same) {
        m_read_tex0 = tex0;
        m_read_texa = texa;
        return;
    }
    m_read_tex0 = tex0;
    m_read_texa = texa;
    m_read_dirty = 0;
    m_alpha_stale = 1;
    if (psm > 44) return;
    const u32 csa = field(tex0, 56, 5);
    const bool four = psm == PSMT4 || psm == PSMT4HL || psm == PSMT4HH;
    const bool eight = psm == PSMT8 || psm == PSMT8H;
    auto entry32 = [&](u32 i) { return m_buffer[i & 1023] | static_cast<u32>(m_buffer[(i + 256) & 1023]) << 16; };
    if (is_32bit_clut(cpsm)) {
        const u32 base = 16 * (csa & 15);
        if (four) {
            // A palette loaded as CSM1 but read as CSM2 has its upper eight colours taken 16 slots
            // on: index 7 reads base + 7, index 8 reads base + 16.
            const bool split = ((tex0 >> 55) & 1) && !((m_write_tex0 >> 55) & 1);
            for (u32 i = 0; i < 16; ++i) m_table32[i] = entry32(split ? base + (i & 7) + (i & 8) * 2 : base + i);
            ExpandPairs();
        } else if (eight) {
            for (u32 r = 0; r < 16; ++r) {
                // Rows past the last one repeat it: with CSA 14 the first row starts at 224 and
                // the other fifteen at 240.
                const u32 start = std::min(base + 16 * r, 240u);
                for (u32 i = 0; i < 16; ++i) m_table32[r * 16 + i] = entry32(start + i);
            }
        }
    } else if (is_16bit_clut(cpsm)) {
        const u32 base = 16 * csa;
        const u32 n = four ? 16 : eight ? 256 : 0;
        for (u32 i = 0; i < n; ++i) m_table32[i] = expand16(m_buffer[(base + i) & 1023], texa);
        if (four) ExpandPairs();
    }
}

// Gives both colours of a byte of 4-bit indices in one lookup, the low nibble in the low half:
// byte 0x21 yields colour 1 below colour 2.
void GSClut::ExpandPairs() {
    for (u32 b = 0; b < 256; ++b) m_pairs[b] = m_table32[b & 15] | static_cast<u64>(m_table32[b >> 4]) << 32;
}

// The range is worked out at most once per rebuild and cached, so Read32 has to run first for the
// current palette.
void GSClut::GetAlphaMinMax32(int& amin, int& amax) {
    if (m_alpha_stale) {
        m_alpha_stale = 0;
        const u32 cpsm = cpsm_of(m_read_tex0);
        if (GSLocalMemory::m_psm[cpsm].texelBits == 24 && !((m_read_texa >> 15) & 1)) {
            m_alpha_min = m_alpha_max = static_cast<int>(static_cast<u32>(m_read_texa));
        } else {
            const u32 n = GSLocalMemory::m_psm[psm_of(m_read_tex0)].paletteSize == 256 ? 256 : 16;
            int lo = 255, hi = 0;
            for (u32 i = 0; i < n; ++i) {
                const int a = static_cast<int>(m_table32[i] >> 24);
                lo = std::min(lo, a);
                hi = std::max(hi, a);
            }
            m_alpha_min = lo;
            m_alpha_max = hi;
        }
    }
    amin = m_alpha_min;
    amax = m_alpha_max;
}

// Tests written blocks against the palette address of the TEX0 given to SetNextTEX0. Bit 1 of the
// state marks a draw and bit 0 any other write; either one makes WriteTest ask for a reload. True
// is also returned when an earlier write had already marked the palette.
bool GSClut::InvalidateRange(u32 start, u32 end, bool is_draw) {
    if (m_write_state & 2) return true;
    const u32 cbp = field(m_next_tex0, 37, 14);
    // An end in an earlier page than the start has run past the last block, so it is moved up:
    // 0x3FF0 to 0x0010 becomes 0x3FF0 to 0x4010, which hits a palette at 0x3FF8.
    const u32 wrapped_end = end + (((end & 0xFFE0) < (start & 0xFFE0)) ? 0x4000 : 0);
    // The palette is taken as four blocks, the size of 256 colours of 32 bits.
    if (wrapped_end >= cbp && cbp + 3 >= start) {
        m_write_state |= is_draw ? 2 : 1;
        return true;
    }
    return m_write_state != 0;
}
