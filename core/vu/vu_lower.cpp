// Lower integer arithmetic, loads and stores, and branches.

#include <cstring>

#include "core/vu/vu_ops.h"

namespace qor::vu {

// Turns a quadword address into a host pointer, wrapping at 16 KiB for VU1 and 4 KiB for VU0. On
// VU0, bit 0x400 selects VU1's registers instead: address 0x401 gives byte offset 0x010, which is
// VF01. The pointer is to live storage, so stores through it take effect at once.
u8* vu_qword(VuState& vu, u32 address) {
    if (vu.unit) return vu.Mem + ((address * 16) & 0x3FF0);
    if (address & 0x400) {
        // VU1's registers seen from VU0: settle a VU1 program first, so VU0 never reads a half-run state.
        VuState& vu1 = *vu.other;
        if (vu.glue->vu1_busy(vu)) vu.glue->wait_vu1_stopped();
        return reinterpret_cast<u8*>(vu1.VF) + ((address * 16) & 0x3F0);
    }
    return vu.Mem + ((address * 16) & 0xFF0);
}

namespace {

inline u32 vi(const VuState& vu, u32 reg) { return vu.VI[reg].u[0] & 0xFFFF; }
// Masking here lets callers compute in 32 bits: 0xFFFF + 1 is stored as 0, and 0 - 1 as 0xFFFF.
inline void set_vi(VuState& vu, u32 reg, u32 value) { vu.VI[reg].u[0] = value & 0xFFFF; }

void record_vi_backup(VuState& vu, u32 reg) {
    // If the same register is written again while its backup is live, the older value is kept, so
    // a branch after a run of such writes compares the value from before the first. A different
    // register takes over the single slot.
    if (vu.vi_backup_cycles == 0 || vu.vi_reg != reg) {
        vu.vi_reg = reg;
        vu.vi_old_value = vi(vu, reg);
    }
    vu.vi_backup_cycles = 2;
}

// Integer ALU results go through the VI backup, which the conditional branches read.
template <typename F>
inline void ialu_write(VuState& vu, u32 dst, F&& result) {
    // Leaving early keeps VI0 at zero and does not displace another register's backup.
    if (dst == 0) return;
    record_vi_backup(vu, dst);
    set_vi(vu, dst, result());
}

void IADD(VuState& vu) { ialu_write(vu, id_of(vu.code), [&] { return vi(vu, is_of(vu.code)) + vi(vu, it_of(vu.code)); }); }
void ISUB(VuState& vu) { ialu_write(vu, id_of(vu.code), [&] { return vi(vu, is_of(vu.code)) - vi(vu, it_of(vu.code)); }); }
void IAND(VuState& vu) { ialu_write(vu, id_of(vu.code), [&] { return vi(vu, is_of(vu.code)) & vi(vu, it_of(vu.code)); }); }
void IOR(VuState& vu) { ialu_write(vu, id_of(vu.code), [&] { return vi(vu, is_of(vu.code)) | vi(vu, it_of(vu.code)); }); }
void IADDI(VuState& vu) {
    // Moves bits 6-10 to the top and shifts back with sign, so a field of 0x1F means -1.
    const s32 imm5 = s32(vu.code << 21) >> 27;
    ialu_write(vu, it_of(vu.code), [&] { return u32(s32(vi(vu, is_of(vu.code))) + imm5); });
}
// The upper four bits of the immediate come from instruction bits 21-24. The result is unsigned,
// up to 0x7FFF.
inline u32 imm15(u32 code) { return (code & 0x7FF) | ((code >> 10) & 0x7800); }
void IADDIU(VuState& vu) { ialu_write(vu, it_of(vu.code), [&] { return vi(vu, is_of(vu.code)) + imm15(vu.code); }); }
void ISUBIU(VuState& vu) { ialu_write(vu, it_of(vu.code), [&] { return vi(vu, is_of(vu.code)) - imm15(vu.code); }); }

inline void load_vf(VuState& vu, u32 ft, u32 address) {
    if (ft == 0) return;
    const u8* q = vu_qword(vu, address);
    const u32 dest = dest_of(vu.code);
    for (u32 lane = 0; lane < 4; lane++)
        if (dest & comp_bit(lane)) std::memcpy(&vu.VF[ft].u[lane], q + lane * 4, 4);
}
inline void store_vf(VuState& vu, u32 fs, u32 address) {
    u8* q = vu_qword(vu, address);
    const u32 dest = dest_of(vu.code);
    for (u32 lane = 0; lane < 4; lane++)
        if (dest & comp_bit(lane)) std::memcpy(q + lane * 4, &vu.VF[fs].u[lane], 4);
}
inline void load_vi(VuState& vu, u32 it, u32 address) {
    if (it == 0) return;
    const u8* q = vu_qword(vu, address);
    const u32 dest = dest_of(vu.code);
    for (u32 lane = 0; lane < 4; lane++) {
        if (!(dest & comp_bit(lane))) continue;
        u32 word;
        std::memcpy(&word, q + lane * 4, 4);
        // With several lanes selected each overwrites the last, so the highest selected lane
        // decides the value. No backup is recorded here, unlike for ALU results.
        set_vi(vu, it, word);
    }
}
inline void store_vi(VuState& vu, u32 it, u32 address) {
    u8* q = vu_qword(vu, address);
    // The value is zero-extended, so a register holding 0xFFFF writes the word 0x0000FFFF to each
    // selected lane.
    const u32 dest = dest_of(vu.code), value = vi(vu, it);
    for (u32 lane = 0; lane < 4; lane++)
        if (dest & comp_bit(lane)) std::memcpy(q + lane * 4, &value, 4);
}
// The sum wraps at 16 bits like a VI register. A sum of -1 becomes 0xFFFF, which vu_qword maps to
// the last quadword of VU1 memory, 0x3FF0.
inline u32 offset_address(const VuState& vu, u32 reg) { return u32(imm11_of(vu.code) + s32(vi(vu, reg))) & 0xFFFF; }

void LQ(VuState& vu) { load_vf(vu, ft_of(vu.code), offset_address(vu, is_of(vu.code))); }
void SQ(VuState& vu) { store_vf(vu, fs_of(vu.code), offset_address(vu, it_of(vu.code))); }
void ILW(VuState& vu) { load_vi(vu, it_of(vu.code), offset_address(vu, is_of(vu.code))); }
void ISW(VuState& vu) { store_vi(vu, it_of(vu.code), offset_address(vu, is_of(vu.code))); }

// The step of LQI, SQI and SQD tests the 4-bit register number, so no encoding can step VI0.
void LQI(VuState& vu) {
    const u32 is = is_of(vu.code);
    record_vi_backup(vu, is);
    load_vf(vu, ft_of(vu.code), vi(vu, is));
    // The load has used the address before this step, whereas LQD and SQD step first and use the
    // new one.
    if (is) set_vi(vu, is, vi(vu, is) + 1);
}
void LQD(VuState& vu) {
    const u32 is = is_of(vu.code);
    record_vi_backup(vu, is);
    if (is) set_vi(vu, is, vi(vu, is) - 1);
    load_vf(vu, ft_of(vu.code), vi(vu, is));
}
void SQI(VuState& vu) {
    const u32 it = it_of(vu.code);
    record_vi_backup(vu, it);
    store_vf(vu, fs_of(vu.code), vi(vu, it));
    if (it) set_vi(vu, it, vi(vu, it) + 1);
}
void SQD(VuState& vu) {
    const u32 it = it_of(vu.code);
    record_vi_backup(vu, it);
    if (it) set_vi(vu, it, vi(vu, it) - 1);
    store_vf(vu, fs_of(vu.code), vi(vu, it));
}
void ILWR(VuState& vu) { load_vi(vu, it_of(vu.code), vi(vu, is_of(vu.code))); }
void ISWR(VuState& vu) { store_vi(vu, it_of(vu.code), vi(vu, is_of(vu.code))); }

inline u32 branch_mask(const VuState& vu) { return vu.unit ? 0x3FFF : 0xFFF; }
inline u32 tpc(const VuState& vu) { return vu.VI[REG_TPC].u[0]; }
// TPC already points at the delay slot, so targets are relative to that. The mask discards the
// other instruction bits and makes negative offsets work: on VU1 an offset field of 0x7FF with TPC
// 0x108 gives 0x4100, masked to 0x100, the branch itself.
inline u32 relative_target(const VuState& vu) { return (tpc(vu) + vu.code * 8) & branch_mask(vu); }
// The link is the pair after the delay slot, as an index: a BAL at index 0x20 links 0x22. A count
// of 1 means this jump itself sits in a delay slot, so the pair that follows it is the first
// branch's target and the link is the one after that.
inline u32 link_value(const VuState& vu) { return ((vu.branch == 1 ? vu.branch_pc : tpc(vu)) + 8) >> 3; }

void arm_branch(VuState& vu, u32 target) {
    // A count of 1 here is left by the previous pair's branch. That branch must still go to its
    // target, so the new one is only noted and vu_step arms it when the first has been taken.
    if (vu.branch == 1) {
        vu.delay_branch_pc = target;
        vu.take_delay_branch = true;
    } else {
        vu.branch = 2;
        vu.branch_pc = target;
    }
}

inline u32 vi_through_backup(const VuState& vu, u32 reg) {
    // With VI1 stepped from 5 to 4 by IADDI, a branch in the next pair still compares 5, unless a
    // stall has used up the backup.
    if (vu.vi_backup_cycles && reg == vu.vi_reg) return vu.vi_old_value & 0xFFFF;
    return vi(vu, reg);
}

void B(VuState& vu) { arm_branch(vu, relative_target(vu)); }
void BAL(VuState& vu) {
    if (it_of(vu.code)) set_vi(vu, it_of(vu.code), link_value(vu));
    arm_branch(vu, relative_target(vu));
}
// The register holds a pair index, hence the factor of 8. The result is not masked here, because
// vu_step masks TPC before each fetch.
void JR(VuState& vu) { arm_branch(vu, vi(vu, is_of(vu.code)) * 8); }
// The link is written before the target is read: with it = is the jump goes to the link itself, the pair
// after the delay slot.
void JALR(VuState& vu) {
    if (it_of(vu.code)) set_vi(vu, it_of(vu.code), link_value(vu));
    arm_branch(vu, vi(vu, is_of(vu.code)) * 8);
}

template <typename Test>
inline void conditional(VuState& vu, Test&& taken) {
    // Compared as signed 16-bit values, so 0x8000 to 0xFFFF count as negative for the tests
    // against zero.
    const s16 s = s16(vi_through_backup(vu, is_of(vu.code)));
    const s16 t = s16(vi_through_backup(vu, it_of(vu.code)));
    if (taken(s, t)) arm_branch(vu, relative_target(vu));
}
void IBEQ(VuState& vu) { conditional(vu, [](s16 s, s16 t) { return s == t; }); }
void IBNE(VuState& vu) { conditional(vu, [](s16 s, s16 t) { return s != t; }); }
void IBLTZ(VuState& vu) { conditional(vu, [](s16 s, s16) { return s < 0; }); }
void IBGTZ(VuState& vu) { conditional(vu, [](s16 s, s16) { return s > 0; }); }
void IBLEZ(VuState& vu) { conditional(vu, [](s16 s, s16) { return s <= 0; }); }
void IBGEZ(VuState& vu) { conditional(vu, [](s16 s, s16) { return s >= 0; }); }

}  // namespace

VuOp lower_flag_op(u32 index);

VuOp lower_op(u32 index) {
    switch (index) {
        case 0: return LQ;
        case 1: return SQ;
        case 4: return ILW;
        case 5: return ISW;
        case 8: return IADDIU;
        case 9: return ISUBIU;
        case 32: return B;
        case 33: return BAL;
        case 36: return JR;
        case 37: return JALR;
        case 40: return IBEQ;
        case 41: return IBNE;
        case 44: return IBLTZ;
        case 45: return IBGTZ;
        case 46: return IBLEZ;
        case 47: return IBGEZ;
        // Indices 16 to 28 are resolved by the flag instructions' own table; the remaining ones
        // run the empty operation, so the result can be called without a null test.
        default: return index >= 16 && index <= 28 ? lower_flag_op(index) : vu_empty;
    }
}

VuOp lower_ext_op(u32 index) {
    switch (index) {
        case 48: return IADD;
        case 49: return ISUB;
        case 50: return IADDI;
        case 52: return IAND;
        case 53: return IOR;
        default: return vu_empty;
    }
}

VuOp lower_ext_misc_op(u32 table, u32 index, u32 unit);

VuOp lower_ext_sub_op(u32 table, u32 index, u32 unit) {
    if (index == 13) {
        static constexpr VuOp kStep[4] = {LQI, SQI, LQD, SQD};
        // The table number must be 60 to 63, as it directly selects one of the four entries.
        return kStep[table - 60];
    }
    if (index == 15 && table >= 62) return table == 62 ? ILWR : ISWR;
    return lower_ext_misc_op(table, index, unit);
}

}  // namespace qor::vu
