/*
 * Carries a whole draw by value: a GSRasterPrimitive holds its vertices together with a copy of
 * the context, the PRIM bits and the texture state, so drawing it does not depend on later
 * register writes. CLUT loads and image transfers are separate calls. write_image and read_image
 * take only bytes, so the rectangle they work on has to come from an earlier begin_transfer.
 */
#pragma once
// Records that the GS front end hands to a drawing back end, and the back end's interface.

#include <cstdint>

namespace qor_runtime {

struct GSTex0 {
    uint32_t tbp0 = 0;
    uint8_t tbw = 0, psm = 0, tw = 0, th = 0, tcc = 0, tfx = 0;
    uint32_t cbp = 0;
    uint8_t cpsm = 0, csm = 0, csa = 0, cld = 0;
};

struct GSTexClut {
    uint8_t cbw = 0, cou = 0;
    uint16_t cov = 0;
};

struct GSTexA {
    uint8_t ta0 = 0, aem = 0, ta1 = 0;
};

struct GSRasterContext {
    // FRAME
    uint32_t fbp = 0, fbw = 0;
    uint8_t frame_psm = 0;
    uint32_t fbmsk = 0;
    // SCISSOR
    uint16_t scax0 = 0, scax1 = 0, scay0 = 0, scay1 = 0;
    GSTex0 tex0;
    // XYOFFSET, 12.4 fixed point
    uint16_t ofx = 0, ofy = 0;
    // ZBUF; the format always names a Z format (48-63)
    uint32_t zbp = 0;
    // 0x30 is 48, PSMZ32, so a context that has seen no ZBUF write already names a Z format.
    uint8_t zbuf_psm = 0x30, zmsk = 0;
    uint64_t tex1 = 0, miptbp1 = 0, miptbp2 = 0, clamp = 0, alpha = 0, test = 0, fba = 0;
};

struct GSPrimBits {
    uint8_t type = 0, iip = 0, tme = 0, fge = 0, abe = 0, aa1 = 0, fst = 0, ctxt = 0, fix = 0;
    // Takes the fields from bit 0 upwards, three bits of type and then one bit each. 0x5C gives
    // type 4 with iip, tme and abe set.
    static GSPrimBits decode(uint64_t v) {
        GSPrimBits p;
        p.type = v & 7;
        p.iip = (v >> 3) & 1;
        p.tme = (v >> 4) & 1;
        p.fge = (v >> 5) & 1;
        p.abe = (v >> 6) & 1;
        p.aa1 = (v >> 7) & 1;
        p.fst = (v >> 8) & 1;
        p.ctxt = (v >> 9) & 1;
        p.fix = (v >> 10) & 1;
        return p;
    }
};

struct GSRasterVertex {
    float x = 0, y = 0; // pixels, before the offset
    double z = 0;
    uint8_t r = 0, g = 0, b = 0, a = 0;
    // q starts at 1, so dividing s and t by it changes nothing until a vertex sets it.
    float q = 1.0f, s = 0, t = 0;
    uint16_t u = 0, v = 0;
    uint8_t f = 0;
};

struct GSRasterPrimitive {
    GSRasterVertex v[3];
    uint8_t count = 0;
    GSRasterContext ctx;
    GSPrimBits prim;
    GSTexA texa;
    GSTexClut texclut;
    uint8_t pabe = 0;
    uint64_t scanmsk = 0, dimx = 0, dthe = 0, colclamp = 0;
    uint8_t fcr = 0, fcg = 0, fcb = 0;
    uint16_t tex_w = 1, tex_h = 1;
    uint8_t bilinear = 0;
};

struct GSRasterTransfer {
    uint32_t sbp = 0;
    uint8_t sbw = 0, spsm = 0;
    uint32_t dbp = 0;
    uint8_t dbw = 0, dpsm = 0;
    uint16_t ssax = 0, ssay = 0, dsax = 0, dsay = 0;
    uint8_t dir = 0;
    uint16_t rrw = 0, rrh = 0;
    uint32_t xdir = 3;
};

class GSRasterBackend {
public:
    // Virtual so that deleting a back end through this interface runs its own destructor.
    virtual ~GSRasterBackend() = default;
    virtual void bind_memory(void* memory, uint32_t size) = 0;
    virtual void reset() = 0;
    virtual void draw(const GSRasterPrimitive& prim) = 0;
    virtual void load_clut(const GSTex0& tex0, const GSTexClut& texclut) = 0;
    virtual void begin_transfer(const GSRasterTransfer& t) = 0;
    virtual void write_image(const uint8_t* data, uint32_t bytes) = 0;
    virtual void finish() = 0;
    virtual void invalidate_texture_cache() = 0;
    virtual void flush(int reason) = 0;
    virtual uint32_t clear_frame(const GSRasterContext& ctx, uint32_t colour) = 0;
    virtual uint32_t read_image(void* dst, uint32_t bytes) = 0;
};

} // namespace qor_runtime
