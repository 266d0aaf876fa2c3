// Sampling by a timer signal sent to the sampled thread; its handler reads the interrupted registers.
#include "host/diag/profiler.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <thread>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace qor_host {
namespace {

// Shared by the sampled thread, whose signal handler fills ip and sp_value, and the sampler
// thread, which reads them after waiting on taken. The sampled thread has to stay alive until
// stop_sampler returns, as signals are sent to it by its handle.
struct Sampler {
    bool active = false;
    pthread_t target{};
    clockid_t target_clock{};
    bool clock_ok = false;
    std::atomic<bool> stop{false};
    std::thread thread;
    sem_t taken;
    std::atomic<uint64_t> ip{0};
    // Holds the 8 bytes found at the top of the stack, not the stack pointer itself.
    std::atomic<uint64_t> sp_value{0};
    std::atomic<bool> want_caller{false};
};

Sampler g_sampler;

// SIGRTMIN is a run-time value in glibc, hence a function and not a constant.
int sample_signal() {
    return SIGRTMIN + 4;
}

void on_sample_signal(int, siginfo_t*, void* context) {
    // The handler runs between two instructions of other code, which may be about to read errno.
    const int saved_errno = errno;
    uint64_t ip = 0, caller = 0;
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    ip = uint64_t(uc->uc_mcontext.gregs[REG_RIP]);
    if (g_sampler.want_caller.load(std::memory_order_relaxed)) {
        // The stack pointer of the interrupted code is a live address of this thread's stack.
        const auto* sp = reinterpret_cast<const uint64_t*>(uc->uc_mcontext.gregs[REG_RSP]);
        if (sp) std::memcpy(&caller, sp, sizeof caller);
    }
#endif
    // Both values are stored before the post, so the sampler thread finds them there when it
    // wakes. On other processors than x86-64 both are 0.
    g_sampler.ip.store(ip, std::memory_order_relaxed);
    g_sampler.sp_value.store(caller, std::memory_order_relaxed);
    sem_post(&g_sampler.taken);
    errno = saved_errno;
}

uint64_t clock_ns(clockid_t clock, bool& ok) {
    timespec ts{};
    ok = clock_gettime(clock, &ts) == 0;
    return ok ? uint64_t(ts.tv_sec) * 1'000'000'000ull + uint64_t(ts.tv_nsec) : 0;
}

void sampler_thread() {
    const bool callers = profile_callers_enabled();
    g_sampler.want_caller = callers;
    bool cycle_ok = false;
    uint64_t last_cycle = g_sampler.clock_ok ? clock_ns(g_sampler.target_clock, cycle_ok) : 0;
    while (!g_sampler.stop.load()) {
        // One wait of 1 ms per round, so at most about 1000 samples a second.
        timespec delay{0, 1'000'000};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &delay, nullptr);
        if (g_sampler.stop.load()) break;
        if (cycle_ok && last_cycle != 0) {
            bool ok = false;
            const uint64_t now = clock_ns(g_sampler.target_clock, ok);
            // An unchanged CPU clock means that the thread has not run since the last look.
            // Skipping it leaves out time spent asleep or blocked; without a usable clock each
            // round takes a sample.
            if (!ok || now == last_cycle) continue;
            last_cycle = now;
        }
        if (pthread_kill(g_sampler.target, sample_signal()) != 0) continue;
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        // sem_timedwait takes an absolute CLOCK_REALTIME time, here 20 ms ahead. The nanoseconds
        // must stay below one second: 990,000,000 becomes 1,010,000,000, which is carried to
        // 10,000,000 and one more second.
        deadline.tv_nsec += 20'000'000;
        if (deadline.tv_nsec >= 1'000'000'000) {
            deadline.tv_nsec -= 1'000'000'000;
            ++deadline.tv_sec;
        }
        while (sem_timedwait(&g_sampler.taken, &deadline) != 0) {
            if (errno != EINTR) break;
        }
        // Taking the address also clears it, so a round without a new sample finds 0 and records
        // nothing.
        const uint64_t ip = g_sampler.ip.exchange(0);
        if (ip != 0) profile_record_sample(ip, g_sampler.sp_value.load());
    }
}

// Called by dl_iterate_phdr for each loaded object; returning 0 continues the walk. The range
// spans the lowest to the highest loadable segment, gaps included: segments 0x0-0x1000 and
// 0x2000-0x3500 loaded at 0x10000 give 0x10000 to 0x13500.
int add_module(dl_phdr_info* info, size_t, void* data) {
    auto& modules = *static_cast<std::vector<ProfileModule>*>(data);
    uint64_t lo = UINT64_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        lo = std::min<uint64_t>(lo, ph.p_vaddr);
        hi = std::max<uint64_t>(hi, ph.p_vaddr + ph.p_memsz);
    }
    // Without a loadable segment, lo keeps its maximum and hi stays 0.
    if (lo > hi) return 0;
    ProfileModule m;
    m.base = info->dlpi_addr + lo;
    m.end = info->dlpi_addr + hi;
    // The main program is listed with an empty name, so its path comes from /proc/self/exe.
    // readlink adds no terminating zero, hence the explicit length.
    if (info->dlpi_name && *info->dlpi_name) {
        m.path = info->dlpi_name;
    } else {
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return 0;
        m.path.assign(exe, size_t(n));
    }
    modules.push_back(std::move(m));
    return 0;
}

} // namespace

// Call it on the thread to be profiled, as the caller becomes the target. While a sampler is
// active, another call returns true and keeps the first target.
bool start_sampler(std::string& error) {
    if (g_sampler.active) return true;
    struct sigaction sa {};
    sa.sa_sigaction = on_sample_signal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    if (sigaction(sample_signal(), &sa, nullptr) != 0 || sem_init(&g_sampler.taken, 0, 0) != 0) {
        error = "cannot set up the sampling signal (error " + std::to_string(errno) + ")";
        return false;
    }
    g_sampler.target = pthread_self();
    g_sampler.clock_ok = pthread_getcpuclockid(g_sampler.target, &g_sampler.target_clock) == 0;
    g_sampler.stop = false;
    try {
        g_sampler.thread = std::thread(sampler_thread);
    } catch (...) {
        sem_destroy(&g_sampler.taken);
        error = "cannot start the sampler thread";
        return false;
    }
    g_sampler.active = true;
    return true;
}

void stop_sampler() {
    if (!g_sampler.active) return;
    // The join comes before sem_destroy, because the sampler thread may still be waiting on the
    // semaphore.
    g_sampler.stop = true;
    g_sampler.thread.join();
    sem_destroy(&g_sampler.taken);
    g_sampler.active = false;
}

uint64_t thread_cpu_time_ns() {
    bool ok = false;
    return clock_ns(CLOCK_THREAD_CPUTIME_ID, ok);
}

void list_process_modules(std::vector<ProfileModule>& modules) {
    modules.clear();
    dl_iterate_phdr(add_module, &modules);
}

} // namespace qor_host
