/*
 * Gathers figures about the calls the link forwards and reports them in two ways: a replayable
 * text log and summaries on stderr. The note functions feed counters, a shadow of the last value
 * written to each register and a short ring of recent writes; spu2_note_advanced prints a summary
 * for each second's worth of cycles. total_cycles runs regardless of settings and stamps the log,
 * while traced_cycles and interval_cycles move only when tracing is on. Totals stay cumulative,
 * and the last_ fields hold the previous summary's values for the growth figures.
 */
#include "host/devices/spu2/spu2_trace.h"

#include <cstdlib>
#include <cstring>

namespace qor_host {
namespace {

using ull = unsigned long long;

const char* const kGroupNames[kSpu2GroupCount] = {"v0", "c0", "k0", "r0", "p0", "v1", "c1", "k1", "r1", "p1"};

// Last value written to a register of the given core, or 0 if none was. The second core lies 0x400
// higher, so offset 0x19A of core 1 reads entry 0x59A; the mask keeps the index within the 2048
// entries.
uint16_t core_word(const Spu2Trace& t, int core, uint32_t offset) {
    return t.shadow[(offset + (core ? 0x400u : 0u)) & 0x7FF];
}

} // namespace

void spu2_trace_setup(Spu2Trace& t) {
    const char* trace = std::getenv("QOR_TRACE_SPU2");
    // Only the first character decides: a value starting with 1 turns tracing on.
    t.trace = trace && trace[0] == '1';
    const char* log = std::getenv("QOR_SPU2_CALLLOG");
    // A log that cannot be made is simply absent.
    if (log && *log) t.call_log = std::fopen(log, "w");
}

void spu2_trace_close_log(Spu2Trace& t) {
    if (t.call_log) std::fclose(t.call_log);
    // Clearing the pointer makes a second call harmless and stops further log lines.
    t.call_log = nullptr;
}

// Bit 0x400 picks the core and the low ten bits the range. For example, 0x5A0 gives offset 0x1A0,
// hence group 2, plus 5 for the second core: 7, named k1.
int spu2_register_group(uint32_t address) {
    const uint32_t o = address & 0x3FF;
    int g;
    if (o < 0x180) g = 0;
    else if (o >= 0x1A0 && o < 0x1A8) g = 2;
    else if (o >= 0x2E0 && o < 0x340) g = 3;
    else if (o >= 0x360) g = 4;
    else g = 1;
    return g + ((address & 0x400) ? 5 : 0);
}

const char* spu2_group_name(int group) {
    return group >= 0 && group < kSpu2GroupCount ? kGroupNames[group] : "?";
}

void spu2_note_write(Spu2Trace& t, uint32_t address, uint16_t value) {
    // The log and the trace are independent settings, so the line is written before the tracing
    // check.
    if (t.call_log) std::fprintf(t.call_log, "W %llu %x %x\n", ull(t.total_cycles), address, unsigned(value));
    if (!t.trace) return;
    const uint32_t reg = address & 0x7FF;
    ++t.writes;
    t.shadow[reg] = value;
    const int group = spu2_register_group(address);
    ++t.group_writes[group];
    ++t.group_writes_total[group];
    if (group == 0 || group == 5) ++t.voice_writes;
    const int core = (reg & 0x400) ? 1 : 0;
    switch (reg & 0x3FF) {
    // Key-on and key-off bits are only ever added, so each mask tells which voices were keyed at
    // least once. The first register carries voices 0-15, the next one voices 16-23: writing
    // 0x0003 to 0x1A2 sets bits 16 and 17.
    case 0x1A0: t.key_on[core] |= value; break;
    case 0x1A2: t.key_on[core] |= uint32_t(value & 0xFF) << 16; break;
    case 0x1A4: t.key_off[core] |= value; break;
    case 0x1A6: t.key_off[core] |= uint32_t(value & 0xFF) << 16; break;
    default: break;
    }
    const uint32_t o = reg & 0x3FF;
    // The registers the summaries label ATTR, IRQA and ADMAS keep a history of their writes. The
    // ring holds 48 entries, so the 49th write lands in slot 0 and replaces the oldest.
    if (o == 0x19A || o == 0x19C || o == 0x1B0) {
        t.write_log[size_t(t.write_log_count) % kSpu2WriteLogSize] = {t.traced_cycles, uint16_t(reg), value};
        ++t.write_log_count;
    }
}

void spu2_note_read(Spu2Trace& t, uint32_t address, uint16_t value) {
    if (!t.trace) return;
    ++t.read_count[address & 0x7FF];
    t.last_read[address & 0x7FF] = value;
}

void spu2_note_dma_write(Spu2Trace& t, uint32_t core, const uint8_t* data, uint32_t bytes) {
    // The per-core arrays have two entries; other core numbers are left out of the counts and the
    // log.
    if (core > 1) return;
    ++t.dma_count[core];
    if (t.call_log) {
        // The data as it went, so that the log replays the whole stream.
        std::fprintf(t.call_log, "D %llu %d %u", ull(t.total_cycles), int(core), bytes);
        if (data && bytes) std::fputc(' ', t.call_log);
        for (uint32_t i = 0; data && i < bytes; ++i) std::fprintf(t.call_log, "%02x", unsigned(data[i]));
        std::fputc('\n', t.call_log);
    }
    t.dma_bytes[core] += bytes;
    // Counts and bytes above are kept without tracing; the sample scan, which walks the whole
    // block, is not.
    if (!t.trace || bytes < 2 || !data) return;
    int32_t peak = t.dma_peak[core];
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        // Samples are signed 16-bit, low byte first: bytes 00 80 make -32768. Widening before the
        // negation lets its magnitude, 32768, fit. An odd last byte is ignored.
        const int16_t s = int16_t(uint16_t(data[i] | data[i + 1] << 8));
        const int32_t m = s < 0 ? -int32_t(s) : int32_t(s);
        if (m > peak) peak = m;
    }
    t.dma_peak[core] = peak;
}

