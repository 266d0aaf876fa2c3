#include "common/Timer.h"
#include "common/TimerPlatform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/utsname.h>
#include <unistd.h>

// The counter is the monotonic clock in nanoseconds.
u64 TimerPlatform::CounterFrequency() {
    return 1'000'000'000ull;
}

u64 TimerPlatform::CounterValue() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1'000'000'000ull + static_cast<u64>(ts.tv_nsec);
}

void SleepUntilTicks(u64 deadline) {
    if (deadline <= TimerPlatform::CounterValue()) return;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(deadline / 1'000'000'000ull);
    ts.tv_nsec = static_cast<long>(deadline % 1'000'000'000ull);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void SleepMilliseconds(u32 ms) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

u64 GetAvailablePhysicalMemory() {
    // The kernel's estimate of what can be had without swapping counts the page cache it would drop; the
    // free page count alone is near zero on a machine that has read a lot.
    if (std::FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, meminfo))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
        std::fclose(meminfo);
        if (found) return static_cast<u64>(kib) * 1024;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages < 0 || page_size < 0) return 0;
    return static_cast<u64>(pages) * static_cast<u64>(page_size);
}

std::string GetOSVersionString() {
    utsname name;
    if (uname(&name) != 0) return "Unsupported Operating System!";
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

// No screen saver control exists here.
bool InhibitDisplaySleep(bool inhibit) {
    return true;
}

// No system sound player exists here: the host installs one (SDL stays in the host).
namespace {
std::atomic<PlaySoundHook> s_play_sound{nullptr};
}

void SetPlaySoundHook(PlaySoundHook hook) {
    s_play_sound = hook;
}

bool PlaySoundAsync(const char* path) {
    const PlaySoundHook hook = s_play_sound;
    return hook && path && *path && hook(path);
}

// No registry here: the processor speed comes from the kernel's frequency report.
u64 GetCPUTicksPerSecondFromRegistry() {
    static u64 s_cached = 0;
    if (s_cached != 0) return s_cached;
    if (std::FILE* fp = std::fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "r")) {
        unsigned long long khz = 0;
        if (std::fscanf(fp, "%llu", &khz) == 1) s_cached = khz * 1000ull;
        std::fclose(fp);
    }
    if (s_cached == 0) {
        if (std::FILE* fp = std::fopen("/proc/cpuinfo", "r")) {
            char line[256];
            while (std::fgets(line, sizeof(line), fp)) {
                double mhz;
                if (std::strncmp(line, "cpu MHz", 7) == 0 &&
                    std::sscanf(std::strchr(line, ':') + 1, "%lf", &mhz) == 1) {
                    s_cached = static_cast<u64>(mhz) * 1'000'000ull;
                    break;
                }
            }
            std::fclose(fp);
        }
    }
    return s_cached;
}
