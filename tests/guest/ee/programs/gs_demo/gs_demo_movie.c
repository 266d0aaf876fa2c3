/* Each picture the MPEG library hands over lies in 16-pixel columns; every column goes to the frame by an
 * image transfer that refers to it in place, all of them in one GIF DMA chain. */
#include "gs_demo_lists.h"
#include "gs_demo_movie.h"

enum { MAX_WIDTH = 64, MAX_HEIGHT = 48, MAX_COLUMNS = MAX_WIDTH / 16, FBW = GS_DEMO_WIDTH / 64 };
enum { BITBLTBUF = 0x50, TRXPOS = 0x51, TRXREG = 0x52, TRXDIR = 0x53 };

extern const unsigned char gs_demo_movie[], gs_demo_movie_end[];

int sceMpegInit(void);
void *sceMpegCreate(void *mpeg, void *work, int size);
int sceMpegDelete(void *mpeg);
int sceMpegAddBs(void *mpeg, const void *buffer, int size);
int sceMpegFlush(void *mpeg);
int sceMpegGetPicture(void *mpeg, void *image, int macroblocks);
int sceMpegIsRefBuffEmpty(void *mpeg);
int sceMpegDispWidth(void *mpeg);
int sceMpegDispHeight(void *mpeg);

static unsigned char image[MAX_WIDTH * MAX_HEIGHT * 4] __attribute__((aligned(64)));
static unsigned char work[0x2000] __attribute__((aligned(64)));
static unsigned int mpeg[32] __attribute__((aligned(16)));
static uint64_t chain[2 * (MAX_COLUMNS * 8 + 1)] __attribute__((aligned(64)));

static uint64_t *dma_tag(uint64_t *p, uint32_t id, uint32_t qwc, uint32_t address) {
    p[0] = qwc | ((uint64_t)id << 28) | ((uint64_t)address << 32);
    p[1] = 0;
    return p + 2;
}
static uint64_t *ad(uint64_t *p, uint32_t reg, uint64_t value) {
    p[0] = value;
    p[1] = reg;
    return p + 2;
}

static void show_picture(uint32_t x, uint32_t y, int width, int height) {
    const uint32_t rows = (uint32_t)(height + 15) & ~15u, columns = (uint32_t)(width + 15) / 16;
    const uint32_t column_qwc = rows * 16 * 4 / 16;
    uint64_t *p = chain;
    uint32_t c;
    for (c = 0; c < columns && c < MAX_COLUMNS; ++c) {
        p = dma_tag(p, 1, 6, 0); /* cnt: the registers and the IMAGE tag */
        p[0] = 4 | (1ull << 60);
        p[1] = 0xE;
        p += 2;
        p = ad(p, BITBLTBUF, ((uint64_t)FBW << 48));
        p = ad(p, TRXPOS, ((uint64_t)(x + 16 * c) << 32) | ((uint64_t)y << 48));
        p = ad(p, TRXREG, 16 | ((uint64_t)rows << 32));
        p = ad(p, TRXDIR, 0);
        p[0] = column_qwc | (2ull << 58);
        p[1] = 0;
        p += 2;
        p = dma_tag(p, 3, column_qwc, (uint32_t)image + c * rows * 64); /* ref: the column in place */
    }
    dma_tag(p, 7, 0, 0); /* end */
    *(volatile uint32_t *)0x1000A020 = 0;
    *(volatile uint32_t *)0x1000A030 = (uint32_t)chain;
    *(volatile uint32_t *)0x1000A000 = 0x105; /* source chain */
    while (*(volatile uint32_t *)0x1000A000 & 0x100) {
    }
}

int gs_demo_play_movie(uint32_t x, uint32_t y) {
    int shown = 0;
    sceMpegInit();
    sceMpegCreate(mpeg, work, sizeof work);
    sceMpegAddBs(mpeg, gs_demo_movie, (int)(gs_demo_movie_end - gs_demo_movie));
    sceMpegFlush(mpeg);
    /* Each call waits until its picture is due, two vblanks apart at 29.97 pictures a second. */
    while (!sceMpegIsRefBuffEmpty(mpeg)) {
        sceMpegGetPicture(mpeg, image, 0);
        show_picture(x, y, sceMpegDispWidth(mpeg), sceMpegDispHeight(mpeg));
        ++shown;
    }
    sceMpegDelete(mpeg);
    return shown;
}
