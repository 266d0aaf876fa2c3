/*
 * Switches the calling thread's floating-point control word between the console's mode and the
 * host's. apply_fp_mode stores the host's word for the whole process before it changes anything,
 * and a HostFpScope loads that word and later puts back what it found, so scopes can nest. Before
 * apply_fp_mode has run, or after the restore, a new scope does nothing.
 */
#include "host/devices/gs/host_fp_mode.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <xmmintrin.h>
#define QOR_HAVE_MXCSR 1
#endif

namespace qor_host {
namespace {
std::atomic<uint32_t> g_host_mode{0};
std::atomic<bool> g_saved{false};
} // namespace

uint32_t current_fp_control() {
#ifdef QOR_HAVE_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

void set_fp_control(uint32_t value) {
#ifdef QOR_HAVE_MXCSR
    _mm_setcsr(value);
#else
    (void)value;
#endif
}

FpMode read_fp_mode() {
    const char* v = std::getenv("QOR_FP_MODE");
    if (!v || !*v || std::strcmp(v, "console") == 0) return FpMode::console;
    if (std::strcmp(v, "host") == 0) return FpMode::host;
    std::fprintf(stderr, "[qor] QOR_FP_MODE=\"%s\" is not console or host; using console\n", v);
    return FpMode::console;
}

// Call it once before each restore: in console mode a second call would store the console's word
// as the host's.
void apply_fp_mode(FpMode mode) {
    const uint32_t host = current_fp_control();
    g_host_mode.store(host);
    g_saved.store(true);
    if (mode == FpMode::console) {
        set_fp_control(kConsoleMxcsr);
        std::fprintf(
            stderr,
            "[qor] floating point: the game thread runs with the console's mode (round toward zero, FTZ "
            "and DAZ on), the host had 0x%04x\n",
            host);
    } else {
        std::fprintf(
            stderr,
            "[qor] floating point: QOR_FP_MODE=host, the game thread keeps the host's mode (0x%04x)\n", host);
    }
}

void restore_fp_mode() {
    // The control word belongs to a thread, so this must run on the thread that applied the mode.
    if (g_saved.exchange(false)) set_fp_control(g_host_mode.load());
}

HostFpScope::HostFpScope() {
    if (g_saved.load()) {
        active_ = true;
        saved_ = current_fp_control();
        set_fp_control(g_host_mode.load());
    }
}

HostFpScope::~HostFpScope() {
    if (active_) set_fp_control(saved_);
}

} // namespace qor_host
