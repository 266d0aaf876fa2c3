/* Drives the graphics library through its C exports only: loaded with dlopen, bound by name. */
#define _GNU_SOURCE
#include "gsbridge/qor_gs_exports.h"
#include "tests/support/temp_dir_c.h"

#include <dlfcn.h>
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;
#define CHECK(cond)                                                          \
    do {                                                                     \
        if (!(cond)) {                                                       \
            fprintf(stdout, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                      \
        }                                                                    \
    } while (0)

static struct {
    int (*version)(void);
    int (*open)(const GSBridgeOptions*, char*, int32_t);
    void (*close)(void);
    void (*reset)(void);
    void (*gif_transfer)(uint32_t, const void*, uint32_t);
    void (*vsync)(const GSBridgePrivRegs*, uint32_t);
    void (*read_signals)(uint64_t*, uint64_t*);
    uint32_t (*read_fifo)(void*, uint32_t);
    int (*load_state)(const void*, uint32_t);
    int (*save_state)(void*, int32_t);
    int (*snapshot_rgba)(uint8_t*, uint32_t*, uint32_t*, int32_t);
    int (*device_info)(char*, int32_t);
    int (*set_textures)(const char*, uint32_t);
    int (*set_aspect)(int32_t);
    int (*queue_dump)(const char*, uint32_t);
    int (*queue_capture)(const char*, uint32_t);
    uint32_t (*queue_capture_audio)(const float*, uint32_t);
} gs;

static void* bind(void* lib, const char* name) {
    void* f = dlsym(lib, name);
    if (!f) {
        fprintf(stdout, "missing export %s\n", name);
        exit(1);
    }
    return f;
}

static void load(const char* path) {
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stdout, "dlopen: %s\n", dlerror());
        exit(1);
    }
    *(void**)&gs.version = bind(lib, "qor_gs_version");
    *(void**)&gs.open = bind(lib, "qor_gs_open");
    *(void**)&gs.close = bind(lib, "qor_gs_close");
    *(void**)&gs.reset = bind(lib, "qor_gs_reset");
    *(void**)&gs.gif_transfer = bind(lib, "qor_gs_gif_transfer");
    *(void**)&gs.vsync = bind(lib, "qor_gs_vsync");
    *(void**)&gs.read_signals = bind(lib, "qor_gs_read_signals");
    *(void**)&gs.read_fifo = bind(lib, "qor_gs_read_fifo");
    *(void**)&gs.load_state = bind(lib, "qor_gs_load_state");
    *(void**)&gs.save_state = bind(lib, "qor_gs_save_state");
    *(void**)&gs.snapshot_rgba = bind(lib, "qor_gs_snapshot_rgba");
    *(void**)&gs.device_info = bind(lib, "qor_gs_device_info");
    *(void**)&gs.set_textures = bind(lib, "qor_gs_set_textures");
    *(void**)&gs.set_aspect = bind(lib, "qor_gs_set_aspect");
    *(void**)&gs.queue_dump = bind(lib, "qor_gs_queue_dump");
    *(void**)&gs.queue_capture = bind(lib, "qor_gs_queue_capture");
    *(void**)&gs.queue_capture_audio = bind(lib, "qor_gs_queue_capture_audio");
    bind(lib, "qor_gs_resize");
    CHECK(*(uint32_t*)bind(lib, "NvOptimusEnablement") == 1);
}

/* stderr goes to a file so that the library's lines can be counted and read. */
static char g_log_path[1024];
static long g_log_mark;
static void log_mark(void) {
    fflush(stderr);
    struct stat st;
    g_log_mark = stat(g_log_path, &st) == 0 ? (long)st.st_size : 0;
}
/* Text written since the last mark (static buffer). */
static const char* log_since(void) {
    static char text[65536];
    fflush(stderr);
    FILE* f = fopen(g_log_path, "rb");
    size_t n = 0;
    if (f) {
        fseek(f, g_log_mark, SEEK_SET);
        n = fread(text, 1, sizeof text - 1, f);
        fclose(f);
    }
    text[n] = 0;
    return text;
}
/* Readable, writable and executable mappings of exactly the software renderer's 64 MiB code reserve. */
static int code_reserve_mappings(void) {
    FILE* f = fopen("/proc/self/maps", "r");
    if (!f) return -1;
    char line[512];
    int n = 0;
    while (fgets(line, sizeof line, f)) {
        unsigned long lo = 0, hi = 0;
        char perms[8] = {0};
        if (sscanf(line, "%lx-%lx %7s", &lo, &hi, perms) == 3 && strncmp(perms, "rwx", 3) == 0 &&
            hi - lo == 0x4000000ul)
            ++n;
    }
    fclose(f);
    return n;
}

