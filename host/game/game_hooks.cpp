/*
 * Host functions that run in place of guest functions: they take arguments from the guest
 * registers, do their host work, then call the function held in kept_functions() or write a result
 * to v0 themselves. The counter hooks count and pass on, the camera hook changes guest memory
 * around the kept call, and the multitap hooks answer alone. The kept pointers must be filled
 * before a hook that forwards is run. Counters, flags and callbacks are atomics, shared with the
 * rest of the host through the accessors at the end.
 */
#include "host/game/game_hooks.h"

#include "host/game/game_flags.h"
#include "host/base/host_env.h"
#include "host/diag/log_format.h"

#include <cstdio>
#include <cstring>

namespace qor_host {
namespace {

constexpr uint32_t kRamMask = 0x1FFFFFF;
constexpr uint32_t kWidescreenFactorBits = 0x3FAAAAAA; // 1.3333333f

std::atomic<uint64_t> g_frames{0};
std::atomic<uint64_t> g_blanks{0};
std::atomic<uint32_t> g_camera_3d{0};
std::atomic<uint8_t> g_scene_3d{0};
std::atomic<BlankTraces> g_traces{nullptr};
std::atomic<MoviePredicate> g_movie_predicate{nullptr};
std::atomic<StateHash> g_state_hash{nullptr};
std::atomic<const uint8_t*> g_movie_ram{nullptr};
bool g_tty_line_start = true;

uint32_t arg(const R5900Context* ctx, uint32_t reg) {
    return ctx->r[reg].uw[0];
}

void set_v0(R5900Context* ctx, int64_t value) {
    ctx->r[kRegV0].sd[0] = value;
    // The guest register is 128 bits wide; clearing the upper half leaves nothing of its old value
    // behind.
    ctx->r[kRegV0].ud[1] = 0;
}

bool tty_on() {
    // The environment is read on the first call only, so later changes to it have no effect.
    static const bool on = env_is_one("QOR_TTY");
    return on;
}

float float_of(uint32_t bits) {
    float f;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

} // namespace

KeptFunctions& kept_functions() {
    static KeptFunctions kept;
    return kept;
}

uint32_t guest_word(const uint8_t* rdram, uint32_t address) {
    uint32_t v = 0;
    // Masking each byte's address keeps a word at the end of RAM in range: 0x1FFFFFE reads
    // 0x1FFFFFE, 0x1FFFFFF, 0 and 1.
    for (uint32_t i = 0; i < 4; ++i)
        v |= uint32_t(rdram[(address + i) & kRamMask]) << (8 * i);
    return v;
}

void set_guest_word(uint8_t* rdram, uint32_t address, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        rdram[(address + i) & kRamMask] = uint8_t(value >> (8 * i));
}

void tty_write_hook(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t fd = arg(ctx, kRegA0);
    if (fd != 1 && fd != 2) {
        kept_functions().tty_write(rdram, ctx, runtime);
        return;
    }
    const uint32_t buffer = arg(ctx, kRegA1);
    const uint32_t length = arg(ctx, kRegA2);
    if (tty_on()) {
        for (uint32_t i = 0; i < length; ++i) {
            const char c = char(rdram[(buffer + i) & kRamMask]);
            // The flag outlives the call, so a line written in several pieces gets a single
            // prefix.
            if (g_tty_line_start) std::fputs("[qor-tty] ", stderr);
            std::fputc(c, stderr);
            g_tty_line_start = c == '\n';
        }
        std::fflush(stderr);
    }
    // The full length is reported as written even when printing is off, so the guest sees the same
    // result either way.
    set_v0(ctx, int64_t(int32_t(length)));
}

void frame_counter_hook(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // fetch_add returns the old count, so adding 1 numbers the first frame 1.
    const uint64_t n = g_frames.fetch_add(1) + 1;
    if (n % 60 == 0) log_printf(stderr, "[qor] frame %llu\n", static_cast<unsigned long long>(n));
    kept_functions().frame(rdram, ctx, runtime);
}

void vsync_counter_hook(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint64_t n = g_blanks.fetch_add(1) + 1;
    if (n % 60 == 0) log_printf(stderr, "[qor] vsync %llu\n", static_cast<unsigned long long>(n));
    // The traces run before the kept blank function and so see the state it has not yet changed.
    if (const BlankTraces traces = g_traces.load()) traces(runtime, n);
    kept_functions().blank(rdram, ctx, runtime);
}

void widescreen_camera_hook(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const NativeGuestFunction kept = kept_functions().camera;
    if (!widescreen_flag()) {
        kept(rdram, ctx, runtime);
        return;
    }
    // The return address singles out calls from one place in the guest code. They are counted even
    // when the window is then left alone.
    if (arg(ctx, kRegRa) == kScene3dCameraReturn) g_camera_3d.fetch_add(1);
    const uint32_t camera = arg(ctx, kRegA0);
    const uint32_t window = arg(ctx, kRegA1);
    if (camera != 0 && window != 0 && g_scene_3d.load() != 0 && guest_word(rdram, camera + 0x14) == 1) {
        const uint32_t previous = guest_word(rdram, window);
        // The window's first word is scaled by about 4/3 for this call only, for example from 1.5
        // to about 2.0.
        set_guest_word(rdram, window, bits_of(float_of(previous) * float_of(kWidescreenFactorBits)));
        kept(rdram, ctx, runtime);
        // The original bits are put back; otherwise a window used again would grow on every call,
        // by 1.33, then 1.78.
        set_guest_word(rdram, window, previous);
        return;
    }
    kept(rdram, ctx, runtime);
}

void multitap_stub_hook(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_v0(ctx, 1);
}

void multitap_connection_hook(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    // Only a first argument of 0 with the multitap flag on reports 1. The second output word is 0
    // in every case, and a null output pointer is skipped.
    const uint32_t connected = arg(ctx, kRegA0) == 0 && multitap_flag() ? 1 : 0;
    if (const uint32_t a1 = arg(ctx, kRegA1)) set_guest_word(rdram, a1, connected);
    if (const uint32_t a2 = arg(ctx, kRegA2)) set_guest_word(rdram, a2, 0);
    set_v0(ctx, 1);
}

uint64_t game_frame_count() {
    return g_frames.load();
}
uint64_t game_blank_count() {
    return g_blanks.load();
}
std::atomic<uint32_t>& camera_3d_count() {
    return g_camera_3d;
}
std::atomic<uint8_t>& scene_3d_flag() {
    return g_scene_3d;
}
void set_blank_traces(BlankTraces traces) {
    g_traces.store(traces);
}
MoviePredicate movie_predicate() {
    return g_movie_predicate.load();
}
void set_movie_predicate(MoviePredicate predicate) {
    g_movie_predicate.store(predicate);
}
StateHash state_hash_function() {
    return g_state_hash.load();
}
void set_state_hash_function(StateHash hash) {
    g_state_hash.store(hash);
}
void register_movie_ram(const uint8_t* rdram) {
    g_movie_ram.store(rdram);
}

bool movie_playing() {
    const uint8_t* ram = g_movie_ram.load();
    // Until register_movie_ram has supplied the RAM, the answer is that no movie is playing.
    return ram && guest_word(ram, kMoviePlayingWord) != 0;
}

} // namespace qor_host
