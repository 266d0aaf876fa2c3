// The GIF register handlers: each stores its register, derives what depends on it and records in the
// dirty mask whether it now differs from the environment of the buffered primitives. None draws.
#include "GS/GSState/GSStateHandlers.h"

#include "GS/GSState/GSState.h"
#include "GS/GSState/GSVertexKick.h"
#include "common/GsFacts.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Turns GIF register writes into changes of a GSState. Handlers come in two shapes, one taking a
// PACKED quadword and one taking a 64-bit register value, and some PACKED ones only rearrange bits
// before sharing the other's work. State handlers write m_env and compare it with m_prev_env to
// set or clear a bit in m_dirty_regs. Vertex attributes collect in m_v until an XYZ handler hands
// position, depth and fog to gs_vertex::push. gs_fill_handler_tables ties register numbers to
// handlers and prepares one set of vertex handlers per primitive type.
u64 lo64(const u8* qw) { u64 v; std::memcpy(&v, qw, 8); return v; }
u64 hi64(const u8* qw) { u64 v; std::memcpy(&v, qw + 8, 8); return v; }

// Clears as well as sets: changing TEST and then writing back the value the buffered primitives
// use leaves its bit clear again.
void set_dirty(GSState& s, u32 bit, bool differs) {
    if (differs) s.m_dirty_regs |= bit;
    else s.m_dirty_regs &= ~bit;
}
// A context register's bit follows only the context that the buffered primitives use.
bool prev_uses(const GSState& s, int ctx) { return static_cast<int>((s.m_prev_env.PRIM >> 9) & 1) == ctx; }
void set_ctx_dirty(GSState& s, int ctx, u32 bit, u64 now, u64 prev, u64 mask) {
    // A write to the other context leaves the bit as it was, neither set nor cleared. Bits outside
    // the mask do not count as a change.
    if (prev_uses(s, ctx)) set_dirty(s, bit, ((now ^ prev) & mask) != 0);
}

void h_null_packed(GSState&, const u8*) {}
void h_null_ad(GSState&, const u64*) {}

void h_prim(GSState& s, const u64* v) { s.ApplyPRIM(static_cast<u32>(*v) & 0x7FF); }
void h_prim_packed(GSState& s, const u8* qw) { s.ApplyPRIM(static_cast<u32>(lo64(qw)) & 0x7FF); }

// Each component is the low byte of its own 32-bit word. Q comes from m_q, which h_st_packed
// stores, so ST has to precede RGBAQ for its Q to be used.
void h_rgbaq_packed(GSState& s, const u8* qw) {
    s.m_v.R = qw[0];
    s.m_v.G = qw[4];
    s.m_v.B = qw[8];
    s.m_v.A = qw[12];
    s.m_v.Q = s.m_q;
}
void h_rgbaq(GSState& s, const u64* v) {
    s.m_v.R = static_cast<u8>(*v);
    s.m_v.G = static_cast<u8>(*v >> 8);
    s.m_v.B = static_cast<u8>(*v >> 16);
    s.m_v.A = static_cast<u8>(*v >> 24);
    u32 q = static_cast<u32>(*v >> 32);
    float f = std::bit_cast<float>(q);
    // Tests the bits, so only positive zero becomes 1.0. NaN becomes the largest finite float.
    if (q == 0) f = 1.0f;
    else if (std::isnan(f)) f = std::bit_cast<float>(0x7F7FFFFFu);
    s.m_v.Q = f;
}
void set_st(GSState& s, u64 v) {
    s.m_v.S = std::bit_cast<float>(static_cast<u32>(v));
    s.m_v.T = std::bit_cast<float>(static_cast<u32>(v >> 32));
}
void h_st_packed(GSState& s, const u8* qw) {
    set_st(s, lo64(qw));
    u32 q = static_cast<u32>(hi64(qw));
    // Zero becomes the smallest normal float here, not the 1.0 of h_rgbaq. Only m_q changes; the
    // vertex takes it at the next PACKED RGBAQ.
    if (q == 0) q = 0x00800000;
    else if (std::isnan(std::bit_cast<float>(q))) q = 0x7F7FFFFF;
    s.m_q = std::bit_cast<float>(q);
}
void h_st(GSState& s, const u64* v) { set_st(s, *v); }
void h_uv_packed(GSState& s, const u8* qw) {
    const u64 v = lo64(qw);
    s.m_v.U = static_cast<u16>(v & 0x3FFF);
    s.m_v.V = static_cast<u16>((v >> 32) & 0x3FFF);
    // Remembers which form wrote UV last, as h_uv sets it to false. With the option off neither
    // handler touches the flag.
    if (GSConfig.UserHacks_ForceEvenSpritePosition) s.m_uv_packed = true;
}
void h_uv(GSState& s, const u64* v) {
    s.m_v.U = static_cast<u16>(*v & 0x3FFF);
    s.m_v.V = static_cast<u16>((*v >> 16) & 0x3FFF);
    if (GSConfig.UserHacks_ForceEvenSpritePosition) s.m_uv_packed = false;
}
void h_fog_packed(GSState& s, const u8* qw) { s.m_v.FOG = static_cast<u32>(hi64(qw) >> 36) & 0xFF; }
void h_fog(GSState& s, const u64* v) { s.m_v.FOG = static_cast<u32>(*v >> 56); }

