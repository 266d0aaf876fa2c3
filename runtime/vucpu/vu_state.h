#pragma once
// The host's own cycle-counting VU interpreter: VU0 microprograms that EE code calls, and VU1 microprograms
// while no VU1 library runs them. One state per unit; the caller owns the memories and passes them per run.

#include <cstdint>

namespace hostvu {

inline constexpr uint32_t kDecodedPairs = 2048;
inline constexpr uint32_t kXgkickBufferBytes = 65552;

enum VuUnitKind : uint8_t { kUnitNone, kUnitFmac, kUnitLoadStore, kUnitDivider, kUnitEfu, kUnitInteger,
                            kUnitBranch, kUnitXgkick };

// What one instruction reads and writes, for the timing model. Field masks: x 8, y 4, z 2, w 1.
struct VuOpInfo {
    uint8_t src_reg[2] = {};
    uint8_t src_mask[2] = {};
    uint8_t src_count = 0;
    uint8_t dst_reg = 0; // 0: no VF destination
    uint8_t dst_mask = 0;
    uint16_t vi_src = 0, vi_dst = 0;
    uint8_t acc_read = 0, acc_write = 0;
    uint8_t latency = 0, vi_latency = 0;
    uint8_t unit = kUnitNone;
    bool waits_q = false, waits_p = false, int_result = false, reserved = false;
};

struct HostVuState;
using VuExecFn = void (*)(HostVuState&, uint32_t word);

struct VuDecodedPair {
    uint32_t lower = 0, upper = 0;
    VuOpInfo lower_info, upper_info;
    VuExecFn upper_fn = nullptr, lower_fn = nullptr;
    uint8_t i = 0, e = 0, m = 0, d = 0, t = 0;
    uint8_t shared = 0, twice = 0;
    // What issuing waits for, gathered from both parts: VF fields as register x 4 + field (x 0), VI
    // registers (VI0 left out) and ACC fields.
    uint8_t wait_vf[16] = {};
    uint8_t wait_vf_count = 0;
    uint16_t wait_vi = 0;
    uint8_t wait_acc = 0;
    bool cached = false;
};

// Where XGKICK's complete GIF packets go (path 1 of the GS packet path).
struct HostVuPacketSink {
    void* user = nullptr;
    void (*deliver)(void* user, const uint8_t* packet, uint32_t bytes) = nullptr;
};

// The memories of one run. Sizes are in bytes.
struct HostVuMemory {
    const uint8_t* micro = nullptr;
    uint32_t micro_size = 0;
    uint8_t* data = nullptr;
    uint32_t data_size = 0;
    const HostVuPacketSink* sink = nullptr;
};

struct VuVector {
    uint32_t f[4]; // x, y, z, w as float bits
};

struct HostVuState {
    uint8_t unit = 0;
    VuVector vf[32];
    uint32_t vi[16];
    VuVector acc;
    uint32_t q, p, i, r;
    uint32_t tpc;
    uint32_t mac, clip, status;
    uint64_t cycle_at_end;
    uint8_t end_pending, stop_pending, d_enable, t_enable, d_stop, t_stop;
    bool running; // started and not yet stopped
    uint32_t top, itop;
    uint8_t branch_pending;
    uint32_t branch_target, delay_count;

    VuDecodedPair decoded[kDecodedPairs];

    struct FlagEntry {
        uint64_t ready, issue;
        uint32_t mac, status, product, clip;
        bool valid, writes_mac, updates_status, sets_sticky, writes_clip;
    } flags[8];
    struct QResult {
        uint64_t ready;
        uint32_t value, id_bits;
        bool valid;
    } q_pending;
    struct PEntry {
        uint64_t ready;
        uint32_t value;
        bool valid;
    } p_queue[2];
    struct StoreEntry {
        uint64_t ready;
        uint32_t address;
        uint32_t words[4];
        uint8_t mask;
        bool valid;
    } stores[8];
    struct VfWrite {
        uint64_t ready, seq;
        uint32_t words[4];
        uint8_t reg, mask;
        bool valid;
    } vf_writes[16];
    struct ViWrite {
        uint64_t ready, seq;
        uint32_t value;
        uint8_t reg;
        bool valid;
    } vi_writes[8];
    struct AccWrite {
        uint64_t ready, seq;
        uint32_t words[4];
        uint8_t mask;
        bool valid;
    } acc_writes[8];
    uint8_t pending_count; // valid entries over every queue, to skip retiring when nothing waits
    uint64_t next_ready;   // the earliest ready cycle among them
    uint8_t queue_counts[6]; // flags, P, stores, VF, VI, ACC

    struct Xgkick {
        uint8_t buffer[kXgkickBufferBytes];
        uint32_t source, length, fill, tag_end, credit;
        uint64_t start_cycle;
        bool active, eop_seen;
    } xgkick;

    uint64_t vf_ready[32][4], vi_ready[16], acc_ready[4];
    uint64_t vf_seq[32][4], vi_seq[16], acc_seq[4];
    uint64_t cycle, write_seq, efu_busy;
    uint32_t clip_shift;
    uint32_t upper_word;
    uint32_t bypass_old;
    uint8_t bypass_reg;
    bool bypass_valid;

    uint8_t* data;
    uint32_t data_size;
    const HostVuPacketSink* sink;
    int caller_rounding; // the run's caller's rounding mode, restored around packet deliveries
    bool error_stop;
    uint8_t kept_d, kept_t;
};

// Zeroes the whole state (decode cache included), then VF0.w, Q and R = 1.0.
void vu_state_construct(HostVuState& s, uint8_t unit);
// Registers, flags, queues and counters back to their start values; the decode cache is kept.
void vu_state_reset(HostVuState& s);
// Starts a program at a byte address with empty pipelines and runs it for at most `budget` cycles.
void vu_execute(HostVuState& s, const HostVuMemory& mem, uint32_t start, uint32_t top, uint32_t itop,
                uint32_t budget);
// Runs on from TPC with the pipelines as they are.
void vu_continue(HostVuState& s, const HostVuMemory& mem, uint32_t top, uint32_t itop, uint32_t budget);
// A program left running is given up: it no longer counts as running and its branch and end state go.
void vu_abandon(HostVuState& s);

VuDecodedPair vu_decode_pair(uint8_t unit, uint32_t lower, uint32_t upper);
VuOpInfo vu_upper_info(uint32_t upper);
VuOpInfo vu_lower_info(uint8_t unit, uint32_t lower);

} // namespace hostvu
