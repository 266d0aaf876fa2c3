/*
 * Prints three periodic traces, each switched by an environment variable, from what a TraceSource
 * reports at a given blank: kernel threads and semaphores, IOP progress with its services, and a
 * hash of guest RAM. The first two run at every 60th blank, the third at an interval read from its
 * variable. trace_iop remembers the counters of its previous line to print growth and rate, and
 * its first line also triggers the optional IOP memory dump. That memory is a plain global without
 * a lock, so the calls belong on one thread.
 */
#include "host/diag/traces.h"

#include "host/diag/guest_ram_hash.h"
#include "host/base/host_env.h"
#include "host/diag/log_format.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace qor_host {
namespace {

constexpr uint64_t kTraceEvery = 60;
constexpr std::size_t kFieldPrefixLimit = 95;

struct Switches {
    bool threads = false;
    bool iop = false;
    uint64_t state_interval = 0;
};

const Switches& switches() {
    // Evaluated once, at first use, so the switches stay fixed for the rest of the run.
    static const Switches s = [] {
        Switches v;
        v.threads = env_is_one("QOR_TRACE_THREADS");
        v.iop = env_is_one("QOR_TRACE_IOP");
        const std::string state = env_text("QOR_TRACE_STATE");
        // Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0. Text that holds no
        // number gives 0, which leaves the trace off.
        v.state_interval = state.empty() ? 0 : std::strtoull(state.c_str(), nullptr, 0);
        return v;
    }();
    return s;
}

const char* thread_state_name(uint8_t state) {
    static const char* const names[] = {"run", "ready", "wait", "waitsusp", "susp", "dormant"};
    return state < 6 ? names[state] : "?";
}

struct IopTraceMemory {
    uint64_t cycles = 0, instructions = 0, time_ns = 0;
    bool dumped = false;
};
IopTraceMemory g_iop;
bool g_hash_cost_reported = false;

uint64_t now_ns() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

} // namespace

uint64_t trace_state_interval() {
    return switches().state_interval;
}

// For QOR_TRACE_STATE the presence of the variable is enough: a value of 0 asks for the counters
// although trace_state then prints nothing.
bool frame_counters_wanted() {
    return env_is_one("QOR_TRACE_FRAMES") || env_is_one("QOR_TRACE_THREADS") || env_is_one("QOR_TRACE_IOP") ||
           std::getenv("QOR_TRACE_STATE") != nullptr;
}

std::string service_field_text(const std::vector<IopTraceStatus::Field>& fields) {
    std::string text;
    for (const auto& f : fields) {
        if (f.value == 0) continue;
        std::string prefix = " " + f.name + "=" + (f.hex ? "0x" : "");
        // Only the prefix is cut, before the value is appended, so a long name never costs digits.
        // A hexadecimal field "pending" of 255 gives " pending=0xFF".
        if (prefix.size() > kFieldPrefixLimit) prefix.resize(kFieldPrefixLimit);
        char value[24];
        std::snprintf(value, sizeof value, f.hex ? "%llX" : "%llu", static_cast<unsigned long long>(f.value));
        text += prefix + value;
    }
    return text;
}

void trace_threads(TraceSource& source, uint64_t blank) {
    // Blank 0 passes the test as well, so lines come at 0, 60, 120 and so on.
    if (!switches().threads || blank % kTraceEvery != 0) return;
    const EeKernelSnapshot snap = source.kernel_snapshot();
    log_printf(stderr, "[qor-threads] vsync %llu running=%d threads=%zu\n",
               static_cast<unsigned long long>(blank), int(snap.currentThread), snap.threads.size());
    for (const auto& t : snap.threads) {
        log_printf(
            stderr,
            "[qor-threads]   t%d %s prio %d/%d pc=0x%08X ra=0x%08X entry=0x%08X wait=%d/%d susp=%d wake=%u "
            "stack=0x%08X+0x%X gp=0x%08X\n",
            int(t.id), thread_state_name(t.state), t.initialPriority, t.currentPriority, t.pc, t.ra, t.entry,
            int(t.waitKind), int(t.waitObject), int(t.suspendCount), t.wakeupCount, t.stack, t.stackSize,
            t.threadGp);
    }
    for (const auto& s : snap.semaphores)
        log_printf(stderr, "[qor-threads]   sema %d count=%d max=%d waiters=%u\n", int(s.id), int(s.count),
                   int(s.maxCount), s.waiters);
}

