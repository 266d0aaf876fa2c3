// The two passes over a block with COP2 work: where the EE must wait for or step with a running VU0
// microprogram, and which VU flags the macro operations must really compute.
#include "core/x86/analysis/InstInfo.h"

#include "core/ee/vtlb/Vtlb.h"

#include <cstring>

namespace {
u32 op(u32 w) { return w >> 26; }
bool is_cop2(u32 w) { return op(w) == 18; }
u32 cop2_rs(u32 w) { return (w >> 21) & 0x1F; }
u32 cop2_fs(u32 w) { return (w >> 11) & 0x1F; }
bool is_cfc2(u32 w) { return is_cop2(w) && cop2_rs(w) == 2; }
bool is_ctc2(u32 w) { return is_cop2(w) && cop2_rs(w) == 6; }
// QMFC2, CFC2, QMTC2 and CTC2.
bool is_transfer(u32 w) {
    const u32 rs = cop2_rs(w);
    return is_cop2(w) && (rs == 1 || rs == 2 || rs == 5 || rs == 6);
}
bool is_vcallms(u32 w) {
    return Cop2IsMacroOperation(w) && ((w & 0x3F) == 56 || (w & 0x3F) == 57);
}
// VDIV, VSQRT, VRSQRT: the status flag they write is always computed.
bool is_divider(u32 w) {
    if (!Cop2IsMacroOperation(w) || (w & 0x3F) < 60) return false;
    // From function code 60 up, the operation number is bits 6-10 followed by bits 0-1: VDIV has
    // 14 and 0 there, which gives 14 * 4 + 0 = 56.
    const u32 i = (w & 3) | ((w >> 4) & 0x7C);
    return i >= 56 && i <= 58;
}
bool is_byte_to_word_store(u32 w) {
    return op(w) == 40 || op(w) == 41 || op(w) == 43; // SB, SH, SW
}
} // namespace

