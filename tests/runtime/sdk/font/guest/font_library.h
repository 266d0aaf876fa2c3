/* The font library's calls as the guest programs make them; the host binds them by name. */
#ifndef QOR_GUEST_FONT_LIBRARY_H
#define QOR_GUEST_FONT_LIBRARY_H

int sceeFontInit(int clut_block, int screen_width, int screen_height, int mode);
int sceeFontLoadFont(void *file, int slot, int space_advance, int texture_block);
/* The string and the emit flag are the 11th and 14th arguments: stack slots 0 and 3. */
int sceeFontGenerateString(void *packet, int x, int y, int box_width, int box_height, unsigned colour, int align,
                           int slot, float scale_x, float scale_y, const char *text, int unused9, int unused10,
                           int emit);
int sceeFontPrintfAt(void *packet, int x, int y, const char *format, ...);
int sceeFontClose(int slot);

#endif
