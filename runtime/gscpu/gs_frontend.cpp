/*
 * Turns GIF packets and single register writes into GS register state, primitives and image
 * transfers for a raster back end. process_gif_packet splits a packet by its tags and sends the
 * data to write_packed, write_register or the back end's write_image. A vertex write goes through
 * store_vertex and vertex_kick, which hands over a primitive once enough vertices are queued. The
 * primitive carries a copy of the registers it needs, so attributes and context have to be written
 * before the vertex that completes it. tag_ and the vertex queue carry half-finished work from one
 * packet to the next, and a recursive mutex guards the state because the public calls nest.
 */
#include "runtime/gscpu/gs_frontend.h"

#include "common/GsFacts.h"
#include "runtime/gscpu/gs_cpu_backend.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace qor_runtime {
namespace {

// Copies through memcpy because packet data need not be 8-byte aligned. The bit positions used on
// the result assume a little-endian host.
inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
// Takes n bits starting at bit lo. The mask is built in 64 bits, but the result is cut to 32, so n
// must not exceed 32. For example field(0xA0000, 16, 4) gives 10.
inline uint32_t field(uint64_t v, int lo, int n) {
    return static_cast<uint32_t>((v >> lo) & ((1ull << n) - 1));
}
inline float as_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// Q of 0 (either sign) would divide by zero; the GS front end takes it as 1.
inline float q_or_one(uint32_t bits) {
    // Masking off the sign bit makes 0x80000000, which is -0.0, match as well as +0.0.
    return (bits & 0x7FFFFFFF) == 0 ? 1.0f : as_float(bits);
}

// Indexed by primitive type: point, line, line strip, triangle, triangle strip, triangle fan,
// sprite. Type 7 has no entry, so vertex_kick must return before it looks here.
constexpr int kVerticesNeeded[7] = {1, 2, 2, 3, 3, 3, 2};

// Works on the whole 64-bit value because th straddles the two 32-bit halves, at bits 30 to 33. tw
// and th stay as exponents here; vertex_kick turns them into sizes.
GSTex0 decode_tex0(uint64_t v) {
    GSTex0 t;
    t.tbp0 = field(v, 0, 14);
    t.tbw = static_cast<uint8_t>(field(v, 14, 6));
    t.psm = static_cast<uint8_t>(field(v, 20, 6));
    t.tw = static_cast<uint8_t>(field(v, 26, 4));
    t.th = static_cast<uint8_t>(field(v, 30, 4));
    t.tcc = static_cast<uint8_t>(field(v, 34, 1));
    t.tfx = static_cast<uint8_t>(field(v, 35, 2));
    t.cbp = field(v, 37, 14);
    t.cpsm = static_cast<uint8_t>(field(v, 51, 4));
    t.csm = static_cast<uint8_t>(field(v, 55, 1));
    t.csa = static_cast<uint8_t>(field(v, 56, 5));
    t.cld = static_cast<uint8_t>(field(v, 61, 3));
    return t;
}

} // namespace

// The back end must exist before reset runs, since reset skips a null back end and would leave the
// new one without its reset call.
GSFrontend::GSFrontend() : backend_(new GSCpuBackend()) {
    reset();
}

GSFrontend::~GSFrontend() = default;

// The back end gets its memory before reset calls into it. reset locks the mutex again, which only
// a recursive mutex allows. The pointers are borrowed, so the caller must keep both areas alive
// while they are bound.
void GSFrontend::bind_memory(void* local_memory, uint32_t size, uint64_t* priv_regs) {
    std::lock_guard lock(mutex_);
    local_memory_ = static_cast<uint8_t*>(local_memory);
    local_size_ = size;
    priv_ = priv_regs;
    if (!backend_) backend_.reset(new GSCpuBackend());
    backend_->bind_memory(local_memory, size);
    reset();
}