// With TEX1 bit 9 set, derives the addresses of mip levels 1 to 3 from the base texture and puts
// them in MIPTBP1 before applying TEX0. TEX1 is read as it stands, so it must be written first.
// Only the width exponent enters, which treats the texture as square.
template <int C> void h_tex0(GSState& s, const u64* v) {
    u64 tex0 = *v;
    GSDrawContext& c = s.m_env.CTXT[C];
    const u32 psm = gs_bits(tex0, 20, 6), tw = gs_bits(tex0, 26, 4);
    const u32 bpp = GSLocalMemory::m_psm[psm].bitsPerPixel;
    // Widths from 32 up to 1024 texels qualify, or up to 512 at 32 bits per pixel; outside that
    // range MIPTBP1 keeps its value.
    const u32 limit = bpp < 32 ? 10 : 9;
    if (gs_bits(c.TEX1, 9, 1) && psm < 0x30 && tw >= 5 && tw <= limit) {
        const u64 bw = std::max<u64>(1, (1ull << tw) / 128);
        // size counts half-bytes, so size / 512 is in 256-byte blocks. A 256-wide 32-bit texture
        // at block 0 has bw 2 and size 524288: level 1 starts at 1024, step is 256, level 2 starts
        // at 1280 and level 3 at 1344. The max calls keep tiny levels at least one block apart.
        const u64 size = (bpp / 4) * (1ull << (2 * tw));
        const u64 tbp0 = tex0 & 0x3FFF;
        const u64 tbp1 = tbp0 + size / 512, step = std::max<u64>(1, size / 2048);
        const u64 tbp2 = tbp1 + step, tbp3 = tbp2 + std::max<u64>(1, step / 4);
        const u64 tbw2 = std::max<u64>(1, bw / 2), tbw3 = std::max<u64>(1, tbw2 / 2);
        const u64 mip = (tbp1 & 0x3FFF) | (bw & 0x3F) << 14 | (tbp2 & 0x3FFF) << 20 | (tbw2 & 0x3F) << 34 |
                        (tbp3 & 0x3FFF) << 40 | (tbw3 & 0x3F) << 54;
        c.MIPTBP1 = (c.MIPTBP1 & 0xF000000000000000ull) | mip;
        set_ctx_dirty(s, C, 0x100, c.MIPTBP1, s.m_prev_env.CTXT[C].MIPTBP1, 0x0FFFFFFFFFFFFFFFull);
    }
    s.ApplyTEX0(C, tex0);
}
template <int C> void h_tex0_packed(GSState& s, const u8* qw) { u64 v = lo64(qw); h_tex0<C>(s, &v); }
template <int C> void h_tex2(GSState& s, const u64* v) {
    // Keeps address, width, size and texture function, which are bits 0 to 19 and 26 to 36. TEX2
    // supplies the pixel format and the CLUT fields from bit 37 up.
    constexpr u64 kKeep = 0x1FFC0FFFFFull;
    u64 tex0 = (s.m_env.CTXT[C].TEX0 & kKeep) | (*v & ~kKeep);
    s.ApplyTEX0(C, tex0);
}