void trace_iop(TraceSource& source, uint64_t blank) {
    if (!switches().iop || blank % kTraceEvery != 0) return;
    const IopTraceStatus status = source.iop_status();
    const uint64_t now = now_ns();
    // A stored time of 0 means that no line has been printed yet. The first line therefore shows
    // dt and rate as 0, while its growth figures count from zero.
    const double dt = g_iop.time_ns == 0 ? 0.0 : double(now - g_iop.time_ns) / 1e9;
    const uint64_t grown = status.instructions - g_iop.instructions;
    // Growth of 72,000,000 instructions over 2 seconds gives 36,000,000. Testing dt keeps the
    // first line from dividing by zero.
    const uint64_t rate = dt > 0 ? uint64_t(double(grown) / dt) : 0;
    log_printf(
        stderr,
        "[qor-iop] vsync %llu cycles=%llu (+%llu) instructions=%llu (+%llu) dt=%.2fs instrPerSecond=%llu "
        "modules=%u threads=%u rpcServers=%u\n",
        static_cast<unsigned long long>(blank), static_cast<unsigned long long>(status.cycles),
        static_cast<unsigned long long>(status.cycles - g_iop.cycles),
        static_cast<unsigned long long>(status.instructions), static_cast<unsigned long long>(grown), dt,
        static_cast<unsigned long long>(rate), status.modules, status.threads, status.rpc_servers);
    for (const auto& s : status.services)
        log_printf(stderr, "[qor-iop]   service %-12s active=%d sids=%zu%s\n", s.name.c_str(),
                   s.active ? 1 : 0, s.sids, service_field_text(s.fields).c_str());
    // Stored only after printing, because the line above still needs the old values for its
    // differences.
    g_iop.cycles = status.cycles;
    g_iop.instructions = status.instructions;
    g_iop.time_ns = now;
    if (!g_iop.dumped) {
        // Set before the call, so the dump gets one attempt per process, even if the read fails or
        // no dump was asked for.
        g_iop.dumped = true;
        dump_iop_ram(source);
    }
}

void dump_iop_ram(TraceSource& source) {
    const std::string text = env_text("QOR_IOP_DUMP");
    if (std::getenv("QOR_IOP_DUMP") == nullptr) return;
    // A set variable without a number in it parses as 0, so the dump starts at address 0. The mask
    // keeps the address within 32 bits.
    const unsigned long address = std::strtoul(text.c_str(), nullptr, 0) & 0xFFFFFFFFul;
    uint8_t bytes[256];
    if (!source.iop_read(uint32_t(address), bytes, sizeof bytes)) {
        log_printf(stderr, "[qor-iop] cannot read 0x%lX from IOP RAM\n", address);
        return;
    }
    for (unsigned line = 0; line < 16; ++line) {
        log_printf(stderr, "[qor-iop-dump] 0x%08lX:", address + line * 16);
        for (unsigned w = 0; w < 4; ++w) {
            const uint8_t* p = bytes + line * 16 + w * 4;
            // Built byte by byte as a little-endian word, whatever the host's byte order: 78 56 34
            // 12 prints as 0x12345678.
            log_printf(stderr, " 0x%08X",
                       uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        }
        log_printf(stderr, "\n");
    }
}

void trace_state(TraceSource& source, uint64_t blank) {
    const uint64_t every = switches().state_interval;
    // Zero has to be tested first, since it would otherwise be the divisor of the remainder.
    if (every == 0 || blank % every != 0) return;
    const uint8_t* ram = source.rdram();
    if (!ram) return;
    const auto t0 = std::chrono::steady_clock::now();
    const uint64_t hash = guest_ram_hash(ram);
    // The clock is read again right after the first hash, so the figure covers the hashing alone
    // and not the dump or the output.
    if (!g_hash_cost_reported) {
        g_hash_cost_reported = true;
        log_printf(stderr, "[qor] state: hashing guest RAM costs %.1f ms per line\n",
                   std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const std::string dump = env_text("QOR_STATE_DUMP");
    const std::string at = env_text("QOR_STATE_DUMP_AT");
    if (!dump.empty() && !at.empty()) {
        const uint64_t when = std::strtoull(at.c_str(), nullptr, 0);
        // Reached only at blanks that the interval lets through: with an interval of 60 a dump
        // asked for at blank 120 is written, one asked for at 90 is not.
        if (when != 0 && when == blank) {
            if (std::FILE* f = std::fopen(dump.c_str(), "wb")) {
                const std::size_t n = std::fwrite(ram, 1, kGuestRamBytes, f);
                std::fclose(f);
                // n is what fwrite accepted; a figure below 33554432 tells of a short write.
                log_printf(stderr, "[qor] state: dump %s at blank %llu (%zu bytes)\n", dump.c_str(),
                           static_cast<unsigned long long>(blank), n);
            } else {
                log_printf(stderr, "[qor] state: cannot write %s\n", dump.c_str());
            }
        }
    }
    const IopTraceStatus status = source.iop_status();
    // Counters and hash share one line, so the first line that differs between two runs narrows
    // their divergence down to one interval.
    log_printf(stderr,
               "[qor] state blank=%llu eeCycle=%llu iopCycles=%llu iopInstructions=%llu ramHash=%016llx\n",
               static_cast<unsigned long long>(blank), static_cast<unsigned long long>(source.ee_cycles()),
               static_cast<unsigned long long>(status.cycles),
               static_cast<unsigned long long>(status.instructions), static_cast<unsigned long long>(hash));
}

} // namespace qor_host