// Puts registers, vertex queue and pending tag back to their start values. The memory binding and
// the host link are left as they are.
void GSFrontend::reset() {
    std::lock_guard lock(mutex_);
    drop_pending_tag();
    for (GSRasterContext& c : ctx_) {
        c = GSRasterContext{};
        // Both contexts start as a 640 by 448 frame: fbw counts units of 64 pixels, so 10 gives
        // 640, and the scissor limits are inclusive, hence 639 and 447.
        c.fbw = 10;
        c.scax0 = 0;
        c.scax1 = 639;
        c.scay0 = 0;
        c.scay1 = 447;
    }
    prim_eff_ = prim_ = prmode_ = GSPrimBits{};
    r_ = g_ = b_ = a_ = 0x80;
    q_ = 1.0f;
    s_ = t_ = 0;
    u_ = v_ = 0;
    f_ = 0;
    fcr_ = fcg_ = fcb_ = 0;
    // With ac_ at 1 the attributes come from PRIM; at 0 they come from PRMODE.
    ac_ = 1;
    pabe_ = 0;
    scanmsk_ = dimx_ = dthe_ = colclamp_ = 0;
    texa_ = GSTexA{};
    texclut_ = GSTexClut{};
    bitblt_ = GSRasterTransfer{};
    // Direction 3 is the GS code for no active transfer.
    trxdir_ = 3;
    for (GSRasterVertex& v : queue_)
        v = GSRasterVertex{};
    vcount_ = 0;
    if (backend_) {
        backend_->finish();
        backend_->flush(4);
        backend_->reset();
    }
}

// prim_ keeps the value as written, while prim_eff_ is what drawing uses. When PRMODE supplies the
// attributes, PRIM still decides the type, so only that field is taken over.
void GSFrontend::apply_prim(uint64_t value) {
    prim_ = GSPrimBits::decode(value);
    if (ac_ == 1)
        prim_eff_ = prim_;
    else
        prim_eff_.type = prim_.type;
    // Vertices already queued are dropped, so a strip starts afresh even if the same type is
    // written again. It also means the type cannot change while a primitive is half assembled.
    vcount_ = 0;
}

// Pairs the position with the current colour, texture coordinates and Q, so those registers must
// be written before the position. Fog is passed in because XYZF writes bring their own value while
// XYZ writes use f_.
void GSFrontend::store_vertex(uint32_t x, uint32_t y, double z, uint8_t f) {
    // For types 0 to 6 vcount_ is at most 2 here. Type 7 keeps counting without ever completing,
    // and the modulo keeps the slot inside the queue.
    GSRasterVertex& v = queue_[vcount_ % 6];
    // Coordinates are unsigned fixed point with 4 fraction bits: 0x8008 becomes 2048.5. The
    // context's ofx and ofy are not subtracted here; they travel with the primitive.
    v.x = static_cast<float>(x & 0xFFFF) * 0.0625f;
    v.y = static_cast<float>(y & 0xFFFF) * 0.0625f;
    v.z = z;
    v.r = r_;
    v.g = g_;
    v.b = b_;
    v.a = a_;
    v.q = q_;
    v.s = s_;
    v.t = t_;
    v.u = u_;
    v.v = v_;
    v.f = f;
}