static int count_lines(const char* s) {
    int n = 0;
    for (; *s; ++s) n += *s == '\n';
    return n;
}

static void ad_packet(uint64_t* q, int n_regs, const uint64_t (*regs)[2]) {
    q[0] = (uint64_t)n_regs | 1ull << 15 | 1ull << 60; /* PACKED, NREG 1 */
    q[1] = 0xE;                                        /* A+D */
    for (int i = 0; i < n_regs; ++i) {
        q[2 + 2 * i] = regs[i][1];
        q[3 + 2 * i] = regs[i][0];
    }
}

static void* foreign_calls(void* arg) {
    (void)arg;
    char buf[64];
    uint64_t csr = 1;
    log_mark();
    gs.reset();
    gs.close();
    CHECK(strstr(log_since(), "qor_gs_reset: called from a thread other than the one that opened the GS\n") != NULL);
    CHECK(gs.device_info(buf, sizeof buf) == -3);
    gs.read_signals(&csr, NULL);
    CHECK(csr == (1ull << 13));
    CHECK(gs.set_aspect(1) == -2);
    CHECK(gs.queue_dump("x", 1) == -1);
    CHECK(gs.queue_capture("x", 1) == -1);
    return NULL;
}

/* Reads a command's whole output; NULL when it cannot run. */
static char* command_output(const char* command, size_t* size) {
    FILE* p = popen(command, "r");
    if (!p) return NULL;
    size_t cap = 1 << 16, n = 0;
    char* out = malloc(cap);
    for (size_t got; out && (got = fread(out + n, 1, cap - n, p)) > 0;) {
        n += got;
        if (n == cap) out = realloc(out, cap *= 2);
    }
    pclose(p);
    *size = n;
    return out;
}

/* The host's sound fed to a 30-frame capture: a 1 kHz sine, 801 frames a field, reaches the file's sound
   stream at its pitch and level. Before any capture the frames are refused; a capture started once sound has
   been offered gets a sound stream. */
static void check_capture_with_sound(const char* data_dir, const GSBridgePrivRegs* regs) {
    enum { kFields = 30, kPerField = 801 };
    static float tone[kFields * kPerField * 2];
    for (int i = 0; i < kFields * kPerField; ++i)
        tone[2 * i] = tone[2 * i + 1] = 0.5f * (float)sin(2 * M_PI * 1000.0 * i / 48000.0);
    CHECK(gs.queue_capture_audio(tone, kPerField) == 0); /* no capture runs */
    char stem[460], file[480], command[1200];
    snprintf(stem, sizeof stem, "%s/sound", data_dir);
    snprintf(file, sizeof file, "%s.mp4", stem);
    CHECK(gs.queue_capture(stem, kFields) == 0);
    uint32_t taken = 0;
    for (int i = 0; i < kFields; ++i) {
        /* In uneven pieces: the library packs them itself. */
        taken += gs.queue_capture_audio(tone + 2 * i * kPerField, 300);
        taken += gs.queue_capture_audio(tone + 2 * (i * kPerField + 300), kPerField - 300);
        gs.vsync(regs, (uint32_t)i & 1);
    }
    CHECK(taken == kFields * kPerField);
    CHECK(gs.queue_capture_audio(tone, kPerField) == 0); /* the capture ended with its frames */

    size_t size = 0;
    snprintf(command, sizeof command, "ffprobe -v error -show_entries stream=codec_type,sample_rate,channels "
             "-of default=nw=1 '%s'", file);
    char* probe = command_output(command, &size);
    CHECK(probe != NULL);
    if (!probe) return;
    probe[size < 1 ? 0 : size - 1] = 0;
    CHECK(strstr(probe, "codec_type=video") != NULL);
    CHECK(strstr(probe, "codec_type=audio\nsample_rate=48000\nchannels=2") != NULL);
    if (!strstr(probe, "codec_type=audio")) fprintf(stdout, "streams: %s\n", probe);
    free(probe);

    snprintf(command, sizeof command, "ffmpeg -v error -i '%s' -map 0:a -ac 1 -f s16le -", file);
    char* raw = command_output(command, &size);
    CHECK(raw != NULL);
    if (!raw) return;
    const int16_t* s = (const int16_t*)raw;
    const size_t n = size / 2;
    /* Most of what was fed, then pitch by zero crossings and level by RMS away from the ends. */
    CHECK(n > kFields * kPerField / 2);
    size_t crossings = 0;
    double squares = 0;
    const size_t from = n / 8, to = n - n / 8;
    for (size_t i = from; to > from && i < to; ++i) {
        crossings += (s[i] < 0) != (s[i + 1] < 0);
        squares += (double)s[i] * s[i];
    }
    const double seconds = (double)(to - from) / 48000, hz = crossings / 2.0 / seconds;
    const double rms = to > from ? sqrt(squares / (double)(to - from)) : 0;
    CHECK(fabs(hz - 1000.0) < 20.0);
    CHECK(fabs(rms - 0.5 * 32767 / sqrt(2.0)) < 0.15 * 0.5 * 32767 / sqrt(2.0));
    fprintf(stdout, "captured tone: %.1f Hz, RMS %.0f\n", hz, rms);
    free(raw);
}

