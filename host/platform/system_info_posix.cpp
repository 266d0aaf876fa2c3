// System information from uname, procfs and sysfs.
#include "host/diag/system_info.h"
#include "setup/power/power_state.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace qor_host {
namespace {

bool g_timer_period = false;

// Gives an empty string when the file cannot be opened, as with sysfs entries that this machine
// does not have.
std::string first_line(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

// Takes the first matching line, so the first processor listed stands for all. A line of "model
// name", a tab and ": Some CPU" gives "Some CPU"; a cpuinfo without such a line gives an empty
// string.
std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) break;
        std::size_t start = colon + 1;
        while (start < line.size() && line[start] == ' ')
            ++start;
        return line.substr(start);
    }
    return {};
}

// "AC" when a mains supply is online, "battery" when a battery is there beside an offline mains, else empty.
std::string power_source() {
    bool mains_seen = false, mains_online = false, battery = false;
    for (const qor_setup::PowerSupplyRecord& supply : qor_setup::read_power_supplies("")) {
        if (supply.type == "Mains") {
            mains_seen = true;
            // One supply online is enough, even when other mains supplies are listed as offline.
            if (supply.online == "1") mains_online = true;
        } else if (supply.type == "Battery") {
            battery = true;
        }
    }
    if (mains_online) return "AC";
    if (mains_seen && battery) return "battery";
    return {};
}

} // namespace

SystemInfo read_system_info() {
    SystemInfo info;
    utsname u{};
    if (::uname(&u) == 0) info.os = std::string(u.sysname) + " " + u.release + " (" + u.machine + ")";
    const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which must not be turned into a huge unsigned count.
    info.logical_cpus = cpus > 0 ? uint32_t(cpus) : 0;
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
    // Widened to 64 bits before multiplying, then shifted from bytes to MiB: 4,194,304 pages of
    // 4096 bytes make 17,179,869,184 bytes, or 16,384 MiB.
    if (pages > 0 && page > 0) info.ram_mib = (uint64_t(pages) * uint64_t(page)) >> 20;
    info.cpu = cpu_model();
    timespec res{};
    if (::clock_getres(CLOCK_MONOTONIC, &res) == 0) {
        char text[32];
        // Seconds and nanoseconds are both brought to milliseconds, so 0 s and 4,000,000 ns give
        // "4.000 ms".
        std::snprintf(text, sizeof text, "%.3f ms", double(res.tv_sec) * 1e3 + double(res.tv_nsec) / 1e6);
        info.timer = text;
    }
    // The governor of cpu0 stands for the whole machine; the field is empty where the kernel
    // offers no cpufreq entry.
    info.power_plan = first_line("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
    info.power_source = power_source();
    return info;
}

// The monotonic clock already resolves below a millisecond; only the pairing is kept.
void begin_timer_period() {
    g_timer_period = true;
}
void end_timer_period() {
    g_timer_period = false;
}

ProcessUsage read_process_usage() {
    ProcessUsage usage;
    rusage ru{};
    if (::getrusage(RUSAGE_SELF, &ru) == 0) {
        // User and system time are added up over the threads of the process: 1.5 s of user and
        // 0.25 s of system time give 1,750,000. This can therefore grow faster than the wall
        // clock.
        usage.cpu_us = uint64_t(ru.ru_utime.tv_sec) * 1'000'000 + uint64_t(ru.ru_utime.tv_usec) +
                       uint64_t(ru.ru_stime.tv_sec) * 1'000'000 + uint64_t(ru.ru_stime.tv_usec);
    }
    std::ifstream statm("/proc/self/statm");
    // The first two numbers in statm are total and resident size, counted in pages. The total is
    // read just to reach the second one, and a failed read leaves the field as ProcessUsage set
    // it.
    unsigned long long size = 0, resident = 0;
    if (statm >> size >> resident) usage.working_set_bytes = resident * uint64_t(::sysconf(_SC_PAGE_SIZE));
    return usage;
}

// There is no system event log of display-driver resets to read here.
void report_windows_events(std::time_t) {}

} // namespace qor_host