// Counts the vertex just stored and, once the primitive is complete, draws it if asked. With draw
// false the queue still moves on, which lets a strip skip one triangle and continue with the right
// vertices.
void GSFrontend::vertex_kick(bool draw) {
    ++vcount_;
    const uint32_t type = prim_eff_.type;
    if (type == 7) return;
    const int needed = kVerticesNeeded[type];
    if (vcount_ < needed) return;
    if (draw && backend_) {
        // The state is gathered into the primitive by value, so register writes that follow do not
        // change what was handed over.
        GSRasterPrimitive p;
        for (int i = 0; i < needed; ++i)
            p.v[i] = queue_[i];
        p.count = static_cast<uint8_t>(needed);
        p.ctx = ctx_[prim_eff_.ctxt & 1];
        p.prim = prim_eff_;
        p.texa = texa_;
        p.texclut = texclut_;
        p.pabe = pabe_;
        p.scanmsk = scanmsk_;
        p.dimx = dimx_;
        p.dthe = dthe_;
        p.colclamp = colclamp_;
        p.fcr = fcr_;
        p.fcg = fcg_;
        p.fcb = fcb_;
        // The exponents are 4 bits wide, so they are capped at 10: tw 8 gives 256 texels, and tw
        // 12 gives 1024 rather than 4096.
        p.tex_w = static_cast<uint16_t>(1u << std::min<uint32_t>(p.ctx.tex0.tw, 10));
        p.tex_h = static_cast<uint16_t>(1u << std::min<uint32_t>(p.ctx.tex0.th, 10));
        const uint64_t tex1 = p.ctx.tex1;
        // One flag serves both magnification and minification. It is set by the magnify bit 5, or
        // by a minify mode in bits 6 to 8 that is 1 or has its top bit set, which are the modes
        // that filter linearly within a level.
        p.bilinear = ((tex1 >> 5) & 1) || field(tex1, 6, 3) == 1 || ((tex1 >> 8) & 1);
        backend_->draw(p);
    }
    // Keeps the vertices the next primitive shares, whether or not this one was drawn. For a strip
    // fed A, B, C, D the queue gives ABC, is left with B and C, then gives BCD.
    switch (type) {
    case 5:
        // Slot 0 holds the hub of the fan and stays; the newest vertex becomes the first edge
        // point of the next triangle.
        queue_[1] = queue_[2];
        vcount_ = 2;
        break;
    case 4:
        queue_[0] = queue_[1];
        queue_[1] = queue_[2];
        vcount_ = 2;
        break;
    case 2:
        queue_[0] = queue_[1];
        vcount_ = 1;
        break;
    default:
        vcount_ = 0;
        break;
    }
}

// Passes the TEXCLUT values current at this moment, so a TEXCLUT write must come before the TEX0
// or TEX2 write that is meant to use it. cld is not examined here; it goes along inside tex0.
void GSFrontend::load_clut(int c) {
    if (backend_) backend_->load_clut(ctx_[c].tex0, texclut_);
}

// The direction is added to a copy, so bitblt_ keeps the rectangle and buffers as written and a
// further TRXDIR write can start another transfer with them.
void GSFrontend::start_transfer() {
    GSRasterTransfer t = bitblt_;
    t.xdir = trxdir_;
    if (backend_) backend_->begin_transfer(t);
}