// Plain stores of context registers with their dirty bit.
template <int C, u64 GSDrawContext::*Reg, u32 Bit, u64 Mask> void h_ctx_store(GSState& s, const u64* v) {
    // The value is stored whole, masked-out bits included; the mask limits only the comparison.
    s.m_env.CTXT[C].*Reg = *v;
    set_ctx_dirty(s, C, Bit, *v, s.m_prev_env.CTXT[C].*Reg, Mask);
}
template <int C> void h_clamp_packed(GSState& s, const u8* qw) {
    u64 v = lo64(qw);
    h_ctx_store<C, &GSDrawContext::CLAMP, 0x2, 0xFFFFFFFFFFFull>(s, &v);
}
// Plain stores of environment registers with their dirty bit.
template <u64 GSDrawEnv::*Reg, u32 Bit, u64 Mask> void h_env_store(GSState& s, const u64* v) {
    s.m_env.*Reg = *v;
    // A Bit of 0 leaves the register untracked, as for TEXCLUT.
    if (Bit) set_dirty(s, Bit, ((*v ^ s.m_prev_env.*Reg) & Mask) != 0);
}

template <int C> void h_xyoffset(GSState& s, const u64* v) {
    const u64 nv = *v & 0xFFFF0000FFFFull;
    GSDrawContext& c = s.m_env.CTXT[C];
    // Settled before the early return, because the dirty bit compares with m_prev_env while the
    // return compares with m_env.
    set_ctx_dirty(s, C, 0x40000, nv, s.m_prev_env.CTXT[C].XYOFFSET, 0xFFFF0000FFFFull);
    if (nv == c.XYOFFSET) return;
    c.XYOFFSET = nv;
    c.UpdateScissor();
    s.UpdateContext();
}
template <int C> void h_scissor(GSState& s, const u64* v) {
    GSDrawContext& c = s.m_env.CTXT[C];
    set_ctx_dirty(s, C, 0x2000, *v, s.m_prev_env.CTXT[C].SCISSOR, 0x7FF07FF07FF07FFull);
    if (*v == c.SCISSOR) return;
    c.SCISSOR = *v;
    c.UpdateScissor();
    s.UpdateContext();
}
void h_prmodecont(GSState& s, const u64* v) { s.m_env.PRMODECONT = *v & 1; }
void h_prmode(GSState& s, const u64* v) {
    if (s.m_env.PRMODECONT & 1) return;
    // The primitive type in bits 0 to 2 stays and the attributes are replaced: PRIM 0x14 with
    // PRMODE 0x43 gives 0x44.
    s.m_env.PRIM = (s.m_env.PRIM & 7) | (*v & 0x7F8);
    set_dirty(s, 0x800, ((s.m_env.PRIM ^ s.m_prev_env.PRIM) & 0x7FF) != 0);
    s.UpdateContext();
}
void h_scanmsk(GSState& s, const u64* v) {
    s.m_env.SCANMSK = *v;
    if (*v & 2) s.m_scanmask_used = 2;
    set_dirty(s, 0x1000, ((*v ^ s.m_prev_env.SCANMSK) & 3) != 0);
}
void h_texflush(GSState& s, const u64*) {
    // No set_dirty call in these handlers uses bit 0x8000. While it is set, the request is
    // dropped.
    if (!(s.m_dirty_regs & 0x8000)) s.m_texflush_pending = true;
}
template <int C> void h_alpha(GSState& s, const u64* v) {
    u64 a = *v;
    // Folds a field value of 3 into 2, so a low byte of 0xFF becomes 0xAA. The folded value is
    // stored and compared, so writing 2 or 3 counts as the same.
    for (int i = 0; i < 8; i += 2)
        if (((a >> i) & 3) == 3) a &= ~(1ull << i);
    s.m_env.CTXT[C].ALPHA = a;
    set_ctx_dirty(s, C, 0x1, a, s.m_prev_env.CTXT[C].ALPHA, 0xFF000000FFull);
}

// A colour frame implies a Z-format depth buffer and a depth frame a colour-format one.
u64 force_zpsm(u64 zbuf, u64 frame) {
    const bool colour = gs_bits(frame, 24, 6) < 0x30;
    // Bits 28 and 29 separate the two families: beside a colour frame, depth format 0x0A becomes
    // 0x3A, and beside a depth frame 0x3A becomes 0x0A.
    return colour ? (zbuf | (0x30ull << 24)) : (zbuf & ~(0x30ull << 24));
}

