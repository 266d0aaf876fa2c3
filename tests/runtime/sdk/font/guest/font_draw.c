/* The font library through qor: a 256 x 128 font with a kerning table and a 32 KiB image is loaded (its glyph
   block, kerning table and texture upload all come from the guest heap), a string is generated and its GIF
   packet sent to the GS; then a string is formatted and drawn. The upload's registers and the packets are
   printed as words. */
#include "kernel.h"
#include "sdk.h"
#include "sdk_text.h"
#include "font_library.h"

#define FONT_FILE ((u8 *)0x00200000)
#define PACKET ((u32 *)0x00300000)
#define IMAGE_BYTES 0x8000
#define D2_CHCR ((volatile u32 *)0x1000A000)
#define D2_MADR ((volatile u32 *)0x1000A010)
#define D2_QWC ((volatile u32 *)0x1000A020)

static char line[256];

static void glyph(u8 *glyphs, int c, const short *record)
{
    short *to = (short *)(glyphs + 32 * c);
    for (int i = 0; i < 13; ++i) to[i] = record[i];
}

static void write_font(void)
{
    u32 *header = (u32 *)FONT_FILE;
    header[0] = 256;
    header[1] = 128;
    header[2] = 2; /* with a kerning table */
    header[3] = IMAGE_BYTES;
    for (int i = 0; i < IMAGE_BYTES; ++i) FONT_FILE[16 + i] = (u8)(i * 7);
    u8 *glyphs = FONT_FILE + 16 + IMAGE_BYTES;
    for (int i = 0; i < 8208 + 224 * 224; ++i) glyphs[i] = 0;
    static const short a[] = {16, 32, 160, 288, 8, 16, 136, 176, 0, 0, 0, 0, 144};
    static const short b[] = {176, 32, 320, 288, 0, 0, 128, 160, 0, 0, 0, 0, 160};
    glyph(glyphs, 'A', a);
    glyph(glyphs, 'B', b);
    glyphs[8208 + ('A' - 32) * 224 + ('B' - 32)] = (u8)-16;
}

static void print_words(const char *label, const u32 *words, int count)
{
    for (int i = 0; i < count; i += 4) {
        sprintf(line, "%s %2d: %08x %08x %08x %08x", label, i / 4, words[i], words[i + 1], words[i + 2],
                words[i + 3]);
        puts(line);
    }
}

int main(void)
{
    sprintf(line, "init: 0x%x", sceeFontInit(0x3000, 640, 448, 0));
    puts(line);
    write_font();
    sprintf(line, "load: 0x%x", sceeFontLoadFont(FONT_FILE, 0, 96, 0x2000));
    puts(line);
    /* The upload ran at once: the channel's address stands at the end of its packet. */
    const int upload_qw = IMAGE_BYTES / 16 + 6;
    const u32 *upload = (const u32 *)(unsigned long)(*D2_MADR - upload_qw * 16);
    int same = 1;
    for (int i = 0; i < IMAGE_BYTES; ++i) same &= ((const u8 *)upload)[96 + i] == FONT_FILE[16 + i];
    sprintf(line, "upload: %d quadwords left, image copied %d", (int)*D2_QWC, same);
    puts(line);
    print_words("upload", upload, 24);

    const int qw = sceeFontGenerateString(PACKET, 100, 50, 400, 300, 0x80402010, 'L', 0, 1.0f, 1.0f, "ABBA", 0, 0, 1);
    sprintf(line, "generate: %d quadwords", qw);
    puts(line);
    print_words("packet", PACKET, qw * 4);
    *D2_MADR = (u32)(unsigned long)PACKET;
    *D2_QWC = (u32)qw;
    *D2_CHCR = 0x100;
    sprintf(line, "drawn: %d quadwords left", (int)*D2_QWC);
    puts(line);
    /* Four variable arguments travel in t0-t3, the fifth in the first stack slot. */
    const int printed = sceeFontPrintfAt(PACKET, 20, 30, "%s%c%c%c%s", "AB", 'B', 'A', 'B', "A");
    sprintf(line, "printf: %d quadwords", printed);
    puts(line);
    print_words("printf", PACKET, printed * 4);
    sprintf(line, "close: %d %d", sceeFontClose(0), sceeFontClose(0));
    puts(line);
    return 0;
}