static int child_main(const char* data_dir) {
    char err[256];
    if (gs.open(NULL, err, sizeof err) != 0) return 2;
    char own[700];
    snprintf(own, sizeof own, "%s/ZAMRIX/cache.qor-gs-%d", data_dir, (int)getpid());
    struct stat st;
    const int had = stat(own, &st) == 0 && S_ISDIR(st.st_mode);
    gs.close();
    const int gone = stat(own, &st) != 0;
    return had && gone ? 0 : 3;
}

/* In a fresh process: of 40 rate-limited refusals the first 16 and the 32nd are written. */
static int ratelimit_main(const char* log_path) {
    snprintf(g_log_path, sizeof g_log_path, "%s", log_path);
    if (!freopen(g_log_path, "w", stderr)) return 2;
    setvbuf(stderr, NULL, _IONBF, 0);
    for (int i = 0; i < 40; ++i) gs.reset();
    const char* text = log_since();
    return count_lines(text) == 17 && strstr(text, "[qor-gs] qor_gs_reset: the GS is not open\n") ? 0 : 3;
}

/* In a fresh process with little address space: a staging buffer that cannot be had is a refusal. */
static int oom_main(void) {
    char err[256];
    /* The software renderer: the address-space limit below leaves no room for a GPU driver's threads. */
    static const GSBridgeOptions software = {1, 0, 0, NULL, NULL, 0, 0, 0};
    if (gs.open(&software, err, sizeof err) != 0) return 2;
    uint64_t pkt[2 + 2 * 4];
    const uint64_t rd[4][2] = {{0x50, 0 | 1ull << 16}, {0x51, 0}, {0x52, 64 | 64ull << 32}, {0x53, 1}};
    ad_packet(pkt, 4, rd);
    gs.gif_transfer(3, pkt, sizeof pkt);
    unsigned long pages = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f || fscanf(f, "%lu", &pages) != 1) return 3;
    fclose(f);
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (256u << 20);
    if (setrlimit(RLIMIT_AS, &lim) != 0) return 4;
    uint8_t small[16];
    const uint32_t got = gs.read_fifo(small, 0xFFFFFFF0u); /* 4 GiB of staging: refused, not a crash */
    return got == 0 ? 0 : 5;
}

