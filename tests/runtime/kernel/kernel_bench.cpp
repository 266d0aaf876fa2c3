// Cost of one dispatch, of a guest thread switch, and of a semaphore signal-and-wait round trip.
#include "tests/runtime/kernel/kernel_test_host.h"

#include <benchmark/benchmark.h>

using namespace ee_ctx;

namespace {

// Plain guest functions (no std::function in the table) so that the figures are the scheduler's own.
TestKernelHost* g_host;
// Calls left in the current iteration. Each benchmark refills it before start, because the
// previous run has used it up.
int64_t g_left;

// Points pc back at itself, so the scheduler dispatches it again until the millionth call requests
// a stop.
void spin_fn(uint8_t*, R5900Context* c, PS2Runtime*) {
    if (--g_left <= 0) g_host->sched->requestStop();
    set_pc(*c, 0x1000);
}

void BM_Dispatch(benchmark::State& state) {
    TestKernelHost host;
    g_host = &host;
    // The table has one entry per 4-byte instruction address, so 0x1000 is index 0x400. Written
    // directly, the entry skips the trampoline that TestKernelHost::fn installs.
    host.table[0x1000 >> 2] = spin_fn;
    for (auto _ : state) {
        g_left = 1'000'000;
        host.start(0x1000);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_Dispatch)->Unit(benchmark::kMillisecond);

// Two threads at one priority hand over with RotateThreadReadyQueue: one switch per call.
void rotate_fn(uint8_t* rdram, R5900Context* c, PS2Runtime* rt) {
    if (--g_left <= 0) g_host->sched->requestStop();
    // Set before the syscall, which may switch threads: the context must already say where this
    // thread continues.
    set_pc(*c, 0x2000);
    set_gpr_u64(*c, kA0, 0);
    ps2_syscalls::RotateThreadReadyQueue(rdram, c, rt);
}

void main_fn(uint8_t* rdram, R5900Context* c, PS2Runtime* rt) {
    EeScheduler& s = *g_host->sched;
    s.ensureCurrentThread(c, rdram);
    EeThreadParams p;
    p.entry = 0x2000;
    p.initialPriority = 10;
    p.stack = 0x200000;
    p.stackSize = 0x1000;
    s.startThread(s.createThread(p), 0, *c, false);
    // p is used again with only the stack changed; the two areas lie 0x10000 apart and take 0x1000
    // each, so they do not overlap.
    p.stack = 0x210000;
    s.startThread(s.createThread(p), 0, *c, false);
    set_pc(*c, 0);
}

void BM_ThreadSwitch(benchmark::State& state) {
    TestKernelHost host;
    g_host = &host;
    host.table[0x1000 >> 2] = main_fn;
    host.table[0x2000 >> 2] = rotate_fn;
    for (auto _ : state) {
        g_left = 100'000;
        host.start(0x1000);
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ThreadSwitch)->Unit(benchmark::kMillisecond);

// Ping waits on A and signals B; pong waits on B and signals A. One item = one signal and one wait each way.
uint32_t g_semA, g_semB;
void call_sema(GuestFunction f, uint32_t id, uint8_t* rdram, R5900Context* c, PS2Runtime* rt) {
    set_gpr_u64(*c, kA0, id);
    f(rdram, c, rt);
}
// Each half of the loop is a separate function at its own pc, since a thread that blocks goes on
// at an address: 0x3000 signals B, 0x3004 waits on A and leads back to 0x3000.
void ping_fn(uint8_t* rdram, R5900Context* c, PS2Runtime* rt) {
    if (--g_left <= 0) g_host->sched->requestStop();
    set_pc(*c, 0x3004);
    call_sema(ps2_syscalls::SignalSema, g_semB, rdram, c, rt);
}
void ping_wait_fn(uint8_t* rdram, R5900Context* c, PS2Runtime* rt) {
    set_pc(*c, 0x3000);
    call_sema(ps2_syscalls::WaitSema, g_semA, rdram, c, rt);
}
// Waits first, so pong depends on ping's signal to proceed; 0x4004 then answers on A and leads
// back to 0x4000.
void pong_fn(uint8_t* rdram, R5900Context* c, PS2Runtime* rt) {
    set_pc(*c, 0x4004);
    call_sema(ps2_syscalls::WaitSema, g_semB, rdram, c, rt);
}
void pong_signal_fn(uint8_t* rdram, R5900Context* c, PS2Runtime* rt) {
    set_pc(*c, 0x4000);
    call_sema(ps2_syscalls::SignalSema, g_semA, rdram, c, rt);
}
void sema_main_fn(uint8_t* rdram, R5900Context* c, PS2Runtime* rt) {
    EeScheduler& s = *g_host->sched;
    s.ensureCurrentThread(c, rdram);
    // Created anew in each iteration, since start resets the scheduler; the step functions find
    // the ids in globals.
    g_semA = static_cast<uint32_t>(s.createSema(0, 1, 0, 0));
    g_semB = static_cast<uint32_t>(s.createSema(0, 1, 0, 0));
    EeThreadParams p;
    p.initialPriority = 10;
    p.entry = 0x3000;
    p.stack = 0x200000;
    p.stackSize = 0x1000;
    s.startThread(s.createThread(p), 0, *c, false);
    p.entry = 0x4000;
    p.stack = 0x210000;
    s.startThread(s.createThread(p), 0, *c, false);
    set_pc(*c, 0);
}

void BM_SemaphoreRoundTrip(benchmark::State& state) {
    TestKernelHost host;
    g_host = &host;
    host.table[0x1000 >> 2] = sema_main_fn;
    host.table[0x3000 >> 2] = ping_fn;
    host.table[0x3004 >> 2] = ping_wait_fn;
    host.table[0x4000 >> 2] = pong_fn;
    host.table[0x4004 >> 2] = pong_signal_fn;
    for (auto _ : state) {
        g_left = 100'000;
        host.start(0x1000);
    }
    // Only ping_fn counts g_left down, so one count stands for one trip round both loops.
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_SemaphoreRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