void spu2_note_advance(Spu2Trace& t, uint64_t cycles) {
    // Added before the log line, which therefore carries the time after the advance: a first
    // advance of 768 cycles logs "A 768 768".
    t.total_cycles += cycles;
    if (t.call_log) std::fprintf(t.call_log, "A %llu %llu\n", ull(t.total_cycles), ull(cycles));
}

void spu2_note_advanced(Spu2Trace& t, uint64_t cycles) {
    if (!t.trace) return;
    t.interval_cycles += cycles;
    t.traced_cycles += cycles;
    // One long advance can cover several seconds, and the remainder carries over: 80,000,000
    // cycles from zero print two summaries and leave 6,272,000.
    while (t.interval_cycles >= kSpu2CyclesPerSecond) {
        t.interval_cycles -= kSpu2CyclesPerSecond;
        spu2_periodic_summary(t);
    }
}

// Prints the growth since the previous call, then moves the baselines, so each call starts a new
// interval.
void spu2_periodic_summary(Spu2Trace& t) {
    int top = 0;
    // On a tie the lower group wins; with no writes in the interval it stays at v0 with 0.
    for (int g = 1; g < kSpu2GroupCount; ++g)
        if (t.group_writes[g] > t.group_writes[top]) top = g;
    uint32_t top_read = 0;
    uint64_t top_growth = 0;
    for (uint32_t r = 0; r < 2048; ++r) {
        // Growth, not the total, picks the busiest register, so one read heavily long ago does not
        // hide the current one.
        const uint64_t growth = t.read_count[r] - t.read_count_at_summary[r];
        if (growth > top_growth) {
            top_growth = growth;
            top_read = r;
        }
        t.read_count_at_summary[r] = t.read_count[r];
    }
    // Read once, since the main thread may add to it meanwhile: the printed total and the next
    // baseline must be the same number.
    const uint64_t frames = t.frames_pulled.load(std::memory_order_relaxed);
    std::fprintf(stderr,
                 "[qor-spu2] t=%.1fs writes=%llu (+%llu) reads=%llu (+%llu) dma0=%llu/%lluB (+%llu/%lluB) "
                 "dma1=%llu/%lluB (+%llu/%lluB) dmaReads=%llu events1=%llu events4=%llu events7=%llu frames=%llu "
                 "(+%llu) topRegs=%s:%llu dmapeak0=%d dmapeak1=%d topRead=0x%03X:%04X(%llu)\n",
                 double(t.traced_cycles) / double(kSpu2CyclesPerSecond), ull(t.writes), ull(t.writes - t.last_writes),
                 ull(t.reads), ull(t.reads - t.last_reads), ull(t.dma_count[0]), ull(t.dma_bytes[0]),
                 ull(t.dma_count[0] - t.last_dma_count[0]), ull(t.dma_bytes[0] - t.last_dma_bytes[0]),
                 ull(t.dma_count[1]), ull(t.dma_bytes[1]), ull(t.dma_count[1] - t.last_dma_count[1]),
                 ull(t.dma_bytes[1] - t.last_dma_bytes[1]), ull(t.dma_read_count - t.last_dma_reads),
                 ull(t.events[1]), ull(t.events[4]), ull(t.events[7]), ull(frames), ull(frames - t.last_frames),
                 kGroupNames[top], ull(t.group_writes[top]), t.dma_peak[0], t.dma_peak[1], top_read,
                 unsigned(t.last_read[top_read]), ull(top_growth));
    for (int c = 0; c < 2; ++c) {
        // The peak covers one interval; its maximum is saved for the final summary before the
        // reset.
        if (t.dma_peak[c] > t.dma_peak_max[c]) t.dma_peak_max[c] = t.dma_peak[c];
        t.dma_peak[c] = 0;
    }
    for (int c = 0; c < 2; ++c) {
        const uint16_t attr = core_word(t, c, 0x19A);
        // The two cores' volume blocks lie 0x28 apart rather than 0x400, so the shadow is indexed
        // directly instead of through core_word.
        const uint32_t vol = c ? 0x788 : 0x760;
        std::fprintf(stderr,
                     "[qor-spu2]   core%d ATTR(0x%03X)=0x%04X%s%s MVOL=0x%04X/0x%04X KONever=0x%06X KOFFever=0x%06X "
                     "TSA(0x1A8)=0x%04X words[0x1B0..0x1BE]=%04X %04X %04X %04X %04X %04X %04X %04X "
                     "ESA(0x2E0)=0x%04X EEA(0x33C)=0x%04X voiceWrites=%llu\n",
                     c, c ? 0x59Au : 0x19Au, unsigned(attr), (attr & 1) ? " DMA=on" : " DMA=off",
                     (attr & 2) ? " MUTED" : "", unsigned(t.shadow[vol]), unsigned(t.shadow[vol + 2]), t.key_on[c],
                     t.key_off[c], unsigned(core_word(t, c, 0x1A8)), unsigned(core_word(t, c, 0x1B0)),
                     unsigned(core_word(t, c, 0x1B2)), unsigned(core_word(t, c, 0x1B4)),
                     unsigned(core_word(t, c, 0x1B6)), unsigned(core_word(t, c, 0x1B8)),
                     unsigned(core_word(t, c, 0x1BA)), unsigned(core_word(t, c, 0x1BC)),
                     unsigned(core_word(t, c, 0x1BE)), unsigned(core_word(t, c, 0x2E0)),
                     unsigned(core_word(t, c, 0x33C)), ull(t.voice_writes));
    }
    t.last_writes = t.writes;
    t.last_reads = t.reads;
    for (int c = 0; c < 2; ++c) {
        t.last_dma_count[c] = t.dma_count[c];
        t.last_dma_bytes[c] = t.dma_bytes[c];
    }
    t.last_dma_reads = t.dma_read_count;
    t.last_frames = frames;
    // Only the interval's counts are cleared; group_writes_total goes on for the final summary.
    std::memset(t.group_writes, 0, sizeof t.group_writes);
}