// Decodes the 64-bit register layout used by A+D, REGLIST and direct writes. Most cases just latch
// a value; vertex, TEX0, TEX2, TRXDIR, HWREG, TEXFLUSH and FINISH writes also act at once.
void GSFrontend::write_register(uint8_t address, uint64_t v) {
    const int c = address & 1;
    switch (address) {
    case gs_reg(GsRegister::PRIM):
        apply_prim(v);
        break;
    case gs_reg(GsRegister::RGBAQ):
        r_ = static_cast<uint8_t>(v);
        g_ = static_cast<uint8_t>(v >> 8);
        b_ = static_cast<uint8_t>(v >> 16);
        a_ = static_cast<uint8_t>(v >> 24);
        q_ = q_or_one(static_cast<uint32_t>(v >> 32));
        break;
    case gs_reg(GsRegister::ST):
        s_ = as_float(static_cast<uint32_t>(v));
        t_ = as_float(static_cast<uint32_t>(v >> 32));
        break;
    case gs_reg(GsRegister::UV):
        u_ = static_cast<uint16_t>(field(v, 0, 14));
        v_ = static_cast<uint16_t>(field(v, 16, 14));
        break;
    case gs_reg(GsRegister::XYZF2):
    case gs_reg(GsRegister::XYZF3):
        // Here Z has 24 bits and the top byte is the vertex's own fog value, which leaves f_
        // unchanged.
        store_vertex(field(v, 0, 16), field(v, 16, 16), field(v, 32, 24), static_cast<uint8_t>(v >> 56));
        // The 3 form of the register queues the vertex without drawing; the 2 form may complete
        // and draw a primitive.
        vertex_kick(address == gs_reg(GsRegister::XYZF2));
        break;
    case gs_reg(GsRegister::XYZ2):
    case gs_reg(GsRegister::XYZ3):
        // Z takes the full upper 32 bits, and a double holds such an integer exactly.
        store_vertex(field(v, 0, 16), field(v, 16, 16), static_cast<double>(v >> 32), f_);
        vertex_kick(address == gs_reg(GsRegister::XYZ2));
        break;
    case gs_reg(GsRegister::TEX0_1):
    case gs_reg(GsRegister::TEX0_2): {
        // The registers of the two contexts have adjacent addresses, so the distance from the
        // first is the context index, 0 or 1. The other paired registers below use the same rule.
        const int cc = address - gs_reg(GsRegister::TEX0_1);
        ctx_[cc].tex0 = decode_tex0(v);
        load_clut(cc);
        break;
    }
    case gs_reg(GsRegister::CLAMP_1):
    case gs_reg(GsRegister::CLAMP_2):
        ctx_[address - gs_reg(GsRegister::CLAMP_1)].clamp = v;
        break;
    case gs_reg(GsRegister::FOG):
        f_ = static_cast<uint8_t>(v >> 56);
        break;
    case gs_reg(GsRegister::TEX1_1):
    case gs_reg(GsRegister::TEX1_2):
        ctx_[address - gs_reg(GsRegister::TEX1_1)].tex1 = v;
        break;
    case gs_reg(GsRegister::TEX2_1):
    case gs_reg(GsRegister::TEX2_2): {
        const int cc = address - gs_reg(GsRegister::TEX2_1);
        // TEX2 shares the bit layout of TEX0 but replaces only the pixel format and the CLUT
        // fields. Base address, width, size and texture function keep their TEX0 values.
        const GSTex0 n = decode_tex0(v);
        GSTex0& t = ctx_[cc].tex0;
        t.psm = n.psm;
        t.cbp = n.cbp;
        t.cpsm = n.cpsm;
        t.csm = n.csm;
        t.csa = n.csa;
        t.cld = n.cld;
        load_clut(cc);
        break;
    }
    case gs_reg(GsRegister::XYOFFSET_1):
    case gs_reg(GsRegister::XYOFFSET_2):
        ctx_[address - gs_reg(GsRegister::XYOFFSET_1)].ofx = static_cast<uint16_t>(v);
        ctx_[address - gs_reg(GsRegister::XYOFFSET_1)].ofy = static_cast<uint16_t>(v >> 32);
        break;
    case gs_reg(GsRegister::PRMODECONT): {
        ac_ = v & 1;
        const uint8_t type = prim_.type;
        prim_eff_ = ac_ ? prim_ : prmode_;
        // prmode_ was decoded with a type field of its own, which must not replace the type set by
        // PRIM.
        prim_eff_.type = type;
        break;
    }
    case gs_reg(GsRegister::PRMODE):
        // Remembered even while PRIM supplies the attributes, so that a later PRMODECONT write can
        // switch to it.
        prmode_ = GSPrimBits::decode(v);
        if (ac_ == 0) {
            prim_eff_ = prmode_;
            prim_eff_.type = prim_.type;
        }
        break;
    case gs_reg(GsRegister::TEXCLUT):
        texclut_.cbw = static_cast<uint8_t>(field(v, 0, 6));
        texclut_.cou = static_cast<uint8_t>(field(v, 6, 6));
        texclut_.cov = static_cast<uint16_t>(field(v, 12, 10));
        break;
    case gs_reg(GsRegister::SCANMSK):
        scanmsk_ = v;
        break;
    case gs_reg(GsRegister::MIPTBP1_1):
    case gs_reg(GsRegister::MIPTBP1_2):
        ctx_[address - gs_reg(GsRegister::MIPTBP1_1)].miptbp1 = v;
        break;
    case gs_reg(GsRegister::MIPTBP2_1):
    case gs_reg(GsRegister::MIPTBP2_2):
        ctx_[address - gs_reg(GsRegister::MIPTBP2_1)].miptbp2 = v;
        break;
    case gs_reg(GsRegister::TEXA):
        texa_.ta0 = static_cast<uint8_t>(v);
        texa_.aem = static_cast<uint8_t>((v >> 15) & 1);
        texa_.ta1 = static_cast<uint8_t>(v >> 32);
        break;
    case gs_reg(GsRegister::FOGCOL):
        fcr_ = static_cast<uint8_t>(v);
        fcg_ = static_cast<uint8_t>(v >> 8);
        fcb_ = static_cast<uint8_t>(v >> 16);
        break;
    case gs_reg(GsRegister::TEXFLUSH):
        if (backend_) backend_->invalidate_texture_cache();
        break;
    case gs_reg(GsRegister::SCISSOR_1):
    case gs_reg(GsRegister::SCISSOR_2): {
        GSRasterContext& x = ctx_[address - gs_reg(GsRegister::SCISSOR_1)];
        x.scax0 = static_cast<uint16_t>(field(v, 0, 11));
        x.scax1 = static_cast<uint16_t>(field(v, 16, 11));
        x.scay0 = static_cast<uint16_t>(field(v, 32, 11));
        x.scay1 = static_cast<uint16_t>(field(v, 48, 11));
        break;
    }
    case gs_reg(GsRegister::ALPHA_1):
    case gs_reg(GsRegister::ALPHA_2):
        ctx_[address - gs_reg(GsRegister::ALPHA_1)].alpha = v;
        break;
    case gs_reg(GsRegister::DIMX):
        dimx_ = v;
        break;
    case gs_reg(GsRegister::DTHE):
        dthe_ = v;
        break;
    case gs_reg(GsRegister::COLCLAMP):
        colclamp_ = v;
        break;
    case gs_reg(GsRegister::TEST_1):
    case gs_reg(GsRegister::TEST_2):
        ctx_[address - gs_reg(GsRegister::TEST_1)].test = v;
        break;
    case gs_reg(GsRegister::PABE):
        pabe_ = v & 1;
        break;
    case gs_reg(GsRegister::FBA_1):
    case gs_reg(GsRegister::FBA_2):
        ctx_[address - gs_reg(GsRegister::FBA_1)].fba = v;
        break;
    case gs_reg(GsRegister::FRAME_1):
    case gs_reg(GsRegister::FRAME_2): {
        GSRasterContext& x = ctx_[address - gs_reg(GsRegister::FRAME_1)];
        x.fbp = field(v, 0, 9);
        x.fbw = field(v, 16, 6);
        x.frame_psm = static_cast<uint8_t>(field(v, 24, 6));
        x.fbmsk = static_cast<uint32_t>(v >> 32);
        break;
    }
    case gs_reg(GsRegister::ZBUF_1):
    case gs_reg(GsRegister::ZBUF_2): {
        GSRasterContext& x = ctx_[address - gs_reg(GsRegister::ZBUF_1)];
        x.zbp = field(v, 0, 9);
        // The register holds only the low 4 bits of the format. Adding 0x30 gives the full depth
        // format code: 0 becomes 0x30 and 0xA becomes 0x3A.
        x.zbuf_psm = static_cast<uint8_t>(field(v, 24, 4) + 0x30);
        x.zmsk = static_cast<uint8_t>(field(v, 32, 1));
        break;
    }
    case gs_reg(GsRegister::BITBLTBUF):
        bitblt_.sbp = field(v, 0, 14);
        bitblt_.sbw = static_cast<uint8_t>(field(v, 16, 6));
        bitblt_.spsm = static_cast<uint8_t>(field(v, 24, 6));
        bitblt_.dbp = field(v, 32, 14);
        bitblt_.dbw = static_cast<uint8_t>(field(v, 48, 6));
        bitblt_.dpsm = static_cast<uint8_t>(field(v, 56, 6));
        break;
    case gs_reg(GsRegister::TRXPOS):
        bitblt_.ssax = static_cast<uint16_t>(field(v, 0, 11));
        bitblt_.ssay = static_cast<uint16_t>(field(v, 16, 11));
        bitblt_.dsax = static_cast<uint16_t>(field(v, 32, 11));
        bitblt_.dsay = static_cast<uint16_t>(field(v, 48, 11));
        bitblt_.dir = static_cast<uint8_t>(field(v, 59, 2));
        break;
    case gs_reg(GsRegister::TRXREG):
        bitblt_.rrw = static_cast<uint16_t>(field(v, 0, 12));
        bitblt_.rrh = static_cast<uint16_t>(field(v, 32, 12));
        break;
    case gs_reg(GsRegister::TRXDIR):
        trxdir_ = field(v, 0, 2);
        // The transfer starts right here, so BITBLTBUF, TRXPOS and TRXREG have to be written
        // before TRXDIR.
        start_transfer();
        break;
    case gs_reg(GsRegister::HWREG):
        // Image data can also come through a register, 8 bytes a write, and goes to the same back
        // end call as the data of IMAGE tags.
        if (backend_) {
            uint8_t bytes[8];
            std::memcpy(bytes, &v, 8);
            backend_->write_image(bytes, 8);
        }
        break;
    // These values are not kept in the front end; they go straight to the privileged register
    // area, if one is bound.
    case 0x59: // DISPFB1, DISPLAY1, DISPFB2, DISPLAY2
    case 0x5A:
    case 0x5B:
    case 0x5C:
    case 0x5F: // BGCOLOR
    case gs_reg(GsRegister::SIGNAL):
    case gs_reg(GsRegister::LABEL):
        if (priv_) gs_privileged_record_write(priv_, address, v);
        break;
    case gs_reg(GsRegister::FINISH):
        // The back end gets its finish and flush calls before the write is recorded in the
        // privileged registers.
        if (backend_) {
            backend_->finish();
            backend_->flush(0);
        }
        if (priv_) gs_privileged_record_write(priv_, address, v);
        break;
    default:
        (void)c;
        break;
    }
}