namespace R5900 {

u32 AnalysisPass::word_at(u32 address) {
    const u8* host = VtlbVirtualToHost(address);
    // Zero decodes as a NOP, so an unmapped address gets no marks.
    if (!host) return 0;
    u32 w;
    std::memcpy(&w, host, 4);
    return w;
}

// Walks forward with two assumptions: needs_finish says VU0 may still be running unobserved,
// needs_sync that it has not been brought to its end. Both start true because the block cannot
// know what ran before it. A CFC2 followed by a macro operation, with no interlock, gets a sync on
// the first and a finish on the second.
void COP2MicroFinishPass::ProcessBlock(u32 start, u32 end, R5900InstInfo* records) {
    bool interlocked = full_sync_;
    // One interlocked transfer anywhere makes the whole block count as interlocked, including the
    // instructions before it.
    for (u32 a = start; a < end; a += 4)
        if (const u32 w = word_at(a); is_transfer(w) && (w & 1)) interlocked = true;
    bool needs_finish = true, needs_sync = true;
    for (u32 a = start; a < end; a += 4) {
        const u32 w = word_at(a);
        u16& info = records[(a - start) / 4].info;
        // A VCALLMS starts a new program, and these stores are treated the same way: what was
        // known about VU0 no longer holds.
        if (op(w) == 40 || op(w) == 41 || op(w) == 43 || op(w) == 63 || is_vcallms(w)) {
            info |= EEINST_COP2_FLUSH_VU0_REGISTERS;
            needs_finish = needs_sync = true;
            continue;
        }
        const bool macro = Cop2IsMacroOperation(w) && !(w & 1);
        const bool transfer = is_cop2(w) && cop2_rs(w) >= 5 && cop2_rs(w) <= 15 && ((w >> 16) & 0x1F) == 0;
        const bool quad = op(w) == 54 || op(w) == 62;
        if ((needs_finish && (macro || transfer || quad)) || (!needs_finish && transfer)) {
            bool macro_follows = false;
            // Looks for a macro operation ahead, up to the next VCALLMS. If there is one, VU0 must
            // end anyway, so it is finished here once; otherwise catching up is enough.
            for (u32 b = a + 4; b < end; b += 4) {
                const u32 next = word_at(b);
                if (is_vcallms(next)) break;
                if (Cop2IsMacroOperation(next)) {
                    macro_follows = true;
                    break;
                }
            }
            if (!macro_follows || interlocked) {
                info |= EEINST_COP2_SYNC_VU0 | EEINST_COP2_FLUSH_VU0_REGISTERS;
                // In an interlocked block the assumption stays true, so later COP2 instructions
                // sync again.
                needs_finish = interlocked;
                needs_sync = true;
            } else {
                info |= EEINST_COP2_FINISH_VU0 | EEINST_COP2_FLUSH_VU0_REGISTERS;
                needs_finish = needs_sync = false;
            }
        } else if (is_cop2(w)) {
            if (Cop2IsMacroOperation(w) && needs_sync) {
                info |= EEINST_COP2_FINISH_VU0 | EEINST_COP2_FLUSH_VU0_REGISTERS;
                needs_finish = needs_sync = false;
            } else if (needs_finish) {
                info |= EEINST_COP2_SYNC_VU0 | EEINST_COP2_FLUSH_VU0_REGISTERS;
                needs_finish = interlocked;
            } else {
                needs_finish = false;
            }
        }
    }
}

// Called when the status flag is read: the latest writer must compute it and bring it to its
// normal form. The next writer then opens a new run.
void COP2FlagHackPass::mark_status() {
    if (status_) status_->info |= EEINST_COP2_NORMALIZE_STATUS_FLAG | EEINST_COP2_STATUS_FLAG;
    status_ = nullptr;
    in_run_ = false;
}

void COP2FlagHackPass::mark_all() {
    mark_status();
    if (mac_) mac_->info |= EEINST_COP2_MAC_FLAG;
    if (clip_) clip_->info |= EEINST_COP2_CLIP_FLAG;
    mac_ = clip_ = nullptr;
}

// Remembers the latest writer of each flag and marks it once something reads the flag. Of two
// plain status writers followed by a CFC2 of register 16, the first gets only the start mark and
// the second computes the flag.
void COP2FlagHackPass::ProcessBlock(u32 start, u32 end, R5900InstInfo* records) {
    in_run_ = false;
    status_ = mac_ = clip_ = nullptr;
    read_limit_ = 0;
    for (u32 a = start; a < end; a += 4) {
        const u32 w = word_at(a);
        R5900InstInfo& record = records[(a - start) / 4];
        if (is_byte_to_word_store(w)) {
            mark_all();
            continue;
        }
        if (!is_cop2(w)) continue;
        const u32 fs = cop2_fs(w);
        // After the EE sets the status register, each status writer up to the next read in the
        // block must compute, since the sticky bits gather over all of them. With no such read the
        // limit stays 0 and matches nothing.
        if (is_ctc2(w) && fs == 16) {
            read_limit_ = 0;
            for (u32 b = a + 4; b < end && read_limit_ == 0; b += 4)
                if (const u32 next = word_at(b); is_cfc2(next) && cop2_fs(next) == 16) read_limit_ = b;
        }
        if (is_cfc2(w) || is_ctc2(w)) {
            // Registers 16, 17 and 18 are status, MAC and clipping. Reading 28 counts as reading
            // all three; writing it does not.
            if (fs == 16 || (fs == 28 && is_cfc2(w))) mark_status();
            if ((fs == 17 || (fs == 28 && is_cfc2(w))) && mac_) mac_->info |= EEINST_COP2_MAC_FLAG;
            if ((fs == 18 || (fs == 28 && is_cfc2(w))) && clip_) clip_->info |= EEINST_COP2_CLIP_FLAG;
        }
        // The microprogram starts from the flags as they stand, so all pending ones must be real.
        if (is_vcallms(w)) mark_all();
        const u32 flags = cop2_flags_written(w);
        if (flags & 1) {
            if (!in_run_) {
                record.info |= EEINST_COP2_STATUS_FLAG_START;
                in_run_ = true;
            }
            if (a < read_limit_ || is_divider(w)) record.info |= EEINST_COP2_STATUS_FLAG;
            status_ = &record;
        }
        if (flags & 2) mac_ = &record;
        if (flags & 4) {
            // Marked at every writer: each clip result shifts into a history of earlier ones, so
            // none can be left out.
            record.info |= EEINST_COP2_CLIP_FLAG;
            clip_ = &record;
        }
    }
    // What follows the block may read any flag, so the last writers count as read.
    mark_status();
    mark_all();
}

} // namespace R5900