// The order matters: ZBUF is matched to the new frame, the change test needs the old FRAME, and
// the layouts and offsets are refreshed only when both registers have their final values.
template <int C> void h_frame(GSState& s, const u64* v) {
    GSDrawContext& c = s.m_env.CTXT[C];
    u64 nv = *v;
    const u64 fbw = std::min<u64>(gs_bits(nv, 16, 6), 32);
    nv = (nv & ~(0x3Full << 16)) | fbw << 16;
    c.ZBUF = force_zpsm(c.ZBUF, nv);
    // Compares address, width and format. The write mask in the upper half is left out, as it does
    // not move any pixel.
    const bool changed = ((nv ^ c.FRAME) & 0x3F3F01FFull) != 0;
    c.FRAME = nv;
    const u32 psm = gs_bits(nv, 24, 6);
    const u64 low = nv & 0xFFFFFFFFull;
    // These formats live in the top byte of a 32-bit pixel. They are stored as format 0 with a
    // write mask that opens only their own bits: the whole top byte, its low half or its high
    // half. The mask in the written value is dropped.
    if (psm == PSMT8H) c.FRAME = (low & ~(0x3Full << 24)) | 0x00FFFFFFull << 32;
    else if (psm == PSMT4HL) c.FRAME = (low & ~(0x3Full << 24)) | 0xF0FFFFFFull << 32;
    else if (psm == PSMT4HH) c.FRAME = (low & ~(0x3Full << 24)) | 0x0FFFFFFFull << 32;
    if (changed) {
        c.UpdateLayouts();
        c.fzb = &s.m_mem.GetFrameDepthOffsets(c.FRAME, c.ZBUF);
    }
    set_ctx_dirty(s, C, 0x80, c.FRAME, s.m_prev_env.CTXT[C].FRAME, 0xFFFFFFFF3F3F01FFull);
}
template <int C> void h_zbuf(GSState& s, const u64* v) {
    GSDrawContext& c = s.m_env.CTXT[C];
    const u64 nv = force_zpsm(*v, c.FRAME);
    const bool changed = ((nv ^ c.ZBUF) & 0x3F0001FFull) != 0;
    c.ZBUF = nv;
    if (changed) {
        c.UpdateLayouts();
        c.fzb = &s.m_mem.GetFrameDepthOffsets(c.FRAME, c.ZBUF);
    }
    // Leaves out format bits 28 and 29, which follow FRAME through force_zpsm, and includes bit
    // 32, the depth write mask.
    set_ctx_dirty(s, C, 0x80000, nv, s.m_prev_env.CTXT[C].ZBUF, 0x10F0001FFull);
}

template <u64 GSDrawEnv::*Reg> void h_transfer_reg(GSState& s, const u64* v) {
    // FlushWrite has to run while the old value still stands. Writing the same value again does
    // not flush.
    if (*v != s.m_env.*Reg) s.FlushWrite();
    s.m_env.*Reg = *v;
}
// Starts the transfer, so BITBLTBUF, TRXPOS and TRXREG must be written before it. An upload begins
// at the destination corner, bits 32 and 48 of TRXPOS, and a download at the source corner, bits 0
// and 16. A local copy runs at once; direction 3 starts nothing.
void h_trxdir(GSState& s, const u64* v) {
    s.FlushWrite();
    s.m_env.TRXDIR = *v;
    const u64 pos = s.m_env.TRXPOS;
    switch (*v & 3) {
    case 0:
        s.m_tr.Init(gs_bits(pos, 32, 11), gs_bits(pos, 48, 11), s.m_env.BITBLTBUF, pos, s.m_env.TRXREG, true);
        break;
    case 1:
        s.m_tr.Init(gs_bits(pos, 0, 11), gs_bits(pos, 16, 11), s.m_env.BITBLTBUF, pos, s.m_env.TRXREG, false);
        break;
    case 2:
        s.FlushTransferConflicts(false, true);
        s.Move();
        break;
    default: break;
    }
}
void h_hwreg(GSState& s, const u64* v) {
    if ((s.m_env.TRXDIR & 3) == 0) s.Write(reinterpret_cast<const u8*>(v), 8);
}
void h_ad_packed(GSState& s, const u8* qw) {
    const u64 v = lo64(qw);
    // Seven address bits keep the index below 128. Numbers without a handler of their own land in
    // h_null_ad.
    s.m_fpGIFRegHandlers[qw[8] & 0x7F](s, &v);
}

