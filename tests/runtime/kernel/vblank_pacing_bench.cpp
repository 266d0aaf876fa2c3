// A busy guest on the real host clock for a number of seconds (10 by default): prints the vblanks per
// host second that the scheduler's pacing gave it.
#include "tests/runtime/kernel/kernel_test_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace ee_ctx;

namespace {
EeScheduler* g_sched;
std::chrono::steady_clock::time_point g_end;
void busy_fn(uint8_t*, R5900Context* c, PS2Runtime*) {
    g_sched->advanceCycles(2000); // a guest that is always faster than the console
    if ((g_sched->cycles() & 0xFFFFF) < 2000 && std::chrono::steady_clock::now() >= g_end)
        g_sched->requestStop();
    set_pc(*c, 0x1000);
}
} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    TestKernelHost host;
    EeScheduler real(host); // the steady host clock
    g_sched = &real;
    host.table[0x1000 >> 2] = busy_fn;
    set_pc(host.main, 0x1000);
    real.reset(host.ram, host.main);
    const auto start = std::chrono::steady_clock::now();
    g_end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(seconds));
    real.run();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = static_cast<double>(real.vblankCount()) / elapsed;
    std::printf("%llu vblanks in %.3f s: %.3f per second (%.2f%% from 60)\n",
                static_cast<unsigned long long>(real.vblankCount()), elapsed, rate,
                (rate - 60.0) / 60.0 * 100.0);
    return 0;
}
