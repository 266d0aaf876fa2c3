/* A stand-in graphics library for the binding tests: the exports by name, with variants chosen at build time. */
#include <stdint.h>
#include <stdio.h>

#ifndef FAKE_VERSION
#define FAKE_VERSION 1
#endif

/* The binding checks this number before it accepts the library; a build that defines FAKE_VERSION
   differently plays an unsupported one. */
int qor_gs_version(void) { return FAKE_VERSION; }
#ifdef FAKE_OPEN_FAILS
/* The nonzero result means failure, and the text goes into the caller's buffer, cut to n bytes
   with its terminator. */
int qor_gs_open(const void* o, char* e, int n) { (void)o; snprintf(e, (size_t)n, "fake open refused"); return 1; }
#else
int qor_gs_open(const void* o, char* e, int n) { (void)o; (void)e; (void)n; return 0; }
#endif
void qor_gs_close(void) {}
void qor_gs_reset(void) {}
void qor_gs_gif_transfer(uint32_t p, const void* d, uint32_t n) { (void)p; (void)d; (void)n; }
void qor_gs_vsync(const void* r, uint32_t f) { (void)r; (void)f; }
uint32_t qor_gs_read_fifo(void* d, uint32_t n) { (void)d; (void)n; return 0; }
int qor_gs_snapshot_rgba(void* d, uint32_t* w, uint32_t* h, int32_t c) { (void)d; (void)c; (void)w; (void)h; return -2; }
#ifndef OMIT_RESIZE
/* Required by the binding: without this export the library is rejected. */
void qor_gs_resize(int32_t w, int32_t h) { (void)w; (void)h; }
#endif
#ifndef OMIT_OPTIONAL
/* These three may be missing: the binding then succeeds and leaves their pointers null. */
int qor_gs_device_info(char* t, uint32_t n) { (void)t; (void)n; return 0; }
int qor_gs_set_textures(const char* f, uint32_t fl) { (void)f; (void)fl; return 0; }
int qor_gs_set_aspect(uint32_t a) { (void)a; return 0; }
#endif