// Decodes one PACKED quadword. Here the components sit in separate 32-bit lanes, so the bit
// positions differ from write_register even for the same register.
void GSFrontend::write_packed(uint32_t reg, const uint8_t* qw) {
    const uint64_t lo = load64(qw), hi = load64(qw + 8);
    switch (reg) {
    case gs_reg(GsRegister::PRIM):
        apply_prim(lo & 0x7FF);
        break;
    // Q is left alone in this form; it comes from the upper half of a packed ST, which therefore
    // has to precede the vertex.
    case gs_reg(GsRegister::RGBAQ):
        r_ = static_cast<uint8_t>(lo);
        g_ = static_cast<uint8_t>(lo >> 32);
        b_ = static_cast<uint8_t>(hi);
        a_ = static_cast<uint8_t>(hi >> 32);
        break;
    case gs_reg(GsRegister::ST):
        s_ = as_float(static_cast<uint32_t>(lo));
        t_ = as_float(static_cast<uint32_t>(lo >> 32));
        q_ = q_or_one(static_cast<uint32_t>(hi));
        break;
    case gs_reg(GsRegister::UV):
        u_ = static_cast<uint16_t>(field(lo, 0, 14));
        v_ = static_cast<uint16_t>(field(lo, 32, 14));
        break;
    case gs_reg(GsRegister::XYZF2):
    case gs_reg(GsRegister::XYZF3):
        store_vertex(field(lo, 0, 16), field(lo, 32, 16), field(hi, 4, 24),
                     static_cast<uint8_t>(field(hi, 36, 8)));
        // Bit 47 of the upper half turns off drawing for this vertex, with the same effect as
        // writing the 3 form of the register.
        vertex_kick(reg == gs_reg(GsRegister::XYZF2) && !((hi >> 47) & 1));
        break;
    case gs_reg(GsRegister::XYZ2):
    case gs_reg(GsRegister::XYZ3):
        store_vertex(field(lo, 0, 16), field(lo, 32, 16),
                     static_cast<double>(static_cast<float>(static_cast<uint32_t>(hi))), f_);
        vertex_kick(reg == gs_reg(GsRegister::XYZ2) && !((hi >> 47) & 1));
        break;
    case gs_reg(GsRegister::FOG):
        f_ = static_cast<uint8_t>(field(hi, 36, 8));
        break;
    case kGifRegAd:
        // For A+D the upper half names the register and the lower half is its value in the plain
        // 64-bit layout.
        write_register(static_cast<uint8_t>(hi), lo);
        break;
    case kGifRegNop:
        break;
    default:
        // The remaining descriptors equal the register addresses, and their value is the lower
        // half unchanged.
        write_register(static_cast<uint8_t>(reg), lo);
        break;
    }
}

