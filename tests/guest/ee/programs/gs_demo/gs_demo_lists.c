/*
 * Builds four command lists in one memory area, then programs the display and sends the lists to
 * the GS in three DMA transfers. The lists are written through a host pointer, while DMA registers
 * and tags get the matching guest address, so both sides must use the same offsets. Register
 * writes and start notices go through the caller's callbacks. The set-up list must run first: the
 * later lists draw with the frame, scissor and depth state it leaves in the GS, and the chain
 * copies the sprite it drew.
 */
#include "gs_demo_lists.h"

/* GS registers used by the demo. */
enum {
    PRIM = 0x00, RGBAQ = 0x01, UV = 0x03, XYZ2 = 0x05, TEX0_1 = 0x06, CLAMP_1 = 0x08, TEX1_1 = 0x14,
    XYOFFSET_1 = 0x18, PRMODECONT = 0x1A, TEXA = 0x3B, TEXFLUSH = 0x3F, SCISSOR_1 = 0x40, ALPHA_1 = 0x42,
    TEST_1 = 0x47, FRAME_1 = 0x4C, ZBUF_1 = 0x4E, BITBLTBUF = 0x50, TRXPOS = 0x51, TRXREG = 0x52, TRXDIR = 0x53,
};
/* Buffer addresses count 256-byte blocks. The 320 x 224 frame at 32 bits a pixel fills blocks 0 to
   0x45F, so the texture and the CLUT lie behind it. */
enum { FBW = GS_DEMO_WIDTH / 64, TEX_TBP = 0x500, CLUT_CBP = 0x540, TEX_SIZE = 32 };

struct writer {
    uint64_t *p;
};

static void qw(struct writer *w, uint64_t lo, uint64_t hi) {
    w->p[0] = lo;
    w->p[1] = hi;
    w->p += 2;
}
/* NLOOP starts at bit 0, EOP is bit 15, FLG starts at bit 58 and NREG at bit 60. FLG 0 is PACKED
   and 2 is IMAGE. */
static uint64_t giftag(uint32_t nloop, int eop, uint32_t flg, uint32_t nreg) {
    return nloop | ((uint64_t)(eop != 0) << 15) | ((uint64_t)flg << 58) | ((uint64_t)nreg << 60);
}
/* Exactly n calls of ad must follow, since the GIF takes the next n quadwords as register writes
   whatever they hold. */
static void ad_tag(struct writer *w, uint32_t n, int eop) { qw(w, giftag(n, eop, 0, 1), 0xE); }
static void ad(struct writer *w, uint32_t reg, uint64_t v) { qw(w, v, reg); }
/* Coordinates are fixed point with 4 fraction bits, y from bit 16: xyz(16, 16) is 0x01000100. Z
   stays 0. */
static uint64_t xyz(uint32_t x, uint32_t y) { return (x << 4) | ((uint64_t)(y << 4) << 16); }
static uint64_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | ((uint64_t)a << 24) | (0x3F800000ull << 32);
}
static uint32_t qwc_of(const struct writer *w, const uint64_t *start) { return (uint32_t)((w->p - start) / 2); }

/* Image upload of `bytes` (a multiple of 16) at (0,0) of a buffer. */
static void upload(struct writer *w, uint32_t dbp, uint32_t dbw, uint32_t psm, uint32_t width, uint32_t height,
                   const uint8_t *data, uint32_t bytes) {
    uint32_t i;
    ad_tag(w, 4, 0);
    ad(w, BITBLTBUF, ((uint64_t)dbp << 32) | ((uint64_t)dbw << 48) | ((uint64_t)psm << 56));
    ad(w, TRXPOS, 0);
    ad(w, TRXREG, width | ((uint64_t)height << 32));
    /* Writing TRXDIR starts the host-to-local transfer, so it comes after the three registers that
       describe it and right before the image data. */
    ad(w, TRXDIR, 0);
    /* In IMAGE mode NLOOP counts quadwords of data: 1024 bytes give 64. */
    qw(w, giftag(bytes / 16, 0, 2, 0), 0);
    for (i = 0; i < bytes / 8; ++i) {
        uint64_t v = 0;
        uint32_t b;
        for (b = 0; b < 8; ++b) v |= (uint64_t)data[i * 8 + b] << (8 * b);
        *w->p++ = v;
    }
}

