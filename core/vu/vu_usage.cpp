// Register-usage descriptors: what each instruction reads and writes and which pipeline it occupies.

#include "core/vu/vu_ops.h"

namespace qor::vu {
namespace {

// Describes the instruction in vu.code without running it: the VF registers and components it
// touches, the VI and special registers as bit masks, its pipe and, for some, a cycle count. The
// selectors at the end map the same indices as the operation tables to these routines, so a change
// to an operation's operands must be matched here. A routine fills in the fields that concern it
// and ORs into vi_read and vi_write, so the record has to arrive cleared. Nothing is written to
// the unit's state.
constexpr u32 bit(u32 r) { return 1u << r; }
// Bit numbers are VI array indices, so integer registers 0-15 and the special registers share one
// mask. kUsageAcc and kUsageVf0 use bits 19 and 24, which no entry of VuSpecialReg claims.
constexpr u32 kStatus = bit(REG_STATUS_FLAG), kMac = bit(REG_MAC_FLAG), kClip = bit(REG_CLIP_FLAG);
constexpr u32 kR = bit(REG_R), kI = bit(REG_I), kQ = bit(REG_Q), kP = bit(REG_P);

// A cleared record also has register number 0 in vf_read0, so a real read of VF0 is marked by a
// bit of its own.
inline void read0(VuRegUsage& u, u32 reg, u32 comps) {
    u.vf_read0 = u8(reg);
    u.read0_comps = u8(comps);
    if (reg == 0) u.vi_read |= kUsageVf0;
}
inline void read1(VuRegUsage& u, u32 reg, u32 comps) {
    u.vf_read1 = u8(reg);
    u.read1_comps = u8(comps);
    if (reg == 0) u.vi_read |= kUsageVf0;
}
inline void write_vf(VuRegUsage& u, u32 reg, u32 comps) {
    u.vf_write = u8(reg);
    u.vf_write_comps = u8(comps);
}
// Turns a component number into a mask bit: fsf 2 gives 8 >> 2 = 2, which is z.
inline u32 fsf_comp(u32 code) { return comp_bit(fsf_of(code)); }
inline u32 ftf_comp(u32 code) { return comp_bit(ftf_of(code)); }

// ---- upper ----
enum UpperSrc { BC, SRC_I, SRC_Q, VEC };

template <UpperSrc Src, bool ToAcc, bool Accumulates>
void upper_arith(const VuState& vu, VuRegUsage& u) {
    const u32 c = vu.code, dest = dest_of(c);
    u.pipe = VuPipeKind::Fmac;
    if (ToAcc) {
        u.vf_write_comps = u8(dest);
        u.vi_write |= kUsageAcc;
        // A partial write leaves the other ACC lanes as they were, so the old ACC counts as an
        // input. With dest 12 (x and y), z and w survive and ACC is marked as read; with dest 15 a
        // form that does not accumulate has no such dependency.
        if (Accumulates || dest != 15) u.vi_read |= kUsageAcc;
    } else {
        write_vf(u, fd_of(c), dest);
        if (Accumulates) u.vi_read |= kUsageAcc;
    }
    read0(u, fs_of(c), dest);
    if (Src == VEC) read1(u, ft_of(c), dest);
    // The broadcast form depends on a single lane of ft, whatever dest says: bc 3 marks component
    // bit 1, w.
    if (Src == BC) read1(u, ft_of(c), comp_bit(bc_of(c)));
    if (Src == SRC_I) u.vi_read |= kI;
    if (Src == SRC_Q) u.vi_read |= kQ;
}

// The masks are fixed at 14 (x, y, z) because the operation ignores dest. ACC is also marked as
// read, since its w lane is carried over.
void opmula(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fmac;
    u.vf_write_comps = 14;
    read0(u, fs_of(vu.code), 14);
    read1(u, ft_of(vu.code), 14);
    u.vi_write |= kUsageAcc;
    u.vi_read |= kUsageAcc;
}
void opmsub(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fmac;
    write_vf(u, fd_of(vu.code), 14);
    read0(u, fs_of(vu.code), 14);
    read1(u, ft_of(vu.code), 14);
    u.vi_read |= kUsageAcc;
}
void ft_from_fs(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fmac;
    write_vf(u, ft_of(vu.code), dest_of(vu.code));
    read0(u, fs_of(vu.code), dest_of(vu.code));
}
// Tests x, y and z of fs against w of ft, hence masks 14 and 1. The clip flag appears on both
// sides, so successive clips depend on one another.
void clip(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fmac;
    read0(u, fs_of(vu.code), 14);
    read1(u, ft_of(vu.code), 1);
    u.vi_write |= kClip;
    u.vi_read |= kClip;
}

// ---- lower ----
void lq(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fmac;
    write_vf(u, ft_of(vu.code), dest_of(vu.code));
    u.vi_read |= bit(is_of(vu.code));
}
// The register roles are swapped compared with lq: the data comes from fs and the address register
// is the it field, not is.
void sq(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fmac;
    read0(u, fs_of(vu.code), dest_of(vu.code));
    u.vi_read |= bit(it_of(vu.code));
}
// The address register is both read, through lq, and written, because the step changes it.
void lq_step(const VuState& vu, VuRegUsage& u) {
    lq(vu, u);
    u.vi_write |= bit(is_of(vu.code));
}
void sq_step(const VuState& vu, VuRegUsage& u) {
    sq(vu, u);
    u.vi_write |= bit(it_of(vu.code));
}
void ilw(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Ialu;
    u.vi_write |= bit(it_of(vu.code));
    u.vi_read |= bit(is_of(vu.code));
    u.cycles = 4;
}
// Both integer registers are inputs, one for the address and one for the value stored, so nothing
// is marked as written.
void isw(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Ialu;
    u.vi_read |= bit(is_of(vu.code)) | bit(it_of(vu.code));
}
void ialu_imm(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Ialu;
    u.vi_write |= bit(it_of(vu.code));
    u.vi_read |= bit(is_of(vu.code));
}
void ialu_reg(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Ialu;
    u.vi_write |= bit(id_of(vu.code));
    u.vi_read |= bit(is_of(vu.code)) | bit(it_of(vu.code));
}
// With WriteIt the result goes to the integer register named in the code and Write is ignored;
// otherwise Write is a mask known at compile time.
template <u32 Write, u32 Read, bool WriteIt>
void fmac_flags(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fmac;
    u.vi_write |= WriteIt ? bit(it_of(vu.code)) : Write;
    u.vi_read |= Read;
}
void fm_test(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fmac;
    u.vi_write |= bit(it_of(vu.code));
    u.vi_read |= bit(is_of(vu.code)) | kMac;
}
void b(const VuState&, VuRegUsage& u) { u.pipe = VuPipeKind::Branch; }
void bal(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Branch;
    u.vi_write |= bit(it_of(vu.code));
}
void branch_is(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Branch;
    u.vi_read |= bit(is_of(vu.code));
}
// Takes the pipe and the link register from bal and adds the register that holds the jump target.
void jalr(const VuState& vu, VuRegUsage& u) {
    bal(vu, u);
    u.vi_read |= bit(is_of(vu.code));
}
void branch_is_it(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Branch;
    u.vi_read |= bit(is_of(vu.code)) | bit(it_of(vu.code));
}
void move(const VuState& vu, VuRegUsage& u) {
    // With VF0 as target the record is left untouched, so not even the pipe is set and the
    // instruction occupies none.
    if (ft_of(vu.code) == 0) return;
    ft_from_fs(vu, u);
}
void mr32(const VuState& vu, VuRegUsage& u) {
    const u32 dest = dest_of(vu.code);
    u.pipe = VuPipeKind::Fmac;
    write_vf(u, ft_of(vu.code), dest);
    // Each lane receives the next one of fs, with w taking x, so the read mask is dest rotated by
    // one. Writing x (8) reads y (4); writing w (1) gives 1 << 3 = 8, which is x.
    read0(u, fs_of(vu.code), ((dest >> 1) | (dest << 3)) & 15);
}
void mtir(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fmac;
    read0(u, fs_of(vu.code), fsf_comp(vu.code));
    u.vi_write |= bit(it_of(vu.code));
}
template <u32 Write, u32 Read>
void ft_writer(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fmac;
    write_vf(u, ft_of(vu.code), dest_of(vu.code));
    u.vi_write |= Write;
    u.vi_read |= Read;
}
// Has the same shape as a load: ft is written under dest and the one integer input is the is
// field.
void mfir(const VuState& vu, VuRegUsage& u) {
    lq(vu, u);
}
template <u32 Write, u32 Read>
void r_from_fs(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fmac;
    read0(u, fs_of(vu.code), fsf_comp(vu.code));
    u.vi_write |= Write;
    u.vi_read |= Read;
}
// Reads one component of each operand. The result is booked as a write of Q, which ties it to the
// upper forms that read Q through SRC_Q.
template <s32 Cycles>
void div(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fdiv;
    read0(u, fs_of(vu.code), fsf_comp(vu.code));
    read1(u, ft_of(vu.code), ftf_comp(vu.code));
    u.vi_write |= kQ;
    u.cycles = Cycles;
}
// The operand is in ft, so it is recorded through read1 and the first read slot stays unused.
void sqrt(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Fdiv;
    read1(u, ft_of(vu.code), ftf_comp(vu.code));
    u.vi_write |= kQ;
    u.cycles = 7;
}
// Names the pipe alone: no registers and no cycle count, as the instruction starts no new
// division.
void waitq(const VuState&, VuRegUsage& u) { u.pipe = VuPipeKind::Fdiv; }
void waitp(const VuState&, VuRegUsage& u) { u.pipe = VuPipeKind::Efu; }
// Reads the lanes of fs selected by dest, while efu_scalar reads the single one selected by fsf.
// Both deliver into P, with the latency as template argument.
template <s32 Cycles>
void efu_vector(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Efu;
    read0(u, fs_of(vu.code), dest_of(vu.code));
    u.vi_write |= kP;
    u.cycles = Cycles;
}
template <s32 Cycles>
void efu_scalar(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Efu;
    read0(u, fs_of(vu.code), fsf_comp(vu.code));
    u.vi_write |= kP;
    u.cycles = Cycles;
}
void xtop(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::Ialu;
    u.vi_write |= bit(it_of(vu.code));
}
void xgkick(const VuState& vu, VuRegUsage& u) {
    u.pipe = VuPipeKind::XgKick;
    u.vi_read |= bit(is_of(vu.code));
}

template <bool ToAcc, bool Accumulates>
VuUsageOp upper_form(UpperSrc src) {
    switch (src) {
        case BC: return upper_arith<BC, ToAcc, Accumulates>;
        case SRC_I: return upper_arith<SRC_I, ToAcc, Accumulates>;
        case SRC_Q: return upper_arith<SRC_Q, ToAcc, Accumulates>;
        default: return upper_arith<VEC, ToAcc, Accumulates>;
    }
}

}  // namespace

VuUsageOp upper_usage(u32 index) {
    if (index < 28) {
        const u32 family = index >> 2;  // ADD SUB MADD MSUB MAX MINI MUL
        // Families 2 and 3, MADD and MSUB, also depend on ACC. Index 13 is 13 >> 2 = 3, so it is
        // described as accumulating, and its low bits select y of ft. MAX and MINI share the plain
        // form because their operands are laid out like those of ADD.
        return family == 2 || family == 3 ? upper_form<false, true>(BC) : upper_form<false, false>(BC);
    }
    switch (index) {
        case 28: case 32: case 36: return upper_form<false, false>(SRC_Q);
        case 33: case 37: return upper_form<false, true>(SRC_Q);
        case 29: case 30: case 31: case 34: case 38: return upper_form<false, false>(SRC_I);
        case 35: case 39: return upper_form<false, true>(SRC_I);
        case 40: case 42: case 43: case 44: case 47: return upper_form<false, false>(VEC);
        case 41: case 45: return upper_form<false, true>(VEC);
        case 46: return opmsub;
        default: return vu_usage_empty;
    }
}

// Tables 60-63 differ in the broadcast component for indices 0-6, which upper_arith reads from the
// code itself, so table matters from index 7 on.
VuUsageOp upper_ext_usage(u32 table, u32 index) {
    switch (index) {
        case 0: case 1: case 6: return upper_form<true, false>(BC);
        case 2: case 3: return upper_form<true, true>(BC);
        case 4: case 5: return ft_from_fs;
        default: break;
    }
    switch (index * 4 + (table & 3)) {
        case 7 * 4 + 0: case 8 * 4 + 0: case 9 * 4 + 0: return upper_form<true, false>(SRC_Q);
        case 8 * 4 + 1: case 9 * 4 + 1: return upper_form<true, true>(SRC_Q);
        case 7 * 4 + 1: return ft_from_fs;
        case 7 * 4 + 2: case 8 * 4 + 2: case 9 * 4 + 2: return upper_form<true, false>(SRC_I);
        case 8 * 4 + 3: case 9 * 4 + 3: return upper_form<true, true>(SRC_I);
        case 7 * 4 + 3: return clip;
        case 10 * 4 + 0: case 10 * 4 + 2: case 11 * 4 + 0: return upper_form<true, false>(VEC);
        case 10 * 4 + 1: case 11 * 4 + 1: return upper_form<true, true>(VEC);
        case 11 * 4 + 2: return opmula;
        default: return vu_usage_empty;  // NOP and the empty slots
    }
}

VuUsageOp lower_usage(u32 index) {
    switch (index) {
        case 0: return lq;
        case 1: return sq;
        case 4: return ilw;
        case 5: return isw;
        case 8: case 9: return ialu_imm;
        // The write mask 1u << 1 is integer register 1: these flag tests have a fixed target,
        // whereas index 28 writes the register named in the code.
        case 16: case 18: case 19: return fmac_flags<1u << 1, kClip, false>;
        case 17: return fmac_flags<kClip, 0, false>;
        case 28: return fmac_flags<0, kClip, true>;
        case 20: case 22: case 23: return fmac_flags<0, kStatus, true>;
        case 21: return fmac_flags<kStatus, 0, false>;
        case 24: case 26: case 27: return fm_test;
        case 32: return b;
        case 33: return bal;
        case 36: case 44: case 45: case 46: case 47: return branch_is;
        case 37: return jalr;
        case 40: case 41: return branch_is_it;
        default: return vu_usage_empty;
    }
}

// What this returns for 60-63 is replaced by the sub-table dispatchers when the tables are built.
VuUsageOp lower_ext_usage(u32 index) {
    switch (index) {
        case 48: case 49: case 52: case 53: return ialu_reg;
        case 50: return ialu_imm;
        default: return vu_usage_empty;
    }
}

VuUsageOp lower_ext_sub_usage(u32 table, u32 index) {
    // Table and index are folded into one key, so table must be 60-63. Table 62 with index 14
    // gives 14 * 4 + 2, a division with 13 cycles.
    switch (index * 4 + (table - 60)) {
        case 12 * 4 + 0: return move;
        case 12 * 4 + 1: return mr32;
        case 13 * 4 + 0: case 13 * 4 + 2: return lq_step;
        case 13 * 4 + 1: case 13 * 4 + 3: return sq_step;
        case 14 * 4 + 0: return div<7>;
        case 14 * 4 + 1: return sqrt;
        case 14 * 4 + 2: return div<13>;
        case 14 * 4 + 3: return waitq;
        case 15 * 4 + 0: return mtir;
        case 15 * 4 + 1: return mfir;
        case 15 * 4 + 2: return ilw;
        case 15 * 4 + 3: return isw;
        // Reads and writes R, so two of these in a row depend on each other; the next entry copies
        // R without changing it.
        case 16 * 4 + 0: return ft_writer<kR, kR>;
        case 16 * 4 + 1: return ft_writer<0, kR>;
        case 16 * 4 + 2: return r_from_fs<kR, 0>;
        // Unlike the entry before it, this one also reads R, because the new value is formed from
        // the old one.
        case 16 * 4 + 3: return r_from_fs<kR, kR>;
        case 25 * 4 + 0: return ft_writer<0, kP>;
        case 26 * 4 + 0: case 26 * 4 + 1: return xtop;
        case 27 * 4 + 0: return xgkick;
        case 28 * 4 + 0: return efu_vector<11>;
        case 28 * 4 + 1: return efu_vector<18>;
        case 28 * 4 + 2: return efu_vector<18>;
        case 28 * 4 + 3: return efu_vector<24>;
        case 29 * 4 + 0: return efu_vector<54>;
        case 29 * 4 + 1: return efu_vector<54>;
        case 29 * 4 + 2: return efu_vector<12>;
        case 30 * 4 + 0: return efu_scalar<12>;
        case 30 * 4 + 1: return efu_scalar<18>;
        case 30 * 4 + 2: return efu_scalar<12>;
        case 30 * 4 + 3: return waitp;
        case 31 * 4 + 0: return efu_scalar<29>;
        case 31 * 4 + 1: return efu_scalar<54>;
        case 31 * 4 + 2: return efu_scalar<44>;
        default: return vu_usage_empty;
    }
}

}  // namespace qor::vu
