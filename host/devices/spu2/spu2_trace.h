// What the SPU2 link counts and remembers of the calls it passes on, for the call log and the summaries.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>

namespace qor_host {

inline constexpr uint64_t kSpu2CyclesPerSecond = 36864000;
inline constexpr int kSpu2GroupCount = 10;
inline constexpr int kSpu2WriteLogSize = 48;

struct Spu2WriteLogEntry {
    uint64_t cycle = 0;
    uint16_t reg = 0;
    uint16_t value = 0;
};

struct Spu2Trace {
    bool trace = false;
    std::FILE* call_log = nullptr;
    uint64_t total_cycles = 0;
    uint64_t interval_cycles = 0;
    uint64_t traced_cycles = 0;
    uint64_t writes = 0;
    uint64_t reads = 0;
    uint64_t dma_count[2] = {};
    uint64_t dma_bytes[2] = {};
    uint64_t dma_read_count = 0;
    uint64_t dma_read_bytes = 0;
    int32_t dma_peak[2] = {};
    int32_t dma_peak_max[2] = {};
    std::array<uint64_t, 2048> read_count{};
    std::array<uint64_t, 2048> read_count_at_summary{};
    std::array<uint16_t, 2048> last_read{};
    std::array<Spu2WriteLogEntry, kSpu2WriteLogSize> write_log{};
    int32_t write_log_count = 0;
    uint64_t events[8] = {};
    std::atomic<uint64_t> frames_pulled{0}; // the main thread's pulls
    std::array<uint16_t, 2048> shadow{};
    uint64_t group_writes[kSpu2GroupCount] = {};
    uint64_t group_writes_total[kSpu2GroupCount] = {};
    uint32_t key_on[2] = {};
    uint32_t key_off[2] = {};
    uint64_t voice_writes = 0;
    // Totals of the previous periodic summary, for the growth figures.
    uint64_t last_writes = 0, last_reads = 0, last_dma_count[2] = {}, last_dma_bytes[2] = {}, last_dma_reads = 0,
             last_frames = 0;
};

// QOR_TRACE_SPU2 and QOR_SPU2_CALLLOG, read once. The call log has a line per register write
// ("W cycle address value", hexadecimal), DMA write ("D cycle core bytes data", the data in hexadecimal) and
// advance ("A cycle cycles"), the cycles in decimal: enough to play the stream again into another SPU2.
void spu2_trace_setup(Spu2Trace& t);
void spu2_trace_close_log(Spu2Trace& t);

// The group of a register write by its offset within the core, 0-4; +5 for the second core.
int spu2_register_group(uint32_t address);
const char* spu2_group_name(int group);

void spu2_note_write(Spu2Trace& t, uint32_t address, uint16_t value);
void spu2_note_read(Spu2Trace& t, uint32_t address, uint16_t value);
void spu2_note_dma_write(Spu2Trace& t, uint32_t core, const uint8_t* data, uint32_t bytes);
// Before the library's advance: the total and the call log.
void spu2_note_advance(Spu2Trace& t, uint64_t cycles);
// After it: the interval and its summaries.
void spu2_note_advanced(Spu2Trace& t, uint64_t cycles);
void spu2_periodic_summary(Spu2Trace& t);
void spu2_final_summary(const Spu2Trace& t);

} // namespace qor_host
