// Step routine, execute loop, pipeline model and XGKICK transfer of the VU interpreter.

#include "core/vu/vu_interpreter.h"

#include <algorithm>
#include <cstring>

#include "common/Console.h"
#include "core/vu/vu_float.h"
#include "core/vu/vu_ops.h"

namespace qor::vu {

void vu_bind(VuState& vu, u32 unit, u8* data, u8* micro, VuState* other, VuGlue* glue) {
    std::memset(&vu, 0, sizeof(vu));
    vu.unit = unit;
    vu.Mem = data;
    vu.Micro = micro;
    vu.other = other;
    vu.glue = glue;
    vu.VF[0].f[3] = 1.0f;
}

void vu_reset_regs(VuState& vu) {
    std::memset(vu.VF, 0, sizeof(vu.VF));
    std::memset(vu.VI, 0, sizeof(vu.VI));
    std::memset(&vu.ACC, 0, sizeof(vu.ACC));
    vu.VF[0].f[3] = 1.0f;
}

// Pending results are discarded here, not published as in vu_flush_pipelines. The cycle counter,
// the registers and the XGKICK fields keep their values.
void vu_interp_reset(VuState& vu) {
    LogDev(vu.unit ? "VU1 Int Reset" : "VU0 Int Reset");
    std::memset(vu.fmac, 0, sizeof(vu.fmac));
    vu.fmac_write_pos = vu.fmac_read_pos = vu.fmac_count = 0;
    vu.fdiv = {};
    vu.efu = {};
    std::memset(vu.ialu, 0, sizeof(vu.ialu));
    vu.ialu_write_pos = vu.ialu_read_pos = vu.ialu_count = 0;
    vu.branch = 0;
    vu.take_delay_branch = false;
    vu.ebit = 0;
    vu.vi_backup_cycles = 0;
}

namespace {

inline u32 running_bit(const VuState& vu) { return vu.unit ? kVpuVu1Running : kVpuVu0Running; }

void publish_fmac(VuState& vu, const VuFmacEntry& e) {
    u32& status = vu.VI[REG_STATUS_FLAG].u[0];
    vu.VI[REG_MAC_FLAG].u[0] = e.mac;
    // An instruction that writes the status register itself replaces everything but bits 4-5,
    // which belong to the divider. Any other sets the low four bits and ORs them into the sticky
    // bits 6-9: status 0x040 with a new 0x2 gives 0x0C2.
    if (e.vi_write & (1u << REG_STATUS_FLAG)) status = (status & 0x30) | (e.status & 0xFCF);
    else status = (e.status & 0xF) | (status & 0xFF0) | ((e.status & 0xF) << 6);
    if (e.vi_write & (1u << REG_CLIP_FLAG)) vu.VI[REG_CLIP_FLAG].u[0] = e.clip;
}
void publish_fdiv(VuState& vu) {
    u32& status = vu.VI[REG_STATUS_FLAG].u[0];
    vu.VI[REG_Q].u[0] = vu.fdiv.q;
    // Bits 4-5 are replaced by the divider's result, while the sticky bits 10-11 are in both masks
    // and so accumulate.
    status = (vu.fdiv.status & 0xC30) | (status & 0xFCF);
    vu.fdiv.enable = false;
}
void publish_efu(VuState& vu) {
    vu.VI[REG_P].u[0] = vu.efu.p;
    vu.efu.enable = false;
}

// Publishes what is due at the current cycle. FMAC entries are in start order, so the loop can
// stop at the first that is not ready; one started at cycle 10 with latency 4 retires at 14. Call
// it after the stalls have moved vu.cycle and before the pair executes, or the pair sees stale
// flags, Q or P.
void retire(VuState& vu) {
    while (vu.fmac_count && vu.cycle - vu.fmac[vu.fmac_read_pos].start >= vu.fmac[vu.fmac_read_pos].latency) {
        publish_fmac(vu, vu.fmac[vu.fmac_read_pos]);
        vu.fmac_read_pos = (vu.fmac_read_pos + 1) & 3;
        vu.fmac_count--;
    }
    if (vu.fdiv.enable && vu.cycle - vu.fdiv.start >= vu.fdiv.latency) publish_fdiv(vu);
    if (vu.efu.enable && vu.cycle - vu.efu.start >= vu.efu.latency) publish_efu(vu);
    while (vu.ialu_count && vu.cycle - vu.ialu[vu.ialu_read_pos].start >= vu.ialu[vu.ialu_read_pos].latency) {
        vu.ialu_read_pos = (vu.ialu_read_pos + 1) & 3;
        vu.ialu_count--;
    }
}

void stall_on_vf(VuState& vu, u32 reg, u32 comps) {
    // VF0 never waits, which also lets enter_pipelines use register 0 to mean that no register is
    // written.
    if (reg == 0 || comps == 0) return;
    for (u32 n = 0, pos = vu.fmac_read_pos; n < vu.fmac_count; n++, pos = (pos + 1) & 3) {
        const VuFmacEntry& e = vu.fmac[pos];
        if (vu.cycle - e.start >= 4) continue;
        // Only overlapping components stall: a write of x does not hold up a read of y. With an
        // entry started at cycle 10, a dependent read at cycle 11 moves to 14.
        if ((e.reg_upper == reg && (e.comps_upper & comps)) || (e.reg_lower == reg && (e.comps_lower & comps)))
            vu.cycle = std::max(vu.cycle, e.start + 4);
    }
}
void stall_on_reads(VuState& vu, const VuRegUsage& u) {
    stall_on_vf(vu, u.vf_read0, u.read0_comps);
    stall_on_vf(vu, u.vf_read1, u.read1_comps);
}

void stall_upper(VuState& vu, const VuRegUsage& u) {
    if (u.pipe == VuPipeKind::Fmac) stall_on_reads(vu, u);
}

void stall_lower(VuState& vu, const VuRegUsage& u) {
    switch (u.pipe) {
        case VuPipeKind::Fmac: stall_on_reads(vu, u); break;
        case VuPipeKind::Fdiv:
            stall_on_reads(vu, u);
            // There is one divider slot, so a new operation waits until the old result is due;
            // retire then publishes it before enter_pipelines overwrites the slot.
            if (vu.fdiv.enable) vu.cycle = std::max(vu.cycle, vu.fdiv.start + vu.fdiv.latency);
            break;
        case VuPipeKind::Efu:
            stall_on_reads(vu, u);
            if (vu.efu.enable) {
                // The next EFU operation waits one cycle less than the full latency: started at
                // 100 with latency 29, it goes on at 128. The shorter latency is stored so that
                // retire finds P due at that same cycle and publishes it before the slot is
                // reused.
                if (vu.efu.latency) vu.efu.latency--;
                vu.cycle = std::max(vu.cycle, vu.efu.start + vu.efu.latency);
            }
            break;
        case VuPipeKind::Branch:
            for (u32 n = 0, pos = vu.ialu_read_pos; n < vu.ialu_count; n++, pos = (pos + 1) & 3) {
                const VuIaluEntry& e = vu.ialu[pos];
                // Only entries whose mask includes a register the branch reads hold it back.
                if (vu.cycle - e.start < e.latency && (e.mask & u.vi_read)) vu.cycle = std::max(vu.cycle, e.start + e.latency);
            }
            break;
        default: break;
    }
}

// Queues the results of a pair that has already run, because the entries copy macflag, statusflag,
// clipflag and the pending Q and P as the pair left them. Both halves share one FMAC entry. Their
// VF results are already in the registers, so the entry only delays flags and times stalls.
void enter_pipelines(VuState& vu, const VuRegUsage& up, const VuRegUsage& lo) {
    const bool up_fmac = up.pipe == VuPipeKind::Fmac, lo_fmac = lo.pipe == VuPipeKind::Fmac;
    if (up_fmac || lo_fmac) {
        if (vu.fmac_count == 4) {  // cannot happen with latency 4 and one entry a cycle; keep the ring sound
            publish_fmac(vu, vu.fmac[vu.fmac_read_pos]);
            vu.fmac_read_pos = (vu.fmac_read_pos + 1) & 3;
            vu.fmac_count--;
        }
        VuFmacEntry& e = vu.fmac[vu.fmac_write_pos];
        e.reg_upper = up_fmac ? up.vf_write : 0;
        e.comps_upper = up_fmac ? up.vf_write_comps : 0;
        e.reg_lower = lo_fmac ? lo.vf_write : 0;
        e.comps_lower = lo_fmac ? lo.vf_write_comps : 0;
        e.vi_write = (up_fmac ? up.vi_write : 0) | (lo_fmac ? lo.vi_write : 0);
        e.start = vu.cycle;
        e.latency = 4;
        e.mac = vu.macflag;
        e.status = vu.statusflag;
        e.clip = vu.clipflag;
        vu.fmac_write_pos = (vu.fmac_write_pos + 1) & 3;
        vu.fmac_count++;
    }
    constexpr u32 kQ = 1u << REG_Q, kP = 1u << REG_P;
    // An operation on this pipe that does not write Q has only waited in stall_lower and must not
    // start a new division.
    if (lo.pipe == VuPipeKind::Fdiv && (lo.vi_write & kQ))
        vu.fdiv = {true, vu.cycle, u32(lo.cycles), vu.pending_q.u[0], vu.statusflag};
    if (lo.pipe == VuPipeKind::Efu && (lo.vi_write & kP)) vu.efu = {true, vu.cycle, u32(lo.cycles), vu.pending_p.u[0]};
    if (lo.pipe == VuPipeKind::Ialu && lo.cycles) {
        // Dropping the oldest entry of a full ring loses timing only, since integer entries hold
        // no value to publish.
        if (vu.ialu_count == 4) {
            vu.ialu_read_pos = (vu.ialu_read_pos + 1) & 3;
            vu.ialu_count--;
        }
        vu.ialu[vu.ialu_write_pos] = {lo.vi_write, vu.cycle, u32(lo.cycles)};
        vu.ialu_write_pos = (vu.ialu_write_pos + 1) & 3;
        vu.ialu_count++;
    }
}

// Ages the old VI value by the cycles this pair took. The count is set to 2, so the next pair sees
// 1 and still finds the old value; if that pair stalls for one cycle the step is 2, the count
// reaches 0 and it reads the new one.
inline void lower_vi_backup(VuState& vu, u64 stall) {
    const u64 step = stall + 1;
    vu.vi_backup_cycles = vu.vi_backup_cycles > step ? u8(vu.vi_backup_cycles - step) : 0;
}

inline u32 load32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// The enable bits for both units are in VU0's FBRST, with VU1's eight bits higher: a T bit on VU1
// tests 0x800 and sets 0x400 in the status. Setting ebit to 1 makes this the last pair, and it
// overrides the 2 that an E bit in the same word has just set.
void stop_bits(VuState& vu, u32 upper) {
    const u32 fbrst = (vu.unit ? vu.other : &vu)->VI[REG_FBRST].u[0];
    const u32 shift = vu.unit ? 8 : 0;
    if ((upper & kUpperDBit) && (fbrst & (0x4u << shift))) {
        vu.vpu_stat() |= 0x2u << shift;
        vu.glue->raise_interrupt(vu.unit ? 7 : 6);
        vu.ebit = 1;
    }
    if ((upper & kUpperTBit) && (fbrst & (0x8u << shift))) {
        vu.vpu_stat() |= 0x4u << shift;
        vu.glue->raise_interrupt(vu.unit ? 7 : 6);
        vu.ebit = 1;
    }
}

}  // namespace

// Entries are published oldest first so that the flags end up as the newest one left them. The
// cycle counter moves to the latest finishing time, as if the unit had waited for all of them.
void vu_flush_pipelines(VuState& vu) {
    u64 latest = vu.cycle;
    while (vu.fmac_count) {
        const VuFmacEntry& e = vu.fmac[vu.fmac_read_pos];
        latest = std::max(latest, e.start + e.latency);
        publish_fmac(vu, e);
        vu.fmac_read_pos = (vu.fmac_read_pos + 1) & 3;
        vu.fmac_count--;
    }
    if (vu.fdiv.enable) {
        latest = std::max(latest, vu.fdiv.start + vu.fdiv.latency);
        publish_fdiv(vu);
    }
    if (vu.efu.enable) {
        latest = std::max(latest, vu.efu.start + vu.efu.latency);
        publish_efu(vu);
    }
    // Integer entries carry no result, so they are simply forgotten and do not move the cycle
    // counter.
    vu.ialu_count = 0;
    vu.ialu_read_pos = vu.ialu_write_pos;
    vu.cycle = latest;
}

// The order matters: fetch, stalls, retire, execution, then entry into the pipelines, and last the
// branch and end countdowns. Stalls move vu.cycle, and the distance from issue_cycle tells how far
// to age the VI backup.
void vu_step(VuState& vu) {
    u32& tpc = vu.VI[REG_TPC].u[0];
    tpc &= vu.mem_mask();
    vu.cycle++;
    const u64 issue_cycle = vu.cycle;
    const u32 lower = load32(vu.Micro + tpc);
    const u32 upper = load32(vu.Micro + tpc + 4);
    // Advanced before execution, so branches compute targets and links from the address of the
    // next pair.
    tpc += 8;

    if (upper & kUpperEBit) vu.ebit = 2;
    if ((upper & kUpperMBit) && vu.unit == 0) vu.run_flags |= 2;
    if (upper & (kUpperDBit | kUpperTBit)) stop_bits(vu, upper);

    VuRegUsage up{}, lo{};
    vu.code = upper;
    vu_usage_upper(vu, up);
    stall_upper(vu, up);

    if (upper & kUpperIBit) {
        retire(vu);
        lower_vi_backup(vu, vu.cycle - issue_cycle);
        vu_run_upper(vu);
        vu.VI[REG_I].u[0] = lower;
    } else {
        vu.code = lower;
        vu_usage_lower(vu, lo);
        stall_lower(vu, lo);
        retire(vu);
        lower_vi_backup(vu, vu.cycle - issue_cycle);

        // The lower instruction sees the registers as they were before the upper one of the same pair.
        bool dropped = false, keep_vf = false, keep_clip = false;
        VuVector saved_vf{};
        u32 saved_clip = 0;
        if (up.vf_write) {
            // When both halves write the same VF register the upper one wins and the lower one is
            // not executed at all, not even for its other effects.
            if (lo.vf_write == up.vf_write) dropped = true;
            else if (lo.vf_read0 == up.vf_write || lo.vf_read1 == up.vf_write) {
                saved_vf = vu.VF[up.vf_write];
                keep_vf = true;
            }
        }
        constexpr u32 kClip = 1u << REG_CLIP_FLAG;
        if (up.vi_read & kClip) {
            if (lo.vi_write & kClip) dropped = true;
            else if (lo.vi_read & kClip) {
                saved_clip = vu.clipflag;
                keep_clip = true;
            }
        }
        vu.code = upper;
        vu_run_upper(vu);
        if (dropped) {
            // An empty usage record keeps enter_pipelines from queuing work for the instruction
            // that was skipped.
            lo = {};
        } else {
            VuVector upper_vf{};
            u32 upper_clip = 0;
            // The upper result is set aside and the old value put back just while the lower
            // instruction runs. Without the swap, a store paired with an upper write to its source
            // register would store the new value.
            if (keep_vf) {
                upper_vf = vu.VF[up.vf_write];
                vu.VF[up.vf_write] = saved_vf;
            }
            if (keep_clip) {
                upper_clip = vu.clipflag;
                vu.clipflag = saved_clip;
            }
            vu.code = lower;
            vu_run_lower(vu);
            if (keep_vf) vu.VF[up.vf_write] = upper_vf;
            if (keep_clip) vu.clipflag = upper_clip;
        }
    }

    enter_pipelines(vu, up, lo);
    // Runs after the stalls are counted, so a transfer in progress gets the full time this pair
    // took.
    if (vu.unit && vu.xgkick_enable) vu_xgkick_transfer(vu, false);

    // A taken branch sets the count to 2 during its own pair, which leaves 1 here. The delay slot
    // brings it to 0, and only then does TPC change.
    if (vu.branch && --vu.branch == 0) {
        tpc = vu.branch_pc;
        if (vu.take_delay_branch) {
            // A branch taken in the delay slot lets one pair run at the first target, then goes to
            // its own.
            vu.branch = 1;
            vu.branch_pc = vu.delay_branch_pc;
            vu.take_delay_branch = false;
            if (vu.unit == 0) LogDev("VU0 - Branch/Jump in Delay Slot");
        }
    }
    if (vu.ebit && --vu.ebit == 0) {
        vu.vi_backup_cycles = 0;
        vu_flush_pipelines(vu);
        // The running bit is cleared before the final transfer, which therefore adds no cycles to
        // the ended program.
        vu.vpu_stat() &= ~running_bit(vu);
        if (vu.unit && vu.xgkick_enable) vu_xgkick_transfer(vu, true);
    }
}

u32 vu_execute(VuState& vu, u32 cycles) {
    u32& tpc = vu.VI[REG_TPC].u[0];
    tpc *= 8;
    const u64 start = vu.cycle;
    // The budget is tested between pairs, so stalls and the final flush can make the returned
    // count larger than the one asked for.
    while (vu.cycle - start < cycles) {
        if (!(vu.vpu_stat() & running_bit(vu))) {
            // A branch in the last pair of a program has not reached its delay slot. Its target
            // becomes the TPC from which a later start without a new address goes on.
            if (vu.branch) {
                tpc = vu.branch_pc;
                vu.branch = 0;
            }
            break;
        }
        // The M bit leaves the loop with VU0 still marked as running. The caller must clear this
        // flag, or the next call returns without a step.
        if (vu.unit == 0 && (vu.run_flags & 2)) break;
        vu_step(vu);
    }
    tpc /= 8;
    return u32(vu.cycle - start);
}

void vu_xgkick_transfer(VuState& vu, bool flush) {
    if (!vu.xgkick_enable) return;
    // Two VU cycles move one quadword; a chunk never runs past the end of data memory (the address wraps
    // between chunks).
    const u64 elapsed = vu.cycle - vu.xgkick_last_cycle;
    vu.xgkick_cycle_count = static_cast<u32>(std::min<u64>(vu.xgkick_cycle_count + elapsed, 0xFFFFFFFFu));
    vu.xgkick_last_cycle = vu.cycle;
    auto finish = [&vu] {
        vu.xgkick_enable = 0;
        vu.vpu_stat() &= ~kVpuXgkickBusy;
        vu.glue->xgkick_done();
    };
    while (vu.xgkick_enable && (flush || vu.xgkick_cycle_count >= 2)) {
        // The size is asked for again whenever the measured part is used up, at the address then
        // reached.
        if (vu.xgkick_size_remaining == 0) {
            const u32 size = vu.glue->gif_packet_size(vu.Mem, vu.xgkick_addr);
            const u32 bytes = size & 0x7FFFFFFF;
            // A tag chain that runs round the whole memory never ends: give it up like an oversized packet.
            if (bytes == 0 || vu.xgkick_sent + bytes >= kVu1MemSize) {
                vu.glue->gif_packet_dropped();
                vu.xgkick_sent = 0;
                return finish();
            }
            vu.xgkick_end_packet = size >> 31;
            vu.xgkick_size_remaining = bytes;
        }
        vu.xgkick_diff = kVu1MemSize - vu.xgkick_addr;
        // The chunk is the smallest of three limits. With 5 quadwords left, 8 cycles saved up and
        // address 0x3FE0, the limits are 5, 4 and 2, so 2 are sent; the address wraps to 0 and the
        // next round sends 2 more.
        u32 n = vu.xgkick_size_remaining / 16;
        if (!flush) n = std::min(n, vu.xgkick_cycle_count / 2);
        n = std::min(n, vu.xgkick_diff / 16);
        const u32 bytes = n * 16;
        vu.glue->gif_send(vu.Mem + vu.xgkick_addr, bytes);
        // A kick that must finish while VU1 runs (a second XGKICK) holds the unit for its transfer time.
        if (flush && (vu.vpu_stat() & kVpuVu1Running)) vu.cycle += 2 * n;
        // A flush can send more than the saved cycles pay for, so the subtraction is capped to
        // keep the unsigned count from wrapping.
        vu.xgkick_cycle_count -= std::min(vu.xgkick_cycle_count, 2 * n);
        vu.xgkick_addr = (vu.xgkick_addr + bytes) & (kVu1MemSize - 1);
        vu.xgkick_size_remaining -= bytes;
        vu.xgkick_diff = kVu1MemSize - vu.xgkick_addr;
        const bool ended = vu.xgkick_size_remaining == 0 && vu.xgkick_end_packet;
        vu.xgkick_sent = ended ? 0 : vu.xgkick_sent + bytes;
        if (ended) finish();
    }
}

}  // namespace qor::vu