// Vertex handlers of one PRIM type and handler set. PACKED XYZ(F)2 with ADC set latches the vertex without
// drawing; XYZ(F)3 never draws.
template <bool Fog> void decode_packed(const u8* qw, u32& xy, u32& z, int& fog) {
    const u64 lo = lo64(qw), hi = hi64(qw);
    xy = static_cast<u32>(lo & 0xFFFF) | static_cast<u32>((lo >> 32) & 0xFFFF) << 16;
    if constexpr (Fog) {
        z = static_cast<u32>(hi >> 4) & 0xFFFFFF;
        fog = static_cast<int>((hi >> 36) & 0xFF);
    } else {
        z = static_cast<u32>(hi);
        // Real fog values are 0 to 255, so -1 can mark a vertex that brought none.
        fog = -1;
    }
}
template <u32 Type, bool AutoFlush, bool Fog, bool Kick> void h_xyz_packed(GSState& s, const u8* qw) {
    u32 xy, z;
    int fog;
    decode_packed<Fog>(qw, xy, z, fog);
    const bool adc = (hi64(qw) >> 47) & 1;
    gs_vertex::push<Type, AutoFlush>(s, xy, z, fog, !Kick || adc, false);
}
template <u32 Type, bool AutoFlush, bool Fog, bool Kick> void h_xyz(GSState& s, const u64* v) {
    const u32 xy = static_cast<u32>(*v);
    // With fog, depth is cut to 24 bits because the top byte holds the fog value.
    const u32 z = Fog ? static_cast<u32>(*v >> 32) & 0xFFFFFF : static_cast<u32>(*v >> 32);
    gs_vertex::push<Type, AutoFlush>(s, xy, z, Fog ? static_cast<int>(*v >> 56) : -1, !Kick, false);
}
// ST, RGBAQ and XYZ(F)2 per vertex; the register test runs once for the whole run.
template <u32 Type, bool AutoFlush, bool Fog> void h_run(GSState& s, const u8* qw, u32 count) {
    // Once is enough, since the quadwords of a run write only vertex fields and no environment
    // register. The true passed to push below says that the test is done.
    s.FlushPendingRegisters(false);
    u32 last_q = std::bit_cast<u32>(s.m_q);
    // Three quadwords make one vertex: a count of 6 gives two, and a remainder below three is not
    // read.
    for (u32 i = 0; i + 3 <= count; i += 3, qw += 48) {
        set_st(s, lo64(qw));
        last_q = static_cast<u32>(hi64(qw));
        s.m_v.Q = std::bit_cast<float>(last_q == 0 ? 0x00800000u : last_q);
        s.m_v.R = qw[16];
        s.m_v.G = qw[20];
        s.m_v.B = qw[24];
        s.m_v.A = qw[28];
        u32 xy, z;
        int fog;
        decode_packed<Fog>(qw + 32, xy, z, fog);
        const bool adc = (hi64(qw + 32) >> 47) & 1;
        gs_vertex::push<Type, AutoFlush>(s, xy, z, fog, adc, true);
    }
    // h_rgbaq_packed reads m_q, so the last Q is left there. A run without a vertex puts back the
    // value it began with.
    s.m_q = std::bit_cast<float>(last_q);
}
// The order within each list is fixed: fog before no fog, kick before no kick. The parser relies
// on it when it calls run handler 0 for XYZF2 and 1 for XYZ2.
template <u32 Type, bool AutoFlush> GSState::VertexBindings bindings_of() {
    // The no-kick forms are the same in both sets.
    return {{h_xyz_packed<Type, AutoFlush, true, true>, h_xyz_packed<Type, false, true, false>,
             h_xyz_packed<Type, AutoFlush, false, true>, h_xyz_packed<Type, false, false, false>},
            {h_xyz<Type, AutoFlush, true, true>, h_xyz<Type, false, true, false>, h_xyz<Type, AutoFlush, false, true>,
             h_xyz<Type, false, false, false>},
            {h_run<Type, AutoFlush, true>, h_run<Type, AutoFlush, false>}};
}
template <bool AutoFlush> void fill_vertex_tables(GSState& s) {
    // Points always carry the overlap test and type 7 only latches: both are the same in either set.
    s.m_vertex_sets[0] = bindings_of<0, false>();
    s.m_vertex_sets[1] = bindings_of<1, AutoFlush>();
    s.m_vertex_sets[2] = bindings_of<2, AutoFlush>();
    s.m_vertex_sets[3] = bindings_of<3, AutoFlush>();
    s.m_vertex_sets[4] = bindings_of<4, AutoFlush>();
    s.m_vertex_sets[5] = bindings_of<5, AutoFlush>();
    s.m_vertex_sets[6] = bindings_of<6, AutoFlush>();
    s.m_vertex_sets[7] = bindings_of<7, false>();
}

} // namespace

