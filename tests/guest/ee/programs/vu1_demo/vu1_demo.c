/* Guest VU1 demo: a microprogram and its vertices go to VU1 by VIF1 (MPG, UNPACK, MSCAL); the program moves
 * each vertex by an offset, converts it to GS coordinates and kicks the triangles by XGKICK. Then new
 * offsets arrive by UNPACK alone and the EE starts the same program again by CTC2 to CMSAR1. */
#include <kernel.h>
#include <sdk.h>

#include <stdint.h>

enum { WIDTH = 320, HEIGHT = 224, FBW = WIDTH / 64, VERTICES = 6 };
enum {
    PRIM = 0x00, RGBAQ = 0x01, XYZ2 = 0x05, XYOFFSET_1 = 0x18, SCISSOR_1 = 0x40, TEST_1 = 0x47, FRAME_1 = 0x4C,
    ZBUF_1 = 0x4E
};

/* VU1 data memory, in quadwords: the offset, the vertex count, the vertices (colour, position), the packet. */
enum { OFFSET_QW = 0, COUNT_QW = 1, INPUT_QW = 2, PACKET_QW = 64 };

/* Micro instructions, as the VU decodes them. */
#define DEST_X 8u
#define DEST_XYZW 15u
#define IMM15(imm) ((((imm) & 0x7800u) << 10) | ((imm) & 0x7FFu))
#define LOWER_IADDIU(it, is, imm) ((0x08u << 25) | IMM15(imm) | ((it) << 16) | ((is) << 11))
#define LOWER_ISUBIU(it, is, imm) ((0x09u << 25) | IMM15(imm) | ((it) << 16) | ((is) << 11))
#define LOWER_ILW_X(it, is, imm) ((0x04u << 25) | (DEST_X << 21) | ((it) << 16) | ((is) << 11) | ((imm) & 0x7FFu))
#define LOWER_LQ(ft, is, imm) ((DEST_XYZW << 21) | ((ft) << 16) | ((is) << 11) | ((imm) & 0x7FFu))
#define LOWER_LQI(ft, is) (0x8000037Cu | (DEST_XYZW << 21) | ((ft) << 16) | ((is) << 11))
#define LOWER_SQI(fs, it) (0x8000037Du | (DEST_XYZW << 21) | ((it) << 16) | ((fs) << 11))
#define LOWER_IBNE(it, is, pairs) ((0x29u << 25) | ((it) << 16) | ((is) << 11) | ((uint32_t)(pairs) & 0x7FFu))
#define LOWER_XGKICK(is) (0x800006FCu | ((is) << 11))
#define LOWER_NOP 0x8000033Cu
#define UPPER_ADD(fd, fs, ft) ((DEST_XYZW << 21) | ((ft) << 16) | ((fs) << 11) | ((fd) << 6) | 0x28u)
#define UPPER_FTOI4(ft, fs) ((DEST_XYZW << 21) | ((ft) << 16) | ((fs) << 11) | 0x17Du)
#define UPPER_NOP 0x000002FFu
#define UPPER_E (1u << 30)

/* The program: pairs of {lower, upper}. */
static const uint32_t kProgram[][2] = {
    {LOWER_IADDIU(1, 0, INPUT_QW), UPPER_NOP},           /* VI1: input */
    {LOWER_IADDIU(2, 0, PACKET_QW + 1), UPPER_NOP},      /* VI2: output, after the tag */
    {LOWER_ILW_X(3, 0, COUNT_QW), UPPER_NOP},            /* VI3: vertices */
    {LOWER_LQ(2, 0, OFFSET_QW), UPPER_NOP},              /* VF2: offset */
    {LOWER_LQI(3, 1), UPPER_NOP},                        /* 4, loop: VF3 colour */
    {LOWER_LQI(4, 1), UPPER_NOP},                        /* VF4 position */
    {LOWER_SQI(3, 2), UPPER_ADD(5, 4, 2)},               /* colour out; VF5 = VF4 + VF2 */
    {LOWER_ISUBIU(3, 3, 1), UPPER_FTOI4(6, 5)},          /* VF6 = 12.4 fixed point */
    {LOWER_SQI(6, 2), UPPER_NOP},                        /* position out */
    {LOWER_IBNE(3, 0, 4 - 10), UPPER_NOP},               /* back to 4 while VI3 != 0 */
    {LOWER_NOP, UPPER_NOP},                              /* delay slot */
    {LOWER_IADDIU(4, 0, PACKET_QW), UPPER_NOP},
    {LOWER_XGKICK(4), UPPER_NOP | UPPER_E},              /* kick the packet; end */
    {LOWER_NOP, UPPER_NOP},                              /* the E bit's delay slot */
};
enum { PROGRAM_PAIRS = sizeof kProgram / sizeof kProgram[0] };

static uint32_t vif[1024] __attribute__((aligned(16)));
static uint64_t gif[64] __attribute__((aligned(16)));

static uint32_t fbits(float f) {
    union {
        float f;
        uint32_t u;
    } v = {f};
    return v.u;
}
static uint64_t giftag(uint32_t nloop, int eop, int pre, uint32_t prim, uint32_t flg, uint32_t nreg) {
    return nloop | ((uint64_t)(eop != 0) << 15) | ((uint64_t)(pre != 0) << 46) | ((uint64_t)prim << 47) |
           ((uint64_t)flg << 58) | ((uint64_t)nreg << 60);
}

