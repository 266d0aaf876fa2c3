// The machine: issue and stalls, delayed write-backs, flag, Q, P and store queues, XGKICK, branches and the
// end, D and T stops.
#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstring>

#include "common/GsFacts.h"
#include "runtime/vucpu/vu_internal.h"

namespace hostvu {
namespace {

// Runs instruction pairs against a cycle counter and makes their results visible when they fall
// due. For each pair, run fetches the decoded form, ticks until issue_cycle allows it, then calls
// issue, advance and tick. Results wait in fixed-size queues in the state, and retire applies them
// by comparing their due cycle with s.cycle. The queues share pending_count, queue_counts and
// next_ready, which have to change together with the entries. vu_execute starts with empty queues,
// whereas vu_continue resumes with whatever was still in flight.
constexpr VuVector kVf0 = {{0, 0, 0, kOne}};

// Byte addresses: unit 0 has 4 KB of micro memory, the other unit 16 KB.
uint32_t pc_mask(const HostVuState& s) { return s.unit ? 0x3FFF : 0xFFF; }

// Retiring is skipped until the earliest pending entry is due.
void note_ready(HostVuState& s, uint64_t ready) { s.next_ready = std::min(s.next_ready, ready); }

// Each queue keeps its own count of valid entries, so that empty queues are passed over; one entry type
// per queue finds its count.
constexpr size_t queue_index(const HostVuState::FlagEntry*) { return 0; }
constexpr size_t queue_index(const HostVuState::PEntry*) { return 1; }
constexpr size_t queue_index(const HostVuState::StoreEntry*) { return 2; }
constexpr size_t queue_index(const HostVuState::VfWrite*) { return 3; }
constexpr size_t queue_index(const HostVuState::ViWrite*) { return 4; }
constexpr size_t queue_index(const HostVuState::AccWrite*) { return 5; }

// The null pointer just selects the queue_index overload by type. Q has no index because it is a
// single slot, counted in pending_count alone.
template <typename Entry, size_t N>
uint8_t& count_of(HostVuState& s, Entry (&)[N]) {
    return s.queue_counts[queue_index(static_cast<const Entry*>(nullptr))];
}

// Takes the first free slot, so slot order says nothing about age; the register queues carry
// sequence numbers for that.
template <typename Entry, size_t N>
Entry* free_slot(HostVuState& s, Entry (&queue)[N]) {
    for (Entry& e : queue)
        if (!e.valid) {
            // Clearing removes the switches of the previous use, such as writes_mac, because
            // callers set just the ones they need.
            e = Entry{};
            e.valid = true;
            ++s.pending_count;
            ++count_of(s, queue);
            return &e;
        }
    return nullptr;
}

// A fresh entry of `queue` due `latency` cycles from now; null, with the fault reported, when it is full.
template <typename Entry, size_t N>
Entry* due_entry(HostVuState& s, Entry (&queue)[N], uint32_t latency, bool upper, uint32_t fault) {
    Entry* e = free_slot(s, queue);
    if (!e) {
        vu_report(s, upper, fault);
        return nullptr;
    }
    e->ready = s.cycle + latency;
    note_ready(s, e->ready);
    return e;
}

// Flag updates arrive four cycles after the instruction that makes them.
HostVuState::FlagEntry* flag_entry(HostVuState& s, bool upper, uint32_t fault) {
    auto* e = due_entry(s, s.flags, 4, upper, fault);
    // Both halves of a pair run in the same cycle, so the issue cycle lets a lower flag
    // instruction find what the upper half has just queued.
    if (e) e->issue = s.cycle;
    return e;
}

// Each field remembers the sequence number of its newest write, and retire drops a write whose
// number no longer matches. If an older write is due at cycle 10 and a newer one at 8, the newer
// lands and the older is ignored.
void queue_vf(HostVuState& s, uint8_t reg, const VuVector& v, uint8_t mask, uint32_t latency) {
    auto* e = due_entry(s, s.vf_writes, latency, false, kFaultVfQueue);
    if (!e) return;
    e->seq = ++s.write_seq;
    std::memcpy(e->words, v.f, 16);
    e->reg = reg;
    e->mask = mask;
    for (int i = 0; i < 4; ++i)
        if (has_field(mask, i)) s.vf_seq[reg][i] = e->seq;
}

void queue_acc(HostVuState& s, const VuVector& v, uint8_t mask) {
    auto* e = due_entry(s, s.acc_writes, 1, true, kFaultAccQueue);
    if (!e) return;
    e->seq = ++s.write_seq;
    std::memcpy(e->words, v.f, 16);
    e->mask = mask;
    for (int i = 0; i < 4; ++i)
        if (has_field(mask, i)) s.acc_seq[i] = e->seq;
}

void queue_vi(HostVuState& s, uint8_t reg, uint32_t value, uint32_t latency) {
    auto* e = due_entry(s, s.vi_writes, latency, false, kFaultViQueue);
    if (!e) return;
    e->seq = ++s.write_seq;
    e->value = value;
    e->reg = reg;
    s.vi_seq[reg] = e->seq;
}

// Applies the due entries and lowers next to the earliest due cycle among the rest. seen and count
// drop together on retirement, so the scan still ends after the last valid entry: with two,
// retiring the first leaves 0 of 1 seen, and the second ends the loop.
template <typename Entry, size_t N, typename Apply>
void retire_queue(HostVuState& s, Entry (&queue)[N], uint64_t& next, Apply apply) {
    uint8_t& count = count_of(s, queue);
    for (size_t k = 0, seen = 0; k < N && seen < count; ++k) {
        Entry& e = queue[k];
        if (!e.valid) continue;
        ++seen;
        if (e.ready <= s.cycle) {
            apply(e);
            e.valid = false;
            --s.pending_count;
            --count;
            --seen;
        } else {
            next = std::min(next, e.ready);
        }
    }
}

void retire(HostVuState& s) {
    // next_ready is rebuilt below from what remains, and note_ready lowers it for each new entry,
    // so skipping here cannot miss a due one.
    if (!s.pending_count || s.cycle < s.next_ready) return;
    uint64_t next = UINT64_MAX;
    retire_queue(s, s.flags, next, [&](const HostVuState::FlagEntry& e) {
        if (e.writes_mac) s.mac = e.mac;
        if (e.updates_status) {
            const uint32_t low = e.status & 0xF;
            // The low four bits are replaced, while bits 6 to 9 accumulate them together with the
            // product bits. From status 0, an entry status of 2 gives 0x82. Bits 4 and 5 belong to
            // the divider and stay.
            s.status = (s.status & 0xFF0) | ((low | e.product) << 6) | low;
        }
        // Replaces bits 6 to 11 outright, so sticky bits can be cleared here as well as set.
        if (e.sets_sticky) s.status = (e.status & 0xFC0) | (s.status & 0x3F);
        if (e.writes_clip) s.clip = e.clip;
    });
    if (s.q_pending.valid && s.q_pending.ready <= s.cycle) {
        s.q = s.q_pending.value;
        const uint32_t id = s.q_pending.id_bits & 0x30;
        // Bits 4 and 5 describe the latest division, and their copies in bits 10 and 11 stay set:
        // a D result turns 0 into 0x820, and a later division without a fault leaves 0x800.
        // Because flags retire first, this sticky bit survives a sticky replacement due in the
        // same cycle.
        s.status = (s.status & ~0x30u) | id | (id << 6);
        s.q_pending.valid = false;
        --s.pending_count;
    } else if (s.q_pending.valid) {
        next = std::min(next, s.q_pending.ready);
    }
    retire_queue(s, s.p_queue, next, [&](const HostVuState::PEntry& e) { s.p = e.value; });
    retire_queue(s, s.stores, next, [&](const HostVuState::StoreEntry& e) {
        // address_of does not guarantee a full quadword, so a store that would run past the end,
        // or has no memory behind it, is dropped here.
        if (!s.data || e.address + 16 > s.data_size) return;
        for (int i = 0; i < 4; ++i)
            if (has_field(e.mask, i)) std::memcpy(s.data + e.address + 4 * i, &e.words[i], 4);
    });
    retire_queue(s, s.vf_writes, next, [&](const HostVuState::VfWrite& e) {
        for (int i = 0; i < 4; ++i)
            if (has_field(e.mask, i) && s.vf_seq[e.reg][i] == e.seq) s.vf[e.reg].f[i] = e.words[i];
    });
    retire_queue(s, s.vi_writes, next, [&](const HostVuState::ViWrite& e) {
        if (s.vi_seq[e.reg] == e.seq && e.reg) s.vi[e.reg] = sext16(e.value);
    });
    retire_queue(s, s.acc_writes, next, [&](const HostVuState::AccWrite& e) {
        for (int i = 0; i < 4; ++i)
            if (has_field(e.mask, i) && s.acc_seq[i] == e.seq) s.acc.f[i] = e.words[i];
    });
    // Becomes UINT64_MAX when nothing is left, ready for note_ready to lower.
    s.next_ready = next;
}

void deliver(HostVuState& s, uint32_t length) {
    if (!s.sink || !s.sink->deliver) return;
    // The GS side works under the caller's rounding, not the VU's.
    std::fesetround(s.caller_rounding);
    s.sink->deliver(s.sink->user, s.xgkick.buffer, length);
    // The executors rely on rounding toward zero, so it is set again before the next pair runs.
    std::fesetround(FE_TOWARDZERO);
}

void xgkick_fail(HostVuState& s, uint32_t code) {
    // run drains until no transfer is active, so a failed one has to be switched off.
    s.xgkick.active = false;
    vu_report(s, false, code);
}

// Each cycle earns one credit and a quadword costs two. A kick starts with one credit, so its
// first quadword moves in the tick of its own pair and the next ones every second cycle.
void xgkick_step(HostVuState& s) {
    auto& x = s.xgkick;
    if (!x.active) return;
    ++x.credit;
    while (x.active && x.credit >= 2) {
        x.credit -= 2;
        // 65520 + 16 is 65536, the largest packet accepted.
        if (x.fill > 65520) return xgkick_fail(s, kFaultXgkickSize);
        const uint32_t at = x.fill;
        for (uint32_t i = 0; i < 16; ++i)
            x.buffer[at + i] = s.data[(x.source + at + i) % s.data_size];
        x.fill += 16;
        // Zero means that the quadword just copied is a GIF tag. A real end is at least 16, so the
        // two cannot be confused.
        if (x.tag_end == 0) {
            const GifTag tag = GifTag::at(x.buffer + at);
            if (tag.flg() == GifFlag::Disabled) return xgkick_fail(s, kFaultXgkickFlg);
            const uint64_t size = tag.data_bytes();
            if (at + 16 + size > 65536) return xgkick_fail(s, kFaultXgkickSize);
            // The end counts from the start of the buffer: a tag at 0 with 32 bytes of data ends
            // at 48, three quadwords in.
            x.tag_end = at + 16 + uint32_t(size);
            if (tag.eop()) {
                x.eop_seen = true;
                x.length = x.tag_end;
            }
        }
        // Already true for a tag without data. Without EOP, the next quadword is read as a new
        // tag; with it, the packet is complete and goes to the sink.
        if (x.fill >= x.tag_end) {
            if (!x.eop_seen) {
                x.tag_end = 0;
                continue;
            }
            x.active = false;
            deliver(s, x.length);
        }
    }
}

// Retiring comes before the transfer step, so a store due in this cycle is in memory before XGKICK
// copies from it.
void tick(HostVuState& s) {
    ++s.cycle;
    s.cycle_at_end = s.cycle;
    retire(s);
    xgkick_step(s);
}

// The earliest cycle at which the pair may issue; a result equal to s.cycle means now. The ready
// tables hold absolute cycles, so entries in the past have no effect.
uint64_t issue_cycle(const HostVuState& s, const VuDecodedPair& p) {
    uint64_t c = s.cycle;
    const uint64_t* vf_ready = &s.vf_ready[0][0];
    for (int k = 0; k < p.wait_vf_count; ++k)
        c = std::max(c, vf_ready[p.wait_vf[k]]);
    // Clears the lowest set bit each round, visiting each awaited register once.
    for (uint32_t vi = p.wait_vi; vi; vi &= vi - 1)
        c = std::max(c, s.vi_ready[__builtin_ctz(vi)]);
    if (p.wait_acc)
        for (int i = 0; i < 4; ++i)
            if (has_field(p.wait_acc, i)) c = std::max(c, s.acc_ready[i]);
    const VuOpInfo& l = p.lower_info;
    // Q has one pending slot, and a second division would overwrite it, so the divider waits for
    // the first to retire.
    if (l.unit == kUnitDivider && s.q_pending.valid) c = std::max(c, s.q_pending.ready);
    if (l.unit == kUnitEfu) c = std::max(c, s.efu_busy);
    if (l.waits_q && s.q_pending.valid) c = std::max(c, s.q_pending.ready);
    // Several P results can be in flight, so the wait lasts until the latest of them.
    if (l.waits_p)
        for (const auto& e : s.p_queue)
            if (e.valid) c = std::max(c, e.ready);
    // The end of a packet is unknown until its tags have been read, so the wait is one cycle at a
    // time and run asks again after each tick.
    if (l.unit == kUnitXgkick && s.xgkick.active) c = std::max(c, s.cycle + 1);
    return c;
}

// Uses the cycle and latencies with which issue queued the results. A stalled pair therefore
// becomes free in the very cycle whose retire makes the value visible.
void mark_ready(HostVuState& s, const VuDecodedPair& p, int vi_dst) {
    const VuOpInfo& u = p.upper_info;
    const VuOpInfo& l = p.lower_info;
    if (l.dst_reg && l.dst_reg != p.twice)
        for (int i = 0; i < 4; ++i)
            if (has_field(l.dst_mask, i)) s.vf_ready[l.dst_reg][i] = s.cycle + l.latency;
    // Written after the lower half, so on a shared field the upper latency stands.
    if (u.dst_reg)
        for (int i = 0; i < 4; ++i)
            if (has_field(u.dst_mask, i)) s.vf_ready[u.dst_reg][i] = s.cycle + u.latency;
    // A lower instruction can produce a VF and a VI result at different times; vi_latency, when
    // not zero, applies to the VI one.
    if (vi_dst > 0) s.vi_ready[vi_dst] = s.cycle + (l.vi_latency ? l.vi_latency : l.latency);
    for (int i = 0; i < 4; ++i)
        if (has_field(u.acc_write, i)) s.acc_ready[i] = s.cycle + 1;
}

// The slot is the pair index modulo the table size, so distant addresses may share one and replace
// each other. run has to check that eight bytes exist at tpc before the call.
const VuDecodedPair& fetch(HostVuState& s, const uint8_t* micro) {
    uint32_t words[2];
    std::memcpy(words, micro + s.tpc, 8);
    VuDecodedPair& e = s.decoded[(s.tpc >> 3) % kDecodedPairs];
    // The words themselves key each entry, so every way of writing micro memory drops stale decodes.
    if (!e.cached || e.lower != words[0] || e.upper != words[1]) {
        e = vu_decode_pair(s.unit, words[0], words[1]);
        e.cached = true;
    }
    return e;
}

bool nothing_pending(const HostVuState& s) { return s.pending_count == 0 && !s.xgkick.active; }

// One pair: the register file is written in place, then each write is turned into a delayed write-back.
void issue(HostVuState& s, const VuDecodedPair& p) {
    const VuOpInfo& u = p.upper_info;
    const VuOpInfo& l = p.lower_info;
    int vi_dst = -1;
    // 0xFFFE leaves out VI0. -1 means no integer result, which the tests for vi_dst > 0 rely on.
    if (const uint32_t bits = l.vi_dst & 0xFFFE) vi_dst = __builtin_ctz(bits);
    const uint32_t vi_old = vi_dst > 0 ? s.vi[vi_dst] : 0;
    const uint8_t ud = u.dst_reg, ld = l.dst_reg;
    // Saved before either executor runs, as both overwrite the registers directly.
    const VuVector up_old = s.vf[ud], lo_old = s.vf[ld], acc_old = s.acc;

    s.upper_word = p.upper;
    if (p.upper_fn) p.upper_fn(s, p.upper);
    if (p.i) {
        s.i = clamp_bits(p.lower);
    } else if (p.shared) {
        // Both halves read registers as they were before the pair. The upper result is set aside
        // while the lower half runs on the old value, then put back; without this swap the lower
        // half would read the new one.
        const VuVector up_new = s.vf[p.shared];
        s.vf[p.shared] = up_old;
        if (p.lower_fn) p.lower_fn(s, p.lower);
        s.vf[p.shared] = up_new;
    } else if (p.lower_fn) {
        p.lower_fn(s, p.lower);
    }
    // Cleared only after the lower executor, since a branch in this pair may still need the
    // previous pair's old value.
    s.bypass_valid = false;

    if (ud) {
        const VuVector v = s.vf[ud];
        // The old value goes back until the latency has passed; the queued copy holds the new one.
        s.vf[ud] = up_old;
        queue_vf(s, ud, v, u.dst_mask, u.latency);
    }
    // When both halves name the same destination, the upper result is the one kept.
    if (ld && ld != ud) {
        const VuVector v = s.vf[ld];
        s.vf[ld] = lo_old;
        queue_vf(s, ld, v, l.dst_mask, l.latency);
    }
    if (u.acc_write) {
        const VuVector v = s.acc;
        s.acc = acc_old;
        queue_acc(s, v, u.acc_write);
    }
    if (vi_dst > 0) {
        const uint32_t v = s.vi[vi_dst];
        s.vi[vi_dst] = vi_old;
        queue_vi(s, uint8_t(vi_dst), v, l.vi_latency ? l.vi_latency : l.latency);
    }
    mark_ready(s, p, vi_dst);
    // Lets a branch in the next pair read the register as it was before this result.
    if (l.int_result && vi_dst > 0) {
        s.bypass_valid = true;
        s.bypass_reg = uint8_t(vi_dst);
        s.bypass_old = vi_old;
    }
    // Executors may have written to register 0, whose contents are fixed.
    s.vf[0] = kVf0;
    s.vi[0] = 0;
}

// Returns true when the program stopped after this pair.
bool advance(HostVuState& s, const VuDecodedPair& p, uint32_t micro_size) {
    // Running off the end of micro memory continues at address 0.
    s.tpc = s.tpc + 8 < micro_size ? s.tpc + 8 : 0;
    if (s.branch_pending) {
        // The branch pair's own advance takes the count from 1 to 0, and the advance after the
        // delay slot jumps. A branch at 0x100 thus runs 0x108 first and then the target.
        if (s.delay_count) {
            --s.delay_count;
        } else {
            s.tpc = s.branch_target & pc_mask(s);
            s.branch_pending = 0;
        }
    }
    // Set by the pair before, a branch with D or T, so the stop takes effect once its delay slot
    // has run.
    if (s.stop_pending) {
        s.d_stop = s.kept_d;
        s.t_stop = s.kept_t;
        return true;
    }
    // The pair after the one with the E bit still runs: with E at 0x40, the program ends after
    // 0x48.
    if (s.end_pending) return true;
    const uint8_t d = p.d && s.d_enable, t = p.t && s.t_enable;
    const bool branch = !p.i && p.lower_info.unit == kUnitBranch;
    if ((d || t) && !branch) {
        s.d_stop = d;
        s.t_stop = t;
        return true;
    }
    // On a branch pair E takes precedence, and D or T is not kept.
    if (p.e) {
        s.end_pending = 1;
    } else if (d || t) {
        s.stop_pending = 1;
        s.kept_d = d;
        s.kept_t = t;
    }
    return false;
}

// The budget is in cycles, counted from the current one. The caller's rounding mode is saved and
// put back around the whole run, as the executors compute toward zero.
void run(HostVuState& s, const HostVuMemory& mem, uint32_t budget) {
    s.data = mem.data;
    s.data_size = mem.data_size;
    s.sink = mem.sink;
    s.caller_rounding = std::fegetround();
    const bool rounding_set = std::fesetround(FE_TOWARDZERO) == 0;
    const uint64_t end = s.cycle + budget;
    bool stopped = false;
    if (s.cycle < end && !s.error_stop) {
        do {
            retire(s);
            if (!mem.micro || mem.micro_size < s.tpc + 8) break;
            const VuDecodedPair& p = fetch(s, mem.micro);
            // Checked before issue, so a reserved pair changes no registers and tpc still points
            // to it.
            if (p.upper_info.reserved || !p.upper_fn) {
                vu_report(s, true, p.upper);
                break;
            }
            if (!p.i && (p.lower_info.reserved || !p.lower_fn)) {
                vu_report(s, false, p.lower);
                break;
            }
            bool out_of_budget = false;
            for (uint64_t at = issue_cycle(s, p); s.cycle < at; at = issue_cycle(s, p)) {
                // The pair cannot issue within the budget, so the remaining cycles are spent and
                // tpc stays put for vu_continue. At cycle 90 with an end of 100 and an issue at
                // 103, it ticks to 100 and leaves.
                if (at >= end) {
                    while (s.cycle < end)
                        tick(s);
                    out_of_budget = true;
                    break;
                }
                tick(s);
            }
            if (out_of_budget || s.cycle >= end) break;
            // The order matters: executors compute links and targets from the current tpc, so
            // advance follows issue. The tick comes last, so results with a latency of one are
            // visible to the next pair.
            issue(s, p);
            stopped = advance(s, p, mem.micro_size);
            tick(s);
        } while (!stopped && s.cycle < end && !s.error_stop);
    }
    if (stopped) {
        // A finished program drains its queues and any packet in transfer, even beyond the budget.
        // d_stop and t_stop stay set to tell the caller why it stopped.
        while (!nothing_pending(s))
            tick(s);
        s.end_pending = s.stop_pending = 0;
        s.kept_d = s.kept_t = 0;
        s.running = false;
    }
    if (s.error_stop) s.running = false;
    s.cycle_at_end = s.cycle;
    // fegetround returns a negative value when it cannot tell the mode, and then there is nothing
    // to restore.
    if (rounding_set && s.caller_rounding >= 0) std::fesetround(s.caller_rounding);
}

void clear_queues(HostVuState& s) {
    std::memset(s.flags, 0, sizeof s.flags);
    s.q_pending = {};
    std::memset(s.p_queue, 0, sizeof s.p_queue);
    std::memset(s.stores, 0, sizeof s.stores);
    std::memset(s.vf_writes, 0, sizeof s.vf_writes);
    std::memset(s.vi_writes, 0, sizeof s.vi_writes);
    std::memset(s.acc_writes, 0, sizeof s.acc_writes);
    s.pending_count = 0;
    std::memset(s.queue_counts, 0, sizeof s.queue_counts);
    s.next_ready = UINT64_MAX;
    // The packet buffer's old bytes are never delivered: a packet ends where its own filling ended.
    s.xgkick.source = s.xgkick.length = s.xgkick.fill = s.xgkick.tag_end = s.xgkick.credit = 0;
    s.xgkick.start_cycle = 0;
    s.xgkick.active = s.xgkick.eop_seen = false;
    std::memset(s.vf_ready, 0, sizeof s.vf_ready);
    std::memset(s.vi_ready, 0, sizeof s.vi_ready);
    std::memset(s.acc_ready, 0, sizeof s.acc_ready);
    std::memset(s.vf_seq, 0, sizeof s.vf_seq);
    std::memset(s.vi_seq, 0, sizeof s.vi_seq);
    std::memset(s.acc_seq, 0, sizeof s.acc_seq);
    s.write_seq = 0;
    s.efu_busy = 0;
}

void set_ones(HostVuState& s) {
    s.vf[0] = kVf0;
    s.q = kOne;
    s.r = kOne;
}

} // namespace

// word is the instruction or one of the VuFault codes. error_stop ends the pair loop at its next
// test, so a pair already issuing still completes.
void vu_report(HostVuState& s, bool upper, uint32_t word) {
    std::fprintf(stderr, "[VU%u reserved %s] cycle=%llu pc=0x%x instruction=0x%x\n", unsigned(s.unit ? 1 : 0),
                 upper ? "upper" : "lower", static_cast<unsigned long long>(s.cycle), s.tpc, word);
    s.error_stop = true;
}

void vu_queue_flags(HostVuState& s, uint32_t mac, uint32_t status, uint32_t product) {
    auto* e = flag_entry(s, true, kFaultFlagQueue);
    if (!e) return;
    e->mac = mac;
    e->status = status;
    e->product = product;
    e->writes_mac = e->updates_status = true;
}

void vu_queue_clip(HostVuState& s, uint32_t judgement) {
    // clip_shift runs ahead of s.clip, so judgements less than four cycles apart build on each
    // other: 0x3F followed by 0x01 gives 0xFC1. Starting from s.clip would lose the first.
    s.clip_shift = ((s.clip_shift << 6) & 0xFFFFC0) | (judgement & 0x3F);
    auto* e = flag_entry(s, true, kFaultClipQueue);
    if (!e) return;
    e->clip = s.clip_shift;
    e->writes_clip = true;
}

void vu_queue_fsset(HostVuState& s, uint32_t sticky) {
    // The upper half ran first and its status update falls due in the same cycle, so it is
    // switched off to let this setting win. Its MAC result still arrives.
    for (auto& e : s.flags)
        if (e.valid && e.issue == s.cycle) e.updates_status = false;
    auto* e = flag_entry(s, false, kFaultFssetQueue);
    if (!e) return;
    e->status = sticky & 0xFC0;
    e->sets_sticky = true;
}

void vu_queue_fcset(HostVuState& s, uint32_t clip) {
    // Replaces the history as well, so the next judgement shifts into the new value; a judgement
    // from the upper half of this pair is cancelled below.
    s.clip_shift = clip & 0xFFFFFF;
    for (auto& e : s.flags)
        if (e.valid && e.issue == s.cycle) e.writes_clip = false;
    auto* e = flag_entry(s, false, kFaultFcsetQueue);
    if (!e) return;
    e->clip = clip & 0xFFFFFF;
    e->writes_clip = true;
}

void vu_queue_q(HostVuState& s, uint32_t value, uint32_t id_bits, uint32_t latency) {
    // The single slot counts once: replacing a pending value must not raise the count again, or it
    // would not return to zero.
    if (!s.q_pending.valid) ++s.pending_count;
    s.q_pending = {s.cycle + latency, clamp_bits(value), id_bits, true};
    note_ready(s, s.q_pending.ready);
}

void vu_queue_p(HostVuState& s, uint32_t value, uint32_t latency) {
    auto* e = due_entry(s, s.p_queue, latency, false, kFaultPQueue);
    if (!e) return;
    e->value = value; // the unit's own range: its largest value is 0x7FFFFFFF
    // The unit is free one cycle before P arrives: with latency 11 from cycle 100, P is due at 111
    // but the next function may issue at 110. That is why P needs a queue.
    s.efu_busy = latency ? s.cycle + latency - 1 : s.cycle;
}

void vu_queue_store(HostVuState& s, uint32_t address, const uint32_t words[4], uint8_t mask) {
    auto* e = due_entry(s, s.stores, 1, false, kFaultStoreQueue);
    if (!e) return;
    e->address = address;
    std::memcpy(e->words, words, 16);
    e->mask = mask;
}

// Has no effect on unit 0 or without data memory, which also keeps xgkick_step from dividing by a
// size of zero. A tag_end of zero makes the first quadword count as a tag.
void vu_start_xgkick(HostVuState& s, uint32_t vi) {
    if (!s.unit || !s.data || s.data_size < 16) return;
    auto& x = s.xgkick;
    x.active = true;
    x.eop_seen = false;
    x.source = ((vi & 0xFFFF) * 16) % s.data_size;
    x.length = x.fill = x.tag_end = 0;
    x.credit = 1;
    x.start_cycle = s.cycle;
}

void vu_set_branch(HostVuState& s, uint32_t target) {
    s.branch_pending = 1;
    s.branch_target = target & pc_mask(s);
    // One further pair, the delay slot, runs before the jump.
    s.delay_count = 1;
}

// Clears the whole object as raw bytes, including the decode cache and the D and T enables.
void vu_state_construct(HostVuState& s, uint8_t unit) {
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.unit = unit;
    set_ones(s);
}

// Leaves the unit, the D and T enables and the decode cache alone; cached pairs stay usable
// because fetch compares their words with memory.
void vu_state_reset(HostVuState& s) {
    std::memset(s.vf, 0, sizeof s.vf);
    std::memset(s.vi, 0, sizeof s.vi);
    s.acc = {};
    s.q = s.p = s.i = s.r = 0;
    s.tpc = 0;
    s.mac = s.clip = s.status = 0;
    s.end_pending = s.stop_pending = s.d_stop = s.t_stop = 0;
    s.running = false;
    s.top = s.itop = 0;
    s.branch_pending = 0;
    s.branch_target = s.delay_count = 0;
    clear_queues(s);
    s.cycle = s.cycle_at_end = 0;
    s.clip_shift = 0;
    s.upper_word = 0;
    s.bypass_valid = false;
    s.bypass_old = 0;
    s.bypass_reg = 0;
    s.error_stop = false;
    s.kept_d = s.kept_t = 0;
    set_ones(s);
}

// Registers and flags carry over from the previous program, while results still in flight are
// dropped.
void vu_execute(HostVuState& s, const HostVuMemory& mem, uint32_t start, uint32_t top, uint32_t itop,
                uint32_t budget) {
    clear_queues(s);
    // With the queues empty, the running history restarts from the visible clip flags.
    s.clip_shift = s.clip & 0xFFFFFF;
    s.bypass_valid = false;
    s.error_stop = false;
    s.end_pending = s.stop_pending = s.d_stop = s.t_stop = 0;
    s.kept_d = s.kept_t = 0;
    s.branch_pending = 0;
    s.delay_count = 0;
    // Wraps to the unit's memory and rounds down to a whole pair: 0x1004 on unit 0 becomes 0.
    s.tpc = start & pc_mask(s) & ~7u;
    s.top = top;
    s.itop = itop;
    s.vf[0] = kVf0;
    s.running = true;
    run(s, mem, budget);
}

// Picks up at the saved tpc with queues, stalls and a pending branch intact. After an error stop
// it refuses to run; vu_execute clears that state.
void vu_continue(HostVuState& s, const HostVuMemory& mem, uint32_t top, uint32_t itop, uint32_t budget) {
    s.top = top;
    s.itop = itop;
    s.d_stop = s.t_stop = 0;
    if (s.error_stop) return;
    s.running = true;
    run(s, mem, budget);
}

// Queued results are left in place, neither applied nor removed; the next vu_execute or reset
// discards them.
void vu_abandon(HostVuState& s) {
    s.running = false;
    s.branch_pending = 0;
    s.end_pending = s.stop_pending = 0;
}

} // namespace hostvu
