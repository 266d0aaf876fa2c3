// Flag tests and sets, moves, random numbers, the double buffer and XGKICK.

#include "core/vu/vu_ops.h"

namespace qor::vu {
namespace {

// A VI register is 16 bits kept in a wider cell, so reads and writes are both masked.
inline u32 vi(const VuState& vu, u32 reg) { return vu.VI[reg].u[0] & 0xFFFF; }
inline void set_vi(VuState& vu, u32 reg, u32 value) { vu.VI[reg].u[0] = value & 0xFFFF; }
// The twelve bits are split in the instruction: bits 0-10 stay in place and bit 21 moves down to
// bit 11.
inline u32 imm12(u32 code) { return (code & 0x7FF) | ((code >> 10) & 0x800); }
inline u32 imm24(u32 code) { return code & 0xFFFFFF; }
// Flag tests read the VI cells, while FCSET and FSSET write vu.clipflag and vu.statusflag. A set
// therefore isn't seen by a test until the VI cell is brought up to date.
inline u32 clip(const VuState& vu) { return vu.VI[REG_CLIP_FLAG].u[0]; }
inline u32 status(const VuState& vu) { return vu.VI[REG_STATUS_FLAG].u[0]; }
inline u32 mac(const VuState& vu) { return vu.VI[REG_MAC_FLAG].u[0] & 0xFFFF; }

// The 24-bit immediate leaves no register field, so FCEQ, FCAND and FCOR put their 0 or 1 in VI1.
void FCEQ(VuState& vu) { set_vi(vu, 1, ((clip(vu) ^ imm24(vu.code)) & 0xFFFFFF) == 0); }
void FCAND(VuState& vu) { set_vi(vu, 1, (clip(vu) & imm24(vu.code)) != 0); }
void FCOR(VuState& vu) { set_vi(vu, 1, ((clip(vu) | imm24(vu.code)) & 0xFFFFFF) == 0xFFFFFF); }
void FCSET(VuState& vu) { vu.clipflag = imm24(vu.code); }
// Twelve bits cover the two latest CLIP judgments of six bits each. As in the other handlers here,
// a target of register 0 is skipped so that VI0 isn't changed.
void FCGET(VuState& vu) {
    if (it_of(vu.code)) set_vi(vu, it_of(vu.code), clip(vu) & 0xFFF);
}
void FSEQ(VuState& vu) {
    if (it_of(vu.code)) set_vi(vu, it_of(vu.code), imm12(vu.code) == (status(vu) & 0xFFF));
}
void FSAND(VuState& vu) {
    if (it_of(vu.code)) set_vi(vu, it_of(vu.code), imm12(vu.code) & status(vu));
}
void FSOR(VuState& vu) {
    if (it_of(vu.code)) set_vi(vu, it_of(vu.code), imm12(vu.code) | (status(vu) & 0xFFF));
}
// Only bits 6-11 can be set or cleared this way; the low six survive. An immediate of 0xFFF on
// status 0x21 gives 0xFE1.
void FSSET(VuState& vu) { vu.statusflag = (vu.statusflag & 0x3F) | (imm12(vu.code) & 0xFC0); }
void FMEQ(VuState& vu) {
    if (it_of(vu.code)) set_vi(vu, it_of(vu.code), vi(vu, is_of(vu.code)) == mac(vu));
}
void FMAND(VuState& vu) {
    if (it_of(vu.code)) set_vi(vu, it_of(vu.code), vi(vu, is_of(vu.code)) & mac(vu));
}
void FMOR(VuState& vu) {
    if (it_of(vu.code)) set_vi(vu, it_of(vu.code), vi(vu, is_of(vu.code)) | mac(vu));
}

// Does not test for register 0, so callers check ft first to keep VF0 intact.
inline void fill_vf(VuState& vu, u32 ft, u32 value) {
    const u32 dest = dest_of(vu.code);
    for (u32 lane = 0; lane < 4; lane++)
        if (dest & comp_bit(lane)) vu.VF[ft].u[lane] = value;
}

void MOVE(VuState& vu) {
    const u32 ft = ft_of(vu.code), fs = fs_of(vu.code), dest = dest_of(vu.code);
    if (ft == 0) return;
    for (u32 lane = 0; lane < 4; lane++)
        if (dest & comp_bit(lane)) vu.VF[ft].u[lane] = vu.VF[fs].u[lane];
}
void MR32(VuState& vu) {
    const u32 ft = ft_of(vu.code), fs = fs_of(vu.code), dest = dest_of(vu.code);
    if (ft == 0) return;
    // x is saved because ft may be the same register as fs: lane 0 is overwritten before lane 3
    // needs it. The other lanes read the next field up before it is written.
    const u32 old_x = vu.VF[fs].u[0];
    for (u32 lane = 0; lane < 4; lane++)
        if (dest & comp_bit(lane)) vu.VF[ft].u[lane] = lane == 3 ? old_x : vu.VF[fs].u[lane + 1];
}
void MTIR(VuState& vu) {
    const u32 it = it_of(vu.code);
    if (it == 0) return;
    // The old value is saved before the write, and a second write to the same register while the
    // backup still runs keeps the first saved value. Writing another register replaces the backup.
    if (vu.vi_backup_cycles == 0 || vu.vi_reg != it) {
        vu.vi_reg = it;
        vu.vi_old_value = vi(vu, it);
    }
    vu.vi_backup_cycles = 2;
    set_vi(vu, it, vu.VF[fs_of(vu.code)].u[fsf_of(vu.code)]);
}
// The 16-bit value is sign-extended, so 0xFFFF fills the chosen fields with 0xFFFFFFFF.
void MFIR(VuState& vu) {
    if (ft_of(vu.code)) fill_vf(vu, ft_of(vu.code), u32(s32(s16(vi(vu, is_of(vu.code))))));
}
void MFP(VuState& vu) {
    if (ft_of(vu.code)) fill_vf(vu, ft_of(vu.code), vu.VI[REG_P].u[0]);
}

// The register steps whatever the destination: an RNEXT to VF0 only drops its result.
void RNEXT(VuState& vu) {
    const u32 r = vu.VI[REG_R].u[0];
    // Shifts the 23 mantissa bits left and feeds bit 4 XOR bit 22 into bit 0; the fixed exponent
    // keeps the value in [1, 2) as a float. 0x3F800010 steps to 0x3F800021.
    const u32 next = 0x3F800000u | ((r << 1) & 0x7FFFFE) | (((r >> 4) ^ (r >> 22)) & 1);
    vu.VI[REG_R].u[0] = next;
    if (ft_of(vu.code)) fill_vf(vu, ft_of(vu.code), next);
}
void RGET(VuState& vu) {
    if (ft_of(vu.code)) fill_vf(vu, ft_of(vu.code), vu.VI[REG_R].u[0]);
}
void RINIT(VuState& vu) {
    vu.VI[REG_R].u[0] = (vu.VF[fs_of(vu.code)].u[fsf_of(vu.code)] & 0x7FFFFF) | 0x3F800000u;
}
void RXOR(VuState& vu) {
    const u32 v = vu.VF[fs_of(vu.code)].u[fsf_of(vu.code)] ^ vu.VI[REG_R].u[0];
    // The XOR may disturb the sign and exponent, so they are masked off and set again.
    vu.VI[REG_R].u[0] = (v & 0x7FFFFF) | 0x3F800000u;
}

void XTOP(VuState& vu) {
    if (it_of(vu.code)) set_vi(vu, it_of(vu.code), vu.glue->vif_top());
}
void XITOP(VuState& vu) {
    if (it_of(vu.code)) set_vi(vu, it_of(vu.code), vu.glue->vif_itop(vu.unit));
}
void XGKICK(VuState& vu) {
    // The running transfer is flushed first, because the lines below overwrite its address and
    // counters.
    if (vu.xgkick_enable) vu_xgkick_transfer(vu, true);
    // VI 0x402 wraps to quadword 2, giving address 0x20 and 0x3FE0 bytes before the end of memory.
    vu.xgkick_addr = (vi(vu, is_of(vu.code)) & 0x3FF) * 16;
    vu.xgkick_diff = 0x4000 - vu.xgkick_addr;
    vu.xgkick_size_remaining = 0;
    vu.xgkick_end_packet = 0;
    vu.xgkick_sent = 0;
    vu.xgkick_last_cycle = vu.cycle;
    vu.xgkick_cycle_count = 1;
    vu.xgkick_enable = 1;
    vu.vpu_stat() |= 0x1000;
}

}  // namespace

// Index 25 has no operation between FMEQ and FMAND and falls to vu_empty.
VuOp lower_flag_op(u32 index) {
    switch (index) {
        case 16: return FCEQ;
        case 17: return FCSET;
        case 18: return FCAND;
        case 19: return FCOR;
        case 20: return FSEQ;
        case 21: return FSSET;
        case 22: return FSAND;
        case 23: return FSOR;
        case 24: return FMEQ;
        case 26: return FMAND;
        case 27: return FMOR;
        case 28: return FCGET;
        default: return vu_empty;
    }
}

// Defined in vu_division.cpp and declared here for the fallback below.
VuOp lower_division_op(u32 table, u32 index);

// Uses the same key as lower_division_op, and the two sets of cases don't overlap, so a key not
// matched here can be passed on. XTOP and XGKICK exist for unit 1 only; on unit 0 their slots do
// nothing.
VuOp lower_ext_misc_op(u32 table, u32 index, u32 unit) {
    switch (index * 4 + (table - 60)) {
        case 12 * 4 + 0: return MOVE;
        case 12 * 4 + 1: return MR32;
        case 15 * 4 + 0: return MTIR;
        case 15 * 4 + 1: return MFIR;
        case 16 * 4 + 0: return RNEXT;
        case 16 * 4 + 1: return RGET;
        case 16 * 4 + 2: return RINIT;
        case 16 * 4 + 3: return RXOR;
        case 25 * 4 + 0: return MFP;
        case 26 * 4 + 0: return unit ? XTOP : vu_empty;
        case 26 * 4 + 1: return XITOP;
        case 27 * 4 + 0: return unit ? XGKICK : vu_empty;
        default: return lower_division_op(table, index);
    }
}

}  // namespace qor::vu