// Reports totals for the whole run and changes nothing in the trace, so the baselines of the
// periodic summary stay as they are.
void spu2_final_summary(const Spu2Trace& t) {
    std::fprintf(stderr,
                 "[qor-spu2] SUMMARY writes=%llu reads=%llu voiceWrites=%llu dma0=%llu/%lluB dma1=%llu/%lluB "
                 "dmaReads=%llu/%lluB events1=%llu events4=%llu events7=%llu frames=%llu dmapeak0max=%d "
                 "dmapeak1max=%d\n",
                 ull(t.writes), ull(t.reads), ull(t.voice_writes), ull(t.dma_count[0]), ull(t.dma_bytes[0]),
                 ull(t.dma_count[1]), ull(t.dma_bytes[1]), ull(t.dma_read_count), ull(t.dma_read_bytes),
                 ull(t.events[1]), ull(t.events[4]), ull(t.events[7]), ull(t.frames_pulled.load()),
                 t.dma_peak_max[0], t.dma_peak_max[1]);
    for (int c = 0; c < 2; ++c) {
        const uint16_t attr = core_word(t, c, 0x19A);
        const uint32_t v = c ? 0x788 : 0x760;
        std::fprintf(stderr,
                     "[qor-spu2] core%d ATTR(0x%03X)=0x%04X%s%s%s MVOL=0x%04X/0x%04X MVOLX=0x%04X/0x%04X "
                     "EVOL=0x%04X/0x%04X AVOL=0x%04X/0x%04X BVOL=0x%04X/0x%04X KONever=0x%06X KOFFever=0x%06X "
                     "TSA(0x1A8)=0x%04X ADMAS(0x1B0)=0x%04X ESA=0x%04X IRQen=%d IRQA(0x19C)=0x%04X\n",
                     c, c ? 0x59Au : 0x19Au, unsigned(attr), (attr & 1) ? " DMA=on" : " DMA=off",
                     (attr & 2) ? " MUTED" : "", (attr & 0x8000) ? " SPU2=on" : "", unsigned(t.shadow[v]),
                     unsigned(t.shadow[v + 2]), unsigned(t.shadow[v + 0x10]), unsigned(t.shadow[v + 0x12]),
                     unsigned(t.shadow[v + 4]), unsigned(t.shadow[v + 6]), unsigned(t.shadow[v + 8]),
                     unsigned(t.shadow[v + 0xA]), unsigned(t.shadow[v + 0xC]), unsigned(t.shadow[v + 0xE]),
                     t.key_on[c], t.key_off[c], unsigned(core_word(t, c, 0x1A8)), unsigned(core_word(t, c, 0x1B0)),
                     unsigned(core_word(t, c, 0x2E0)), (attr >> 6) & 1, unsigned(core_word(t, c, 0x19C)));
        for (int voice = 0; voice < 24; ++voice) {
            // Only voices keyed on at least once are listed. The values shown are the last ones
            // written, not those at the moment of key-on.
            if (!(t.key_on[c] >> voice & 1)) continue;
            // Voice parameters take 16 bytes per voice from offset 0, start addresses 12 bytes per
            // voice from 0x1C0: voice 3 uses 0x030 and 0x1E4.
            const uint32_t base = uint32_t(voice) * 16;
            std::fprintf(stderr,
                         "[qor-spu2] core%d voice %2d started: VOLL=0x%04X VOLR=0x%04X PITCH=0x%04X ADSR1=0x%04X "
                         "SSA=0x%04X\n",
                         c, voice, unsigned(core_word(t, c, base)), unsigned(core_word(t, c, base + 2)),
                         unsigned(core_word(t, c, base + 4)), unsigned(core_word(t, c, base + 6)),
                         unsigned(core_word(t, c, 0x1C0 + uint32_t(voice) * 12)));
        }
    }
    std::fprintf(stderr, "[qor-spu2] writes by group:");
    for (int g = 0; g < kSpu2GroupCount; ++g) std::fprintf(stderr, " %s=%llu", kGroupNames[g], ull(t.group_writes_total[g]));
    std::fprintf(stderr, "\n");
    const int32_t count = t.write_log_count;
    // Oldest surviving entry first: after 50 writes i runs from 2 to 49, reading slots 2-47 and
    // then 0 and 1.
    for (int32_t i = count > kSpu2WriteLogSize ? count - kSpu2WriteLogSize : 0; i < count; ++i) {
        const Spu2WriteLogEntry& e = t.write_log[size_t(i) % kSpu2WriteLogSize];
        std::fprintf(stderr, "[qor-spu2] write t=%.3fs 0x%03X=0x%04X\n", double(e.cycle) / double(kSpu2CyclesPerSecond),
                     unsigned(e.reg), unsigned(e.value));
    }
}

} // namespace qor_host