// Fills each table with null handlers first, then puts the real ones over them. No XYZ slot gets a
// vertex handler here; those wait in m_vertex_sets, so a set has to be installed afterwards before
// vertices have any effect.
void gs_fill_handler_tables(GSState& s) {
    // Read only here, so a changed autoflush option takes effect when the tables are filled again.
    const bool autoflush = GSIsHardwareRenderer() ? GSConfig.UserHacks_AutoFlushLevel != 0 : GSConfig.autoflush_sw;
    for (auto& h : s.m_fpGIFPackedRegHandlers) h = h_null_packed;
    for (auto& h : s.m_fpGIFRegHandlers) h = h_null_ad;
    auto* p = s.m_fpGIFPackedRegHandlers;
    p[gs_reg(GsRegister::PRIM)] = h_prim_packed;
    p[gs_reg(GsRegister::RGBAQ)] = h_rgbaq_packed;
    p[gs_reg(GsRegister::ST)] = h_st_packed;
    p[gs_reg(GsRegister::UV)] = h_uv_packed;
    p[gs_reg(GsRegister::TEX0_1)] = h_tex0_packed<0>;
    p[gs_reg(GsRegister::TEX0_2)] = h_tex0_packed<1>;
    p[gs_reg(GsRegister::CLAMP_1)] = h_clamp_packed<0>;
    p[gs_reg(GsRegister::CLAMP_2)] = h_clamp_packed<1>;
    p[gs_reg(GsRegister::FOG)] = h_fog_packed;
    p[kGifRegAd] = h_ad_packed;
    if (autoflush) fill_vertex_tables<true>(s);
    else fill_vertex_tables<false>(s);
    auto* a = s.m_fpGIFRegHandlers;
    a[gs_reg(GsRegister::PRIM)] = h_prim;
    a[gs_reg(GsRegister::RGBAQ)] = h_rgbaq;
    a[gs_reg(GsRegister::ST)] = h_st;
    a[gs_reg(GsRegister::UV)] = h_uv;
    a[gs_reg(GsRegister::TEX0_1)] = h_tex0<0>;
    a[gs_reg(GsRegister::TEX0_2)] = h_tex0<1>;
    // Bit and mask equal those in h_clamp_packed and must change together, or the two write forms
    // would judge the same register differently.
    a[gs_reg(GsRegister::CLAMP_1)] = h_ctx_store<0, &GSDrawContext::CLAMP, 0x2, 0xFFFFFFFFFFFull>;
    a[gs_reg(GsRegister::CLAMP_2)] = h_ctx_store<1, &GSDrawContext::CLAMP, 0x2, 0xFFFFFFFFFFFull>;
    a[gs_reg(GsRegister::FOG)] = h_fog;
    a[0x11] = h_rgbaq;
    a[gs_reg(GsRegister::TEX1_1)] = h_ctx_store<0, &GSDrawContext::TEX1, 0x10000, 0xFFF001803FDull>;
    a[gs_reg(GsRegister::TEX1_2)] = h_ctx_store<1, &GSDrawContext::TEX1, 0x10000, 0xFFF001803FDull>;
    a[gs_reg(GsRegister::TEX2_1)] = h_tex2<0>;
    a[gs_reg(GsRegister::TEX2_2)] = h_tex2<1>;
    a[gs_reg(GsRegister::XYOFFSET_1)] = h_xyoffset<0>;
    a[gs_reg(GsRegister::XYOFFSET_2)] = h_xyoffset<1>;
    a[gs_reg(GsRegister::PRMODECONT)] = h_prmodecont;
    a[gs_reg(GsRegister::PRMODE)] = h_prmode;
    a[gs_reg(GsRegister::TEXCLUT)] = h_env_store<&GSDrawEnv::TEXCLUT, 0, 0>;
    a[gs_reg(GsRegister::SCANMSK)] = h_scanmsk;
    // h_tex0 also writes MIPTBP1 and uses this same bit and mask.
    a[gs_reg(GsRegister::MIPTBP1_1)] = h_ctx_store<0, &GSDrawContext::MIPTBP1, 0x100, 0x0FFFFFFFFFFFFFFFull>;
    a[gs_reg(GsRegister::MIPTBP1_2)] = h_ctx_store<1, &GSDrawContext::MIPTBP1, 0x100, 0x0FFFFFFFFFFFFFFFull>;
    a[gs_reg(GsRegister::MIPTBP2_1)] = h_ctx_store<0, &GSDrawContext::MIPTBP2, 0x200, 0x0FFFFFFFFFFFFFFFull>;
    a[gs_reg(GsRegister::MIPTBP2_2)] = h_ctx_store<1, &GSDrawContext::MIPTBP2, 0x200, 0x0FFFFFFFFFFFFFFFull>;
    a[gs_reg(GsRegister::TEXA)] = h_env_store<&GSDrawEnv::TEXA, 0x20000, 0xFF000080FFull>;
    a[gs_reg(GsRegister::FOGCOL)] = h_env_store<&GSDrawEnv::FOGCOL, 0x40, 0xFFFFFF>;
    a[gs_reg(GsRegister::TEXFLUSH)] = h_texflush;
    a[gs_reg(GsRegister::SCISSOR_1)] = h_scissor<0>;
    a[gs_reg(GsRegister::SCISSOR_2)] = h_scissor<1>;
    a[gs_reg(GsRegister::ALPHA_1)] = h_alpha<0>;
    a[gs_reg(GsRegister::ALPHA_2)] = h_alpha<1>;
    // The mask takes three bits out of every four, one group per matrix entry.
    a[gs_reg(GsRegister::DIMX)] = h_env_store<&GSDrawEnv::DIMX, 0x8, 0x7777777777777777ull>;
    a[gs_reg(GsRegister::DTHE)] = h_env_store<&GSDrawEnv::DTHE, 0x10, 1>;
    a[gs_reg(GsRegister::COLCLAMP)] = h_env_store<&GSDrawEnv::COLCLAMP, 0x4, 1>;
    a[gs_reg(GsRegister::TEST_1)] = h_ctx_store<0, &GSDrawContext::TEST, 0x4000, 0x7FFFF>;
    a[gs_reg(GsRegister::TEST_2)] = h_ctx_store<1, &GSDrawContext::TEST, 0x4000, 0x7FFFF>;
    a[gs_reg(GsRegister::PABE)] = h_env_store<&GSDrawEnv::PABE, 0x400, 1>;
    a[gs_reg(GsRegister::FBA_1)] = h_ctx_store<0, &GSDrawContext::FBA, 0x20, 1>;
    a[gs_reg(GsRegister::FBA_2)] = h_ctx_store<1, &GSDrawContext::FBA, 0x20, 1>;
    a[gs_reg(GsRegister::FRAME_1)] = h_frame<0>;
    a[gs_reg(GsRegister::FRAME_2)] = h_frame<1>;
    a[gs_reg(GsRegister::ZBUF_1)] = h_zbuf<0>;
    a[gs_reg(GsRegister::ZBUF_2)] = h_zbuf<1>;
    // Transfer registers have no dirty bit; a changed value calls FlushWrite instead.
    a[gs_reg(GsRegister::BITBLTBUF)] = h_transfer_reg<&GSDrawEnv::BITBLTBUF>;
    a[gs_reg(GsRegister::TRXPOS)] = h_transfer_reg<&GSDrawEnv::TRXPOS>;
    a[gs_reg(GsRegister::TRXREG)] = h_transfer_reg<&GSDrawEnv::TRXREG>;
    a[gs_reg(GsRegister::TRXDIR)] = h_trxdir;
    a[gs_reg(GsRegister::HWREG)] = h_hwreg;
}