/* Normal DMA: frame set-up, background, texture and CLUT upload, textured sprite. */
static uint32_t build_setup(uint64_t *start) {
    static uint8_t texels[TEX_SIZE * TEX_SIZE];
    static uint8_t clut[256 * 4];
    struct writer w = {start};
    uint32_t x, y, i;
    for (y = 0; y < TEX_SIZE; ++y)
        for (x = 0; x < TEX_SIZE; ++x) texels[y * TEX_SIZE + x] = (uint8_t)((((x >> 2) ^ (y >> 2)) & 1) ? 16 + x * 7 : y * 3);
    /* The casts wrap on purpose of the byte range: entry 52 gets blue 260 - 256 = 4. */
    for (i = 0; i < 256; ++i) {
        clut[i * 4 + 0] = (uint8_t)(i < 16 ? 255 : i);
        clut[i * 4 + 1] = (uint8_t)(255 - i);
        clut[i * 4 + 2] = (uint8_t)(i * 5);
        clut[i * 4 + 3] = 0x80;
    }
    ad_tag(&w, 9, 0);
    ad(&w, FRAME_1, 0 | ((uint64_t)FBW << 16));
    ad(&w, SCISSOR_1, (uint64_t)(GS_DEMO_WIDTH - 1) << 16 | (uint64_t)(GS_DEMO_HEIGHT - 1) << 48);
    ad(&w, XYOFFSET_1, 0);
    /* The depth test is on but always passes, and ZBUF_1 below masks depth writes, so later
       primitives simply cover earlier ones. */
    ad(&w, TEST_1, (1ull << 16) | (1ull << 17));
    ad(&w, ZBUF_1, 100 | (1ull << 32));
    ad(&w, PRMODECONT, 1);
    ad(&w, TEXA, 0x80 | (0x80ull << 32));
    ad(&w, CLAMP_1, 0);
    ad(&w, TEX1_1, 0);
    /* Background. */
    ad_tag(&w, 4, 0);
    ad(&w, PRIM, 6);
    ad(&w, RGBAQ, rgba(0x18, 0x20, 0x40, 0x80));
    ad(&w, XYZ2, xyz(0, 0));
    ad(&w, XYZ2, xyz(GS_DEMO_WIDTH, GS_DEMO_HEIGHT));
    upload(&w, TEX_TBP, 1, 19, TEX_SIZE, TEX_SIZE, texels, sizeof texels);
    upload(&w, CLUT_CBP, 1, 0, 16, 16, clut, sizeof clut);
    /* The CLUT is loaded with TEX0 (CLD 1); then a textured sprite scaled two times. */
    ad_tag(&w, 8, 1);
    /* Drops texels cached before the uploads, so that the sprite samples the new data. */
    ad(&w, TEXFLUSH, 0);
    ad(&w, TEX0_1, TEX_TBP | (1ull << 14) | (19ull << 20) | (5ull << 26) | (5ull << 30) | (1ull << 34) |
                       ((uint64_t)CLUT_CBP << 37) | (1ull << 61));
    ad(&w, PRIM, 6 | (1 << 4) | (1 << 8));
    /* Texture modulation treats 0x80 as 1.0, so the texels keep their colours. */
    ad(&w, RGBAQ, rgba(0x80, 0x80, 0x80, 0x80));
    ad(&w, UV, 0);
    ad(&w, XYZ2, xyz(16, 16));
    ad(&w, UV, (TEX_SIZE * 16) | ((uint64_t)(TEX_SIZE * 16) << 16));
    ad(&w, XYZ2, xyz(16 + 2 * TEX_SIZE, 16 + 2 * TEX_SIZE));
    return qwc_of(&w, start);
}

/* Chain DMA: cnt (Gouraud triangles), ref (blended rectangle), end (local-to-local move). */
static void build_chain(uint64_t *chain, uint64_t *rect, uint32_t rect_guest) {
    struct writer w = {chain};
    uint64_t *tag = w.p;
    uint64_t *body;
    struct writer r = {rect};
    uint32_t rect_qwc;
    /* Leaves room for the DMA tag, which is filled in once the length of its body is known. */
    w.p += 2;
    body = w.p;
    ad_tag(&w, 7, 0);
    ad(&w, PRIM, 4 | (1 << 3)); /* Gouraud triangle strip: two triangles */
    ad(&w, RGBAQ, rgba(255, 0, 0, 0x80));
    ad(&w, XYZ2, xyz(120, 16));
    ad(&w, RGBAQ, rgba(0, 255, 0, 0x80));
    ad(&w, XYZ2, xyz(120, 96));
    ad(&w, RGBAQ, rgba(0, 0, 255, 0x80));
    ad(&w, XYZ2, xyz(200, 16));
    ad_tag(&w, 2, 0);
    /* PRIM is not written again, so this fourth vertex continues the strip and forms the second
       triangle. */
    ad(&w, RGBAQ, rgba(255, 255, 255, 0x80));
    ad(&w, XYZ2, xyz(220, 110));
    tag[0] = qwc_of(&w, body) | (1ull << 28); /* cnt */
    tag[1] = 0;

    ad_tag(&r, 5, 0);
    /* With As 0x40 the mix is one half: red 255 over the background's 24 gives (231 * 64 >> 7) +
       24 = 139. */
    ad(&r, ALPHA_1, 0 | (1 << 2) | (0 << 4) | (1 << 6)); /* (Cs - Cd) * As >> 7 + Cd */
    ad(&r, PRIM, 6 | (1 << 6));
    ad(&r, RGBAQ, rgba(255, 220, 0, 0x40));
    ad(&r, XYZ2, xyz(100, 70));
    ad(&r, XYZ2, xyz(300, 150));
    rect_qwc = qwc_of(&r, rect);
    /* A ref tag sends data from the address it holds, and the next tag follows directly behind it,
       so the rectangle needs a guest address here. */
    qw(&w, rect_qwc | (3ull << 28) | ((uint64_t)rect_guest << 32), 0); /* ref */

    tag = w.p;
    w.p += 2;
    body = w.p;
    ad_tag(&w, 4, 1);
    ad(&w, BITBLTBUF, 0 | ((uint64_t)FBW << 16) | ((uint64_t)FBW << 48));
    /* Copies the 64 x 64 area at (16, 16), exactly the textured sprite, to (230, 150). */
    ad(&w, TRXPOS, 16 | (16ull << 16) | (230ull << 32) | (150ull << 48));
    ad(&w, TRXREG, 64 | (64ull << 32));
    ad(&w, TRXDIR, 2);
    tag[0] = qwc_of(&w, body) | (7ull << 28); /* end */
    tag[1] = 0;
}