// Handles a packet that is exactly one image upload without the general loop. The tests come
// before the first register write, so on false nothing has changed and the caller can decode the
// packet from its start.
bool GSFrontend::try_fast_image_upload(const uint8_t* d, uint32_t bytes) {
    // The fixed part is 96 bytes: a tag, four A+D quadwords and the IMAGE tag. Values start at 16,
    // 32, 48 and 64, the second tag at 80 and the pixels at 96.
    if (bytes < 96) return false;
    // One PACKED A+D tag of four: BITBLTBUF, TRXPOS, TRXREG, TRXDIR, then one IMAGE tag with the pixels.
    const GifTag head = GifTag::at(d);
    if (head.nloop() != 4 || head.flg() != GifFlag::Packed || head.nreg_field() != 1 || head.reg(0) != kGifRegAd)
        return false;
    // Byte 8 of each quadword is the register address; the four must be consecutive, starting at
    // BITBLTBUF.
    for (int i = 0; i < 4; ++i)
        if (d[16 + i * 16 + 8] != gs_reg(GsRegister::BITBLTBUF) + i) return false;
    const uint64_t trxdir = load64(d + 64), trxreg = load64(d + 48);
    if ((trxdir & 3) != 0 || field(trxreg, 0, 12) == 0 || field(trxreg, 32, 12) == 0) return false;
    const GifTag image = GifTag::at(d + 80);
    const uint32_t nloop = image.nloop();
    if (image.flg() != GifFlag::Image || nloop == 0) return false;
    // The image must fill the packet exactly, as nothing after it would be decoded. With nloop 16
    // the packet has to be 96 + 256 = 352 bytes.
    if (static_cast<uint64_t>(bytes) != 96 + static_cast<uint64_t>(nloop) * 16) return false;
    write_register(gs_reg(GsRegister::BITBLTBUF), load64(d + 16));
    write_register(gs_reg(GsRegister::TRXPOS), load64(d + 32));
    write_register(gs_reg(GsRegister::TRXREG), trxreg);
    trxdir_ = static_cast<uint32_t>(trxdir & 3);
    start_transfer();
    if (backend_) backend_->write_image(d + 96, nloop * 16);
    return true;
}