static int run_self(char** argv, const char* mode, const char* arg) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl(argv[0], argv[0], argv[1], mode, arg, (char*)NULL);
        _exit(9);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    load(argv[1]);
    if (argc == 4 && strcmp(argv[2], "child") == 0) return child_main(argv[3]);
    if (argc == 4 && strcmp(argv[2], "ratelimit") == 0) return ratelimit_main(argv[3]);
    if (argc == 4 && strcmp(argv[2], "oom") == 0) return oom_main();

    QorTestTempDir* folder = qor_test_temp_dir_make("qor-gs-host");
    if (!folder) return 1;
    const char* data_dir = qor_test_temp_dir_path(folder);
    setenv("QOR_GS_DATA_DIR", data_dir, 1);
    snprintf(g_log_path, sizeof g_log_path, "%s/stderr.txt", data_dir);
    if (!freopen(g_log_path, "w", stderr)) {
        qor_test_temp_dir_remove(folder);
        return 1;
    }
    setvbuf(stderr, NULL, _IONBF, 0);

    CHECK(gs.version() == 1);


    char err[256];
    struct {
        GSBridgeOptions o;
        int result;
        const char* text;
    } bad[] = {
        {{5, 9, 0, NULL, NULL, 0, 0, 0}, -2, "qor_gs_open: invalid renderer 5 (0 = Vulkan, 1 = software)"},
        {{0, 9, 0, NULL, NULL, 0, 0, 0}, -2, "qor_gs_open: invalid upscale 9 (valid 1..8)"},
        {{0, 1, 0, NULL, NULL, 4, 0, 0}, -2, "qor_gs_open: invalid window_type 4"},
        {{0, 1, 0, NULL, NULL, 3, 8, 8}, -2, "qor_gs_open: window_type is set but native_window is NULL"},
        {{0, 1, 0, NULL, (void*)1, 1, 8, 8}, -2, "qor_gs_open: X11 and Wayland windows need native_display"},
        {{0, 1, 0, NULL, (void*)1, 3, 0, 8}, -2, "qor_gs_open: window width and height must be positive"},
    };
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
        CHECK(gs.open(&bad[i].o, err, sizeof err) == bad[i].result);
        CHECK(strcmp(err, bad[i].text) == 0);
    }

    CHECK(gs.set_aspect(-1) == -1);
    CHECK(gs.queue_dump("x", 1) == -1); /* not open */
    CHECK(gs.queue_capture("x", 1) == -1);
    CHECK(gs.set_textures(NULL, 4) == -2);
    CHECK(gs.set_textures("", 1) == -3);

    /* The software renderer (the default is the Vulkan one). */
    static const GSBridgeOptions software = {1, 0, 0, NULL, NULL, 0, 0, 0};
    CHECK(gs.open(&software, err, sizeof err) == 0);
    CHECK(err[0] == 0);
    CHECK(gs.open(NULL, err, sizeof err) == -1);
    CHECK(strcmp(err, "qor_gs_open: the GS is already open") == 0);
    CHECK(gs.set_textures("x", 1) == -1);

    char info[64];
    CHECK(gs.device_info(info, 1) == 0 && info[0] == 0);
    CHECK(gs.device_info(info, sizeof info) == 0 && strcmp(info, "software") == 0);

    /* GIF path 4 is refused; a 16-byte packet at an odd address is copied and taken. */
    log_mark();
    static uint8_t raw[64 + 1];
    gs.gif_transfer(4, raw, 16);
    CHECK(strstr(log_since(), "qor_gs_gif_transfer: invalid GIF path 4") != NULL);
    gs.gif_transfer(1, raw + 1, 16);
    gs.gif_transfer(1, NULL, 0);

    /* vsync: the field goes into CSR bit 13; snapshots give -2 while nothing was drawn. */
    uint32_t w = 0, h = 0;
    CHECK(gs.snapshot_rgba(NULL, &w, &h, 0) == -2);
    GSBridgePrivRegs regs;
    memset(&regs, 0, sizeof regs);
    regs.regs[0] = 1;
    regs.regs[18] = 0x1234;
    gs.vsync(&regs, 1);
    uint64_t csr = 0, sig = 0;
    gs.read_signals(&csr, &sig);
    CHECK(csr == (1ull << 13) && sig == 0x1234);
    CHECK(gs.snapshot_rgba(NULL, &w, &h, 0) == -2);

    /* A one-frame GS dump: refused without a stem or frames and while one is pending; done some vsyncs on. */
    char stem[460], dump[480];
    snprintf(stem, sizeof stem, "%s/rec", data_dir);
    snprintf(dump, sizeof dump, "%s.gs.zst", stem);
    CHECK(gs.queue_dump(NULL, 1) == -2);
    CHECK(gs.queue_dump(stem, 0) == -2);
    CHECK(gs.queue_dump(stem, 1) == 0);
    CHECK(gs.queue_dump(stem, 1) == -3);
    for (int i = 0; i < 8; ++i) gs.vsync(&regs, (uint32_t)i & 1);
    struct stat st;
    CHECK(stat(dump, &st) == 0 && st.st_size > 0);
    CHECK(gs.queue_dump(stem, 1) == 0); /* the last one is done */

    /* A three-frame video capture: refused without a stem or frames, while one runs, and into a folder
       that does not exist; it ends by itself after its frames. */
    char clip_stem[460], clip[480];
    snprintf(clip_stem, sizeof clip_stem, "%s/clip", data_dir);
    snprintf(clip, sizeof clip, "%s.mp4", clip_stem);
    CHECK(gs.queue_capture(NULL, 1) == -2);
    CHECK(gs.queue_capture(clip_stem, 0) == -2);
    CHECK(gs.queue_capture("/nonexistent-folder/clip", 3) == -4);
    CHECK(gs.queue_capture(clip_stem, 3) == 0);
    CHECK(gs.queue_capture(clip_stem, 3) == -3);
    for (int i = 0; i < 3; ++i) gs.vsync(&regs, (uint32_t)i & 1);
    CHECK(stat(clip, &st) == 0 && st.st_size > 0);
    CHECK(gs.queue_capture(clip_stem, 1) == 0); /* the last one has ended */
    gs.vsync(&regs, 1); /* ends it, on the odd field the checks below expect */
    check_capture_with_sound(data_dir, &regs);

    /* A local-to-host read of a 2 x 2 area (16 bytes) asked for 32 bytes gives the 16 it holds. */
    uint64_t pkt[2 + 2 * 4];
    const uint64_t rd[4][2] = {{0x50, 0 | 1ull << 16}, {0x51, 0}, {0x52, 2 | 2ull << 32}, {0x53, 1}};
    ad_packet(pkt, 4, rd);
    gs.gif_transfer(3, pkt, sizeof pkt);
    uint8_t fifo[32];
    memset(fifo, 0xAB, sizeof fifo);
    CHECK(gs.read_fifo(fifo, 32) == 16);
    CHECK(fifo[16] == 0 && fifo[31] == 0);
    CHECK(gs.read_fifo(fifo, 16) == 0); /* the transfer has ended */

    /* State blobs: the size query, a short buffer, refused versions. */
    const int size = gs.save_state(NULL, 0);
    CHECK(size == 4194813);
    uint8_t* blob = malloc((size_t)size);
    CHECK(gs.save_state(blob, size - 1) == -2);
    CHECK(gs.save_state(blob, size) == size);
    CHECK(gs.load_state(blob, 3) == -2);
    uint32_t version = 0;
    memcpy(blob, &version, 4);
    CHECK(gs.load_state(blob, (uint32_t)size) == -3);
    version = 10;
    memcpy(blob, &version, 4);
    CHECK(gs.load_state(blob, (uint32_t)size) == -3);
    version = 9;
    memcpy(blob, &version, 4);
    CHECK(gs.load_state(blob, (uint32_t)size) == 0);
    free(blob);

    /* Another thread is refused, except for the signals. */
    pthread_t t;
    pthread_create(&t, NULL, foreign_calls, NULL);
    pthread_join(t, NULL);
    CHECK(gs.device_info(info, sizeof info) == 0); /* still open: the foreign close changed nothing */

    /* A second process on the same data folder works in a cache folder of its own. */
    CHECK(run_self(argv, "child", data_dir) == 0);

    /* The software renderer's code reserve lives from the open to the close, and comes back with a reopen. */
    CHECK(code_reserve_mappings() == 1);
    gs.close();
    CHECK(code_reserve_mappings() == 0);
    CHECK(gs.device_info(info, sizeof info) == -2);
    gs.read_signals(&csr, &sig);
    CHECK(csr == 0 && sig == 0);
    CHECK(gs.open(&software, err, sizeof err) == 0); /* opens again after a close */
    CHECK(code_reserve_mappings() == 1);
    gs.close();
    CHECK(code_reserve_mappings() == 0);

    char rate_log[600];
    snprintf(rate_log, sizeof rate_log, "%s/ratelimit.txt", data_dir);
    CHECK(run_self(argv, "ratelimit", rate_log) == 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    log_mark();
    CHECK(run_self(argv, "oom", "-") == 0);
    CHECK(strstr(log_since(), "qor_gs_read_fifo: out of memory for the staging copy") != NULL);
#else
    printf("out-of-memory case skipped: the sanitizer's allocator ends the process instead of failing\n");
#endif

    fflush(stderr);
    if (failures) {
        printf("--- library output ---\n");
        g_log_mark = 0;
        fputs(log_since(), stdout);
    }
    qor_test_temp_dir_remove(folder);
    printf("%d failure(s)\n", failures);
    return failures ? 1 : 0;
}
