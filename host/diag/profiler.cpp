/*
 * Collects address samples into a fixed buffer and turns them into a text report. thread_begin
 * allocates the buffers and starts the platform sampler, samples arrive through
 * profile_record_sample, thread_end stops the sampler, and profile_write_report counts equal
 * addresses, writes the file and frees the buffers. Begin, end and report hold one mutex, while
 * recording takes no lock and relies on the buffers being in place before the sampler starts.
 * Without a path in QOR_PROFILE, begin, end and report return at once.
 */
#include "host/diag/profiler.h"

#include "host/base/host_env.h"
#include "host/diag/log_format.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

namespace qor_host {
namespace {

// At the nominal 1000 samples a second the slots last about 1048 seconds, some 17 minutes; samples
// after that are only counted as lost. Each buffer takes 8 MiB.
constexpr uint32_t kSlots = 1'048'576;
// Keeps the low 48 bits of an address, which leaves the top 16 bits of a sample word for the blank
// tag.
constexpr uint64_t kAddressMask = 0xFFFFFFFFFFFFull;
constexpr unsigned kRateHz = 1000;

struct Profiler {
    std::mutex mutex;
    std::string path;
    std::string name = "?";
    std::unique_ptr<uint64_t[]> samples;
    std::unique_ptr<uint64_t[]> callers;
    uint32_t count = 0;
    std::atomic<uint64_t> lost{0};
    std::atomic<bool> accepting{false};
    bool sampling = false;
    bool reported = false;
    uint64_t start_ns = 0;
    uint64_t duration_us = 0;
    uint64_t cpu_start_ns = 0;
    uint64_t cpu_end_ns = 0;
    std::atomic<int32_t> blank{0};
};

Profiler& profiler() {
    static Profiler p;
    return p;
}

const std::string& report_path() {
    // Read once, at the first call; a later change of the variable has no effect.
    static const std::string path = env_text("QOR_PROFILE");
    return path;
}

uint64_t now_ns() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// The caller must hold p.mutex. Closes the wall-clock and CPU spans that thread_begin opened,
// after the sampler has been told to stop.
void stop_locked(Profiler& p) {
    stop_sampler();
    p.sampling = false;
    p.cpu_end_ns = thread_cpu_time_ns();
    p.duration_us = (now_ns() - p.start_ns) / 1000;
}

} // namespace

std::string hex64_text(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
    return text;
}

bool profile_enabled() {
    return !report_path().empty();
}
bool profile_callers_enabled() {
    return profiler().callers != nullptr;
}
void profile_set_blank(int32_t blank) {
    profiler().blank.store(blank, std::memory_order_relaxed);
}
int32_t profile_blank_tag() {
    return profiler().blank.load(std::memory_order_relaxed);
}

void thread_begin(const char* name) {
    if (!profile_enabled()) return;
    Profiler& p = profiler();
    std::lock_guard lock(p.mutex);
    // The samples stay allocated after thread_end until the report has been written, so a new
    // start before then is refused instead of overwriting them.
    if (p.samples || p.sampling) {
        log_printf(stderr, "[qor] profile: already sampling, ignoring thread_begin\n");
        return;
    }
    p.name = name ? name : "?";
    p.count = 0;
    p.lost = 0;
    p.reported = false;
    p.duration_us = p.cpu_start_ns = p.cpu_end_ns = 0;
    p.samples.reset(new (std::nothrow) uint64_t[kSlots]());
    if (!p.samples) {
        log_printf(stderr, "[qor] profile: cannot allocate the sample buffer (%u slots)\n", kSlots);
        return;
    }
    p.accepting = true;
    // Allocated before the sampler starts, so that recording finds the array in place. If the
    // allocation fails the run goes on without callers, because the pointer is tested for null
    // before it is used.
    if (env_switch_on("QOR_PROFILE_CALLERS")) p.callers.reset(new (std::nothrow) uint64_t[kSlots]());
    std::string error;
    if (start_sampler(error)) {
        p.sampling = true;
        p.start_ns = now_ns();
        p.cpu_start_ns = thread_cpu_time_ns();
    } else {
        log_printf(stderr, "[qor] profile: %s\n", error.c_str());
        // Dropping the buffers makes the report say that nothing was sampled and lets a later
        // thread_begin try again.
        p.samples.reset();
        p.callers.reset();
        p.accepting = false;
    }
}

void thread_end() {
    if (!profile_enabled()) return;
    Profiler& p = profiler();
    std::lock_guard lock(p.mutex);
    if (p.sampling) stop_locked(p);
}

void profile_record_sample(uint64_t address, uint64_t caller) {
    Profiler& p = profiler();
    if (!p.samples) return;
    if (p.accepting && p.count < kSlots) {
        if (p.callers) p.callers[p.count] = caller;
        // The blank number is cut to 16 bits and wraps: blank 65537 gets tag 1, and with address
        // 0x401000 the stored word is 0x0001000000401000.
        const uint64_t tag = uint64_t(uint16_t(p.blank.load(std::memory_order_relaxed)));
        p.samples[p.count] = (tag << 48) | (address & kAddressMask);
        ++p.count;
    } else {
        p.lost.fetch_add(1);
    }
}

void profile_write_report() {
    if (!profile_enabled()) return;
    Profiler& p = profiler();
    std::lock_guard lock(p.mutex);
    if (p.reported) return;
    // Set before the work begins, so a report that fails or finds no samples is not repeated;
    // thread_begin clears it for a new run.
    p.reported = true;
    if (p.sampling) stop_locked(p);
    if (!p.samples) {
        log_printf(stderr, "[qor] profile: nothing was sampled (see the reason above)\n");
        return;
    }
    // The tag is masked off, so hits on one address during different blanks are counted together.
    std::map<uint64_t, uint64_t> by_address;
    for (uint32_t i = 0; i < p.count; ++i)
        ++by_address[p.samples[i] & kAddressMask];
    std::vector<std::pair<uint64_t, uint64_t>> hits(by_address.begin(), by_address.end());
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
        // Highest count first; equal counts go by ascending address, which makes the order
        // independent of how the sort treats ties.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::vector<ProfileModule> modules;
    list_process_modules(modules);
    struct CallerHit {
        uint64_t address, caller, count;
    };
    std::vector<CallerHit> caller_hits;
    if (p.callers) {
        std::map<std::pair<uint64_t, uint64_t>, uint64_t> pairs;
        for (uint32_t i = 0; i < p.count; ++i)
            ++pairs[{p.samples[i] & kAddressMask, p.callers[i] & kAddressMask}];
        for (const auto& [key, n] : pairs)
            caller_hits.push_back({key.first, key.second, n});
        std::sort(caller_hits.begin(), caller_hits.end(), [](const CallerHit& a, const CallerHit& b) {
            if (a.count != b.count) return a.count > b.count;
            if (a.address != b.address) return a.address < b.address;
            return a.caller < b.caller;
        });
    }

    const std::filesystem::path path(report_path());
    std::error_code ec;
    // An error left in ec is not looked at here; if the directory is missing, opening the file
    // below fails and is logged.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) {
            log_printf(stderr, "[qor] profile: cannot write %s\n", report_path().c_str());
        } else {
            // The comparison guards an unsigned subtraction, which would wrap to a huge number if
            // the end lay below the start.
            const uint64_t cpu_us =
                p.cpu_end_ns >= p.cpu_start_ns ? (p.cpu_end_ns - p.cpu_start_ns) / 1000 : 0;
            out << "# qor profile 1\n"
                << "rate_hz " << kRateHz << "\n"
                << "thread " << p.name << "\n"
                << "duration_us " << p.duration_us << "\n"
                << "cpu_us " << cpu_us << "\n"
                << "samples_taken " << p.count << "\n"
                << "samples_lost " << p.lost.load() << "\n"
                << "addresses " << hits.size() << "\n"
                << "modules " << modules.size() << "\n";
            for (const auto& m : modules)
                out << "module " << hex64_text(m.base) << " " << hex64_text(m.end) << " "
                    << hex64_text(m.reserved) << " " << m.path << "\n";
            for (const auto& [address, n] : hits)
                out << hex64_text(address) << " " << n << "\n";
            if (p.callers) {
                out << "callers " << caller_hits.size() << "\n";
                for (const auto& h : caller_hits)
                    out << hex64_text(h.address) << " " << hex64_text(h.caller) << " " << h.count << "\n";
            }
            // Flushing first brings errors of buffered writes into the stream state before it is
            // tested.
            out.flush();
            if (!out) {
                log_printf(stderr, "[qor] profile: error while writing %s\n", report_path().c_str());
            } else {
                log_printf(
                    stderr,
                    "[qor] profile: %llu samples (%llu lost, %zu addresses) of thread '%s' written to %s\n",
                    static_cast<unsigned long long>(p.count), static_cast<unsigned long long>(p.lost.load()),
                    hits.size(), p.name.c_str(), report_path().c_str());
            }
        }
    }
    // One line per sample in recording order, unlike the summed report, so that hits can be
    // followed from blank to blank. The number printed is the 16-bit tag.
    if (env_switch_on("QOR_PROFILE_BLANKS")) {
        std::ofstream blanks(report_path() + ".blanks", std::ios::binary | std::ios::trunc);
        for (uint32_t i = 0; blanks && i < p.count; ++i)
            blanks << (p.samples[i] >> 48) << " " << hex64_text(p.samples[i] & kAddressMask) << "\n";
    }
    // With the samples gone, thread_begin accepts a new run.
    p.samples.reset();
    p.callers.reset();
    p.accepting = false;
}

} // namespace qor_host