void GSFrontend::process_gif_packet(const uint8_t* data, uint32_t bytes) {
    std::lock_guard lock(mutex_);
    if (!data || bytes < 16 || !backend_) return;
    // The shortcut is tried only between tags. With a tag still open, these bytes are the rest of
    // its data and must not be read as a new tag.
    if (tag_.done == tag_.count && try_fast_image_upload(data, bytes)) return;
    GifTagState& t = tag_;
    uint64_t p = 0;
    for (;;) {
        // Equal counts mean that no tag is open, which also holds after a reset, when both are 0.
        // A tag without data passes through here again and the next one is read.
        if (t.done == t.count) {
            if (p + 16 > bytes) return;
            const GifTag tag = GifTag::at(data + p);
            t.regs = tag.hi;
            const uint32_t nloop = tag.nloop();
            t.flg = static_cast<uint8_t>(tag.flg());
            t.nreg = static_cast<uint8_t>(tag.nreg());
            // Each new tag sets Q back to 1, so a Q from an earlier tag does not leak into
            // vertices that bring none.
            q_ = 1.0f;
            if (tag.pre()) apply_prim(tag.prim());
            p += 16;
            t.done = 0;
            // nreg is the divisor that picks the descriptor below, so it must not be 0 when there
            // are elements. In REGLIST form, nloop 3 with nreg 5 gives 15 elements and a count of
            // 16, which is 128 bytes.
            t.elements = static_cast<uint64_t>(nloop) * t.nreg;
            if (t.flg == 0)
                t.count = t.elements;
            else if (t.flg == 1)
                t.count = t.elements + (t.elements & 1); // an odd list is padded to a whole quadword
            else if (t.flg == 2)
                t.count = static_cast<uint64_t>(nloop) * 16;
            else
                t.count = 0;
            continue;
        }
        // The tag's data may go on in the next packet: stop where this one ends and keep the place.
        if (t.flg == 0) {
            for (; t.done < t.count; ++t.done, p += 16) {
                if (p + 16 > bytes) return;
                // Descriptors are 4 bits each and repeat every nreg elements: with nreg 3, element
                // 7 uses descriptor 1, at bits 4 to 7.
                write_packed(field(t.regs, static_cast<int>(t.done % t.nreg) * 4, 4), data + p);
            }
        } else if (t.flg == 1) {
            for (; t.done < t.count; ++t.done, p += 8) {
                if (p + 8 > bytes) return;
                // The padding value is stepped over, so the next tag is read from a quadword
                // boundary.
                if (t.done >= t.elements) continue;
                const uint32_t reg = field(t.regs, static_cast<int>(t.done % t.nreg) * 4, 4);
                // A+D and NOP have no register of their own in this form; their 8 bytes are
                // consumed without a write.
                if (reg != 0xE && reg != 0xF) write_register(static_cast<uint8_t>(reg), load64(data + p));
            }
        } else {
            // Takes what this packet still has, up to the end of the image. If 100 bytes remain of
            // the image but 64 of the packet, 64 are passed on and done keeps the place for the
            // next call.
            const uint64_t len = std::min<uint64_t>(t.count - t.done, bytes - p);
            if (len) backend_->write_image(data + p, static_cast<uint32_t>(len));
            t.done += len;
            p += len;
            if (t.done < t.count) return;
        }
    }
}