static void wait_channel(uint32_t chcr) {
    while (*(volatile uint32_t *)chcr & 0x100) {
    }
}
static void send(uint32_t chcr, const void *data, uint32_t qwc) {
    *(volatile uint32_t *)(chcr + 0x10) = (uint32_t)data;
    *(volatile uint32_t *)(chcr + 0x20) = qwc;
    *(volatile uint32_t *)chcr = 0x101;
    wait_channel(chcr);
}

/* The offset and the count; the first time also the program, the vertices, the packet's tag and MSCAL. */
static uint32_t build_vif(int first, float dx, float dy) {
    uint32_t n = 0, i;
    vif[n++] = 0x01000101u; /* STCYCL 1, 1 */
    if (first) {
        vif[n++] = 0x4A000000u | (PROGRAM_PAIRS << 16); /* MPG at 0 */
        for (i = 0; i < PROGRAM_PAIRS; ++i) {
            vif[n++] = kProgram[i][0];
            vif[n++] = kProgram[i][1];
        }
    }
    /* UNPACK V4-32 of the offset and the count. */
    vif[n++] = 0x6C000000u | (2u << 16) | OFFSET_QW;
    vif[n++] = fbits(dx);
    vif[n++] = fbits(dy);
    vif[n++] = 0;
    vif[n++] = 0;
    vif[n++] = VERTICES;
    vif[n++] = 0;
    vif[n++] = 0;
    vif[n++] = 0;
    if (first) {
        /* Two triangles, each vertex a colour and a position. */
        static const float pos[VERTICES][2] = {{20, 20}, {120, 30}, {40, 100}, {130, 110}, {60, 170}, {150, 150}};
        static const uint32_t rgb[VERTICES][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                                  {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
        vif[n++] = 0x6C000000u | ((2u * VERTICES) << 16) | INPUT_QW;
        for (i = 0; i < VERTICES; ++i) {
            vif[n++] = rgb[i][0];
            vif[n++] = rgb[i][1];
            vif[n++] = rgb[i][2];
            vif[n++] = 0x80;
            vif[n++] = fbits(pos[i][0]);
            vif[n++] = fbits(pos[i][1]);
            vif[n++] = 0;
            vif[n++] = 0;
        }
        /* The packet's tag: PACKED RGBAQ, XYZ2 for each vertex, Gouraud triangles. */
        const uint64_t tag = giftag(VERTICES, 1, 1, 3 | (1 << 3), 0, 2);
        vif[n++] = 0x6C000000u | (1u << 16) | PACKET_QW;
        vif[n++] = (uint32_t)tag;
        vif[n++] = (uint32_t)(tag >> 32);
        vif[n++] = RGBAQ | (XYZ2 << 4);
        vif[n++] = 0;
        vif[n++] = 0x14000000u; /* MSCAL 0 */
    }
    while (n & 3) vif[n++] = 0; /* NOPs to the quadword */
    return n / 4;
}

static void setup_frame(void) {
    uint32_t n = 0;
    gif[n++] = giftag(7, 0, 0, 0, 0, 1);
    gif[n++] = 0xE;
    gif[n++] = 0 | ((uint64_t)FBW << 16);
    gif[n++] = FRAME_1;
    gif[n++] = (uint64_t)(WIDTH - 1) << 16 | (uint64_t)(HEIGHT - 1) << 48;
    gif[n++] = SCISSOR_1;
    gif[n++] = 0;
    gif[n++] = XYOFFSET_1;
    gif[n++] = (1ull << 16) | (1ull << 17); /* depth test: always */
    gif[n++] = TEST_1;
    gif[n++] = 100 | (1ull << 32); /* depth buffer elsewhere, never written */
    gif[n++] = ZBUF_1;
    gif[n++] = 6; /* a sprite over the whole frame */
    gif[n++] = PRIM;
    gif[n++] = 0x10 | (0x10 << 8) | (0x30 << 16) | (0x80ull << 24) | (0x3F800000ull << 32);
    gif[n++] = RGBAQ;
    /* The sprite's two corners follow as a second tag. */
    gif[n++] = giftag(2, 1, 0, 0, 0, 1);
    gif[n++] = 0xE;
    gif[n++] = 0;
    gif[n++] = XYZ2;
    gif[n++] = (WIDTH << 4) | ((uint64_t)(HEIGHT << 4) << 16);
    gif[n++] = XYZ2;
    FlushCache(0);
    send(0x1000A000, gif, n / 2);
}

int main(void) {
    *(volatile uint64_t *)0x12000000 = 0x1 | (1 << 5) | (0xFF << 8);  /* PMODE: circuit 1 */
    *(volatile uint64_t *)0x12000070 = 0 | (FBW << 9);                 /* DISPFB1 */
    *(volatile uint64_t *)0x12000080 = ((uint64_t)(WIDTH - 1) << 32) | ((uint64_t)(HEIGHT - 1) << 44);
    *(volatile uint32_t *)0x1000E000 = 1; /* D_CTRL: DMA on */
    setup_frame();
    FlushCache(0);
    send(0x10009000, vif, build_vif(1, 0.0f, 0.0f));
    /* The same triangles again, 160 pixels to the right and 20 down, started from the EE. */
    FlushCache(0);
    send(0x10009000, vif, build_vif(0, 160.0f, 20.5f));
    __asm__ volatile("ctc2 %0, $31" : : "r"(0));
    puts("vu1 demo: done");
    SleepThread();
    return 0;
}