/* VIF1: NOP, NOP, NOP, DIRECT with a flat triangle fan and a line strip. */
static uint32_t build_vif(uint64_t *start) {
    struct writer w = {start};
    uint32_t *codes = (uint32_t *)w.p;
    uint64_t *packet;
    uint32_t i;
    w.p += 2;
    packet = w.p;
    ad_tag(&w, 11, 1);
    ad(&w, PRIM, 5);
    ad(&w, RGBAQ, rgba(0x40, 0xC0, 0x60, 0x80));
    ad(&w, XYZ2, xyz(60, 180));
    /* The outer vertices are (20, 140), (100, 160), (40, 180) and (100, 180). */
    for (i = 0; i < 4; ++i) ad(&w, XYZ2, xyz(i & 1 ? 100 : 20 + 10 * i, i & 1 ? 150 + 10 * i : 140 + 20 * i));
    ad(&w, PRIM, 2);
    ad(&w, RGBAQ, rgba(255, 255, 255, 0x80));
    ad(&w, XYZ2, xyz(130, 200));
    ad(&w, XYZ2, xyz(310, 170));
    codes[0] = codes[1] = codes[2] = 0;
    /* DIRECT counts the quadwords that follow, here 12. It sits in the last word of its quadword
       so that the data starts on a 16-byte boundary. */
    codes[3] = 0x50000000u | qwc_of(&w, packet);
    return qwc_of(&w, start);
}

static void start_normal(const struct gs_demo_io *io, uint32_t chcr, uint32_t madr, uint32_t qwc, uint32_t channel) {
    io->write32(io->user, chcr + 0x10, madr);
    io->write32(io->user, chcr + 0x20, qwc);
    /* CHCR comes last because its start bit sets the transfer going with the address and count
       written above. */
    io->write32(io->user, chcr, 0x101);
    io->dma_started(io->user, channel);
}

void gs_demo_run(uint8_t *base, uint32_t guest, const struct gs_demo_io *io) {
    uint64_t *setup = (uint64_t *)base;
    uint64_t *chain = (uint64_t *)(base + 0x6000);
    uint64_t *rect = (uint64_t *)(base + 0x7000);
    uint64_t *vif = (uint64_t *)(base + 0x8000);
    const uint32_t setup_qwc = build_setup(setup);
    uint32_t vif_qwc;
    build_chain(chain, rect, guest + 0x7000);
    vif_qwc = build_vif(vif);

    /* Display: NTSC without interlace, circuit 1 showing the 320 x 224 frame at page 0. A pixel lasts four
     * video clocks (MAGH 3), and the picture starts where the mode's visible area does (DX 642, DY 25). */
    io->write64(io->user, 0x12000010, 0x740814504ull);
    io->write64(io->user, 0x12000020, 0);
    io->write64(io->user, 0x12000000, 0x1 | (1 << 5) | (0xFF << 8));
    io->write64(io->user, 0x12000070, 0 | (FBW << 9));
    /* Width and height are stored less one, the width in video clocks: 4 * 320 - 1 = 1279. */
    io->write64(io->user, 0x12000080, 642 | (25 << 12) | (3u << 23) | ((uint64_t)(4 * GS_DEMO_WIDTH - 1) << 32) |
                                          ((uint64_t)(GS_DEMO_HEIGHT - 1) << 44));

    io->write32(io->user, 0x1000E000, 1); /* D_CTRL: DMA enabled */
    start_normal(io, 0x1000A000, guest, setup_qwc, 2);
    /* The chain needs only its first tag's address; each tag supplies the count and address of its
       data. */
    io->write32(io->user, 0x1000A030, guest + 0x6000);
    io->write32(io->user, 0x1000A000, 0x105); /* source chain */
    io->dma_started(io->user, 2);
    start_normal(io, 0x10009000, guest + 0x8000, vif_qwc, 1);
}