void GSFrontend::drop_pending_tag() {
    std::lock_guard lock(mutex_);
    // A fresh state has done and count both 0, so the next packet is read from a tag.
    tag_ = GifTagState{};
}

uint32_t GSFrontend::clear_frame(int context, uint32_t colour) {
    std::lock_guard lock(mutex_);
    if (!backend_) return 0;
    // Any nonzero context selects the second one.
    return backend_->clear_frame(ctx_[context ? 1 : 0], colour);
}

// Reads from the installed host if there is one, else from the back end. The host route does not
// take the mutex, and it calls flush before the arguments are checked, so packets are pushed on
// even when nothing can be read.
uint32_t GSFrontend::read_transfer_data(void* dst, uint32_t bytes) {
    if (host_link_) {
        if (packet_path_ && packet_path_->flush) packet_path_->flush(packet_path_->user);
        if (!dst || !bytes || !host_link_->read_fifo) return 0;
        return host_link_->read_fifo(host_link_->context, dst, bytes);
    }
    std::lock_guard lock(mutex_);
    if (!backend_) return 0;
    return backend_->read_image(dst, bytes);
}

// With a host installed the write leaves as a GIF packet and the registers kept in fe do not
// change. Otherwise it is decoded here under the mutex that write_register expects to be held.
void gs_write_register_ad(GSFrontend& fe, uint8_t address, uint64_t value) {
    const GSPacketPath* path = fe.packet_path();
    if (fe.host_link() && path && path->submit) {
        // The packet lives on the stack, so submit must be done with the bytes, or have copied
        // them, when it returns.
        uint8_t packet[32] = {};
        // One PACKED tag (NLOOP 1, EOP, NREG 1) of one A+D quadword.
        const uint64_t tag_lo = 0x1000000000008001ull, tag_hi = kGifRegAd;
        const uint64_t addr = address;
        std::memcpy(packet, &tag_lo, 8);
        std::memcpy(packet + 8, &tag_hi, 8);
        std::memcpy(packet + 16, &value, 8);
        std::memcpy(packet + 24, &addr, 8);
        // The 3 names GIF PATH3, and 32 bytes are the tag plus its one quadword.
        path->submit(path->user, 3, packet, 32);
        return;
    }
    std::lock_guard lock(fe.mutex());
    fe.write_register(address, value);
}

} // namespace qor_runtime
