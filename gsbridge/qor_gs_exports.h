#pragma once
/* The graphics library's C interface as the host binds it by name. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GSBridgeOptions {
    uint32_t renderer;    /* 0 Vulkan, 1 software */
    uint32_t upscale;     /* 0 is taken as 1; then 1..8 */
    uint32_t vsync;
    void* native_display;
    void* native_window;
    uint32_t window_type; /* 0 none, 1 X11, 2 Wayland, 3 Win32 */
    int32_t width;
    int32_t height;
} GSBridgeOptions;

/* The host reads these records through its own build: their layout is part of the interface. */
#ifdef __cplusplus
#define QOR_GS_LAYOUT(check) static_assert(check, #check)
#else
#define QOR_GS_LAYOUT(check) _Static_assert(check, #check)
#endif
QOR_GS_LAYOUT(offsetof(GSBridgeOptions, renderer) == 0);
QOR_GS_LAYOUT(offsetof(GSBridgeOptions, upscale) == 4);
QOR_GS_LAYOUT(offsetof(GSBridgeOptions, vsync) == 8);
QOR_GS_LAYOUT(offsetof(GSBridgeOptions, native_display) == 16);
QOR_GS_LAYOUT(offsetof(GSBridgeOptions, native_window) == 24);
QOR_GS_LAYOUT(offsetof(GSBridgeOptions, window_type) == 32);
QOR_GS_LAYOUT(offsetof(GSBridgeOptions, width) == 36);
QOR_GS_LAYOUT(offsetof(GSBridgeOptions, height) == 40);
QOR_GS_LAYOUT(sizeof(GSBridgeOptions) == 48);

/* PMODE, SMODE1, SMODE2, SRFSH, SYNCH1, SYNCH2, SYNCV, DISPFB1, DISPLAY1, DISPFB2, DISPLAY2, EXTBUF,
   EXTDATA, EXTWRITE, BGCOLOR, CSR, IMR, BUSDIR, SIGLBLID */
typedef struct GSBridgePrivRegs {
    uint64_t regs[19];
} GSBridgePrivRegs;
QOR_GS_LAYOUT(sizeof(GSBridgePrivRegs) == 152);

/* Sums of the performance figures the library publishes every half second (one sample each): vsyncs and game
   frames a second, the CPU and GS threads' load (percent of a core) and time (ms a vsync), the GPU's time (ms a
   frame) and load (percent). */
typedef struct GSBridgePerformance {
    uint64_t samples;
    double vps;
    double internal_fps;
    double cpu_usage;
    double cpu_time;
    double gs_usage;
    double gs_time;
    double gpu_time;
    double gpu_usage;
} GSBridgePerformance;
QOR_GS_LAYOUT(sizeof(GSBridgePerformance) == 72);

#define QOR_GS_EXPORT __attribute__((visibility("default")))

QOR_GS_EXPORT int qor_gs_version(void);
QOR_GS_EXPORT int qor_gs_open(const GSBridgeOptions* opts, char* err, int32_t err_len);
QOR_GS_EXPORT void qor_gs_close(void);
QOR_GS_EXPORT void qor_gs_reset(void);
QOR_GS_EXPORT void qor_gs_gif_transfer(uint32_t path, const void* data, uint32_t bytes);
QOR_GS_EXPORT void qor_gs_vsync(const GSBridgePrivRegs* priv_regs, uint32_t field);
QOR_GS_EXPORT void qor_gs_read_signals(uint64_t* csr, uint64_t* siglblid);
QOR_GS_EXPORT uint32_t qor_gs_read_fifo(void* dst, uint32_t bytes);
QOR_GS_EXPORT int qor_gs_load_state(const void* data, uint32_t size);
QOR_GS_EXPORT int qor_gs_save_state(void* buf, int32_t capacity);
QOR_GS_EXPORT int qor_gs_snapshot_rgba(uint8_t* dst, uint32_t* width, uint32_t* height, int32_t capacity);
QOR_GS_EXPORT void qor_gs_resize(int32_t width, int32_t height);
QOR_GS_EXPORT int qor_gs_device_info(char* buf, int32_t len);
QOR_GS_EXPORT int qor_gs_set_textures(const char* folder, uint32_t flags);
QOR_GS_EXPORT int qor_gs_set_aspect(int32_t value);
/* Records the next `frames` fields as a GS dump "<stem>.gs.zst" (the GSDumpCompression setting picks the
   extension): from the next vsync, with a screenshot "<stem>.png"; before the first vsync at once. 0 queued;
   -1 not open or another thread; -2 no stem or 0 frames; -3 a screenshot or dump is already pending or
   running. */
QOR_GS_EXPORT int qor_gs_queue_dump(const char* stem, uint32_t frames);
/* Shows `text` over the picture for `seconds`; a message with the same non-empty `key` that is still shown
   takes the new text. 0 queued; -1 not open or another thread; -2 no text or a duration not above 0. */
QOR_GS_EXPORT int qor_gs_queue_osd_message(const char* key, const char* text, float seconds);
/* Captures the next `frames` fields as video into
   "<stem>.<CaptureContainer>" at the capture size of the settings, then ends the capture. 0 started; -1 not open or another thread; -2 no
   stem or 0 frames; -3 a capture is already running; -4 the capture could not start (FFmpeg missing, a file
   that cannot be written: the error log says why). */
QOR_GS_EXPORT int qor_gs_queue_capture(const char* stem, uint32_t frames);
/* Hands `count` interleaved stereo float frames at 48 kHz of the host's sound (the SPU2 library's output) to a running capture; any
   thread. A capture has a sound stream once this has been called before it starts. Returns the frames taken:
   0 when no capture with sound runs. May wait while the capture's sound ring is full. */
QOR_GS_EXPORT uint32_t qor_gs_queue_capture_audio(const float* frames, uint32_t count);
/* Switches the performance sums on (1: cleared first) or off (0) and writes the sums so far into `out` when it
   is not null. 0; -1 not open or another thread. */
QOR_GS_EXPORT int qor_gs_performance(int32_t enable, GSBridgePerformance* out);

#ifdef __cplusplus
}
#endif
