// The backward walk over one instruction: what it writes kills the value before it, what it reads makes
// it live; writes are applied before reads, so a register both written and read stays live.
#include "core/x86/analysis/InstInfo.h"

#include "common/Console.h"

#include <cstring>

// Takes the first slot whose type is 0, out of three for writes or four for reads; when all are
// taken the use is dropped. The list is not searched for the same register, so an instruction that
// names $4 as both sources fills two read slots with it.
void R5900InstInfo::AddRegUse(u8 type, u8 reg, bool is_write) {
    u8* types = is_write ? write_type : read_type;
    u8* regs_ = is_write ? write_reg : read_reg;
    const int n = is_write ? 3 : 4;
    for (int i = 0; i < n; i++) {
        if (types[i] != 0) continue;
        types[i] = type;
        regs_[i] = reg;
        return;
    }
}

// The state assumed after a block's last instruction. Each register counts as still needed, but
// none carries EEINST_USED, so the instruction nearest the end that touches a register is the one
// marked as its last use. Zeroing the record first also empties the use lists that AddRegUse
// fills, because a type of 0 means a free slot.
void _resetInstInfo(R5900InstInfo* record) {
    std::memset(record, 0, sizeof *record);
    std::memset(record->regs, EEINST_LIVE, sizeof record->regs);
    std::memset(record->fpuregs, EEINST_LIVE, sizeof record->fpuregs);
    std::memset(record->vfregs, EEINST_LIVE, sizeof record->vfregs);
    std::memset(record->viregs, EEINST_LIVE, sizeof record->viregs);
}

// Returns a 1-based distance, so that 0 can mean "not touched within count records": a register
// first named in records[2] gives 3. A write counts as a use just like a read.
int _instInfoDistanceToUse(const R5900InstInfo* records, int count, u8 type, u8 reg) {
    for (int k = 0; k < count; k++) {
        const R5900InstInfo& r = records[k];
        for (int i = 0; i < 3; i++)
            if (r.write_type[i] == type && r.write_reg[i] == reg) return k + 1;
        for (int i = 0; i < 4; i++)
            if (r.read_type[i] == type && r.read_reg[i] == reg) return k + 1;
    }
    return 0;
}

namespace {

// Applies one instruction's register effects to two records: cur_ belongs to the instruction
// itself, prev_ to the state just before it. The caller passes prev_ as a copy of cur_, so
// registers the instruction does not touch pass through unchanged. HI and LO use the GPR calls
// under the numbers kInstHi and kInstLo, while GPR 0 is skipped because it is hardwired to zero.
class Walk {
public:
    Walk(R5900InstInfo* prev, R5900InstInfo* cur) : prev_(prev), cur_(cur) {}

    // A plain read drops the 128-bit preference on both sides: EEINST_XMM is masked out of cur_,
    // and prev_ is assigned rather than or-ed. read128 or-s into both, so the preference travels
    // further back.
    void read(u32 r) {
        if (r == 0) return;
        u8& c = cur_->regs[r];
        last_use(c);
        c = static_cast<u8>((c & ~EEINST_XMM) | EEINST_USED);
        prev_->regs[r] = EEINST_LIVE | EEINST_USED;
        cur_->AddRegUse(kRegClassGpr, static_cast<u8>(r), false);
    }
    void read128(u32 r) {
        if (r == 0) return;
        u8& c = cur_->regs[r];
        last_use(c);
        c |= EEINST_USED | EEINST_XMM;
        prev_->regs[r] |= EEINST_LIVE | EEINST_USED | EEINST_XMM;
        cur_->AddRegUse(kRegClassGpr, static_cast<u8>(r), false);
    }
    // keep_xmm: the writer's 128-bit handling (LQ and the MMI results) stays preferred before it.
    void write(u32 r, bool xmm = false) {
        if (r == 0) return;
        u8& p = prev_->regs[r];
        // Clearing EEINST_USED together with EEINST_LIVE is what lets last uses be found. If one
        // instruction reads $5 and the next writes $5, the write clears the flag in the reader's
        // own record, so the read is then marked EEINST_LASTUSE.
        p &= static_cast<u8>(xmm ? ~(EEINST_LIVE | EEINST_USED) : ~(EEINST_LIVE | EEINST_USED | EEINST_XMM));
        u8& c = cur_->regs[r];
        last_use(c);
        c |= xmm ? EEINST_USED | EEINST_XMM : EEINST_USED;
        cur_->AddRegUse(kRegClassGpr, static_cast<u8>(r), true);
    }
    // Only part of the register changes: the rest of the value before it is still needed.
    void partial_write(u32 r) {
        if (r == 0) return;
        u8& c = cur_->regs[r];
        last_use(c);
        c |= EEINST_LIVE | EEINST_USED | EEINST_XMM;
        // Unlike write, this leaves EEINST_LIVE in prev_ as it was copied and sets EEINST_USED, so
        // an earlier instruction touching the register is not taken for its last use.
        prev_->regs[r] |= EEINST_USED | EEINST_XMM;
        cur_->AddRegUse(kRegClassGpr, static_cast<u8>(r), true);
    }

    void fpu_read(u32 r) { other_read(cur_->fpuregs[r], prev_->fpuregs[r], kRegClassFpu, r); }
    void fpu_write(u32 r) { other_write(cur_->fpuregs[r], prev_->fpuregs[r], kRegClassFpu, r); }
    void vf_read(u32 r) { other_read(cur_->vfregs[r], prev_->vfregs[r], kRegClassVf, r); }
    void vf_write(u32 r) { other_write(cur_->vfregs[r], prev_->vfregs[r], kRegClassVf, r); }
    // VI numbers are folded to 0-15 here, so callers holding a control register number must filter
    // it out first. The FPU, VF and VI calls have no test for register 0 and track it like the
    // others.
    void vi_read(u32 r) { other_read(cur_->viregs[r & 15], prev_->viregs[r & 15], kRegClassVi, r & 15); }
    void vi_write(u32 r) { other_write(cur_->viregs[r & 15], prev_->viregs[r & 15], kRegClassVi, r & 15); }

    // An exception point: every register's value before it may be needed.
    void everything_live() { _resetInstInfo(prev_); }

private:
    // The walk runs backwards, so a missing EEINST_USED means nothing later in the block needs
    // this value. Callers must run this before they set EEINST_USED themselves, or the mark would
    // never be made.
    static void last_use(u8& c) {
        if (!(c & EEINST_USED)) c |= EEINST_LASTUSE;
    }
    void other_read(u8& c, u8& p, u8 type, u32 r) {
        last_use(c);
        c |= EEINST_USED;
        p |= EEINST_LIVE | EEINST_USED;
        cur_->AddRegUse(type, static_cast<u8>(r), false);
    }
    void other_write(u8& c, u8& p, u8 type, u32 r) {
        p &= static_cast<u8>(~(EEINST_LIVE | EEINST_USED));
        last_use(c);
        c |= EEINST_USED;
        cur_->AddRegUse(type, static_cast<u8>(r), true);
    }
    R5900InstInfo* prev_;
    R5900InstInfo* cur_;
};

u32 rs(u32 w) { return (w >> 21) & 0x1F; }
u32 rt(u32 w) { return (w >> 16) & 0x1F; }
u32 rd(u32 w) { return (w >> 11) & 0x1F; }
u32 sa(u32 w) { return (w >> 6) & 0x1F; }

// The all-zero word, NOP, decodes here as a shift of register 0 into register 0; both calls return
// at once and nothing is recorded.
void special(u32 w, Walk& a) {
    const u32 f = w & 0x3F;
    switch (f) {
    case 0: case 2: case 3: case 56: case 58: case 59: case 60: case 62: case 63:
        a.write(rd(w)), a.read(rt(w));
        return;
    case 8: case 41: case 48: case 49: case 50: case 51: case 52: case 54: a.read(rs(w)); return;
    case 9: a.write(rd(w)), a.read(rs(w)); return;
    // SYSCALL and BREAK leave the block's code, so no earlier write may be treated as dead. The
    // reset also clears EEINST_USED, so the nearest earlier use of each register becomes a last
    // use again.
    case 12: case 13: a.everything_live(); return;
    case 15: return;
    case 16: a.write(rd(w)), a.read(kInstHi); return;
    case 18: a.write(rd(w)), a.read(kInstLo); return;
    case 17: a.write(kInstHi), a.read(rs(w)); return;
    case 19: a.write(kInstLo), a.read(rs(w)); return;
    case 24: case 25:
        // The R5900 multiplies can also put the low result in rd; the plain two-operand form has
        // rd 0, which write ignores.
        a.write(rd(w)), a.write(kInstLo), a.write(kInstHi), a.read(rs(w)), a.read(rt(w));
        return;
    case 26: case 27: a.write(kInstLo), a.write(kInstHi), a.read(rs(w)), a.read(rt(w)); return;
    case 40: a.write(rd(w)); return;
    case 4: case 6: case 7: case 10: case 11: case 20: case 22: case 23:
    case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 42: case 43:
    case 44: case 45: case 46: case 47:
        a.write(rd(w)), a.read(rs(w)), a.read(rt(w));
        return;
    default: LogWarning("Unknown R5900 SPECIAL: %08X", w); return;
    }
}

void regimm(u32 w, Walk& a) {
    const u32 t = rt(w);
    if (t <= 3 || (t >= 8 && t <= 12) || t == 14 || (t >= 16 && t <= 19) || t == 24 || t == 25)
        a.read(rs(w));
    else
        LogWarning("Unknown R5900 REGIMM: %08X", w);
}

// Only the GPR side of a COP0 transfer is recorded; the COP0 registers themselves are not tracked.
void cop0(u32 w, Walk& a) {
    switch (rs(w)) {
    case 0: case 2: a.write(rt(w)); return;
    case 4: case 6: a.read(rt(w)); return;
    case 8: case 16: return;
    default: LogWarning("Unknown R5900 COP0: %08X", w); return;
    }
}

// The rs field selects a transfer or an operand format, and the function field is looked at only
// for the formats 16 and 20. CFC1 and CTC1 record just their GPR. A function that is not listed
// breaks out of the inner switch and reaches the warning at the end, leaving the records without
// any use.
void cop1(u32 w, Walk& a) {
    const u32 fs = rd(w), ft = rt(w), fd = sa(w);
    switch (rs(w)) {
    case 0: a.write(rt(w)), a.fpu_read(fs); return;
    case 2: a.write(rt(w)); return;
    case 4: a.fpu_write(fs), a.read(rt(w)); return;
    case 6: a.read(rt(w)); return;
    case 8: return;
    case 20:
        if ((w & 0x3F) == 32) return a.fpu_write(fd), a.fpu_read(fs);
        break;
    case 16:
        switch (w & 0x3F) {
        case 0: case 1: case 2: case 3: case 40: case 41: a.fpu_write(fd), a.fpu_read(fs), a.fpu_read(ft); return;
        case 4: case 22: a.fpu_write(fd), a.fpu_read(ft); return;
        case 5: case 6: case 7: case 36: a.fpu_write(fd), a.fpu_read(fs); return;
        case 24: case 25: case 26: a.fpu_write(kInstFpuAcc), a.fpu_read(fs), a.fpu_read(ft); return;
        case 28: case 29: a.fpu_write(fd), a.fpu_read(fs), a.fpu_read(ft), a.fpu_read(kInstFpuAcc); return;
        // The accumulating forms read ACC after writing it, which keeps its earlier value live.
        // ADDA, SUBA and MULA above only write it, so whatever ACC held before them is dead.
        case 30: case 31:
            a.fpu_write(kInstFpuAcc), a.fpu_read(fs), a.fpu_read(ft), a.fpu_read(kInstFpuAcc);
            return;
        case 50: case 52: case 54: a.fpu_read(fs), a.fpu_read(ft); return;
        case 48: return;
        default: break;
        }
        break;
    default: break;
    }
    LogWarning("Unknown R5900 COP1: %08X", w);
}

// The VU0 macro operations by their two tables: the first by the function field (0-59), the second by
// the low two bits and bits 6-10 (function fields 60-63).
enum class Vu : u8 {
    // In names with an underscore, the part before it is written and the part after it is read.
    // FsFt, Ft and Fs only read, and FtOnly only writes. The Q register has no part in the names,
    // so VMULq is simply Fd_Fs.
    None, Unknown, Fd_FsFt, Fd_FsFtAcc, Fd_Fs, Fd_FsAcc, Fd_FsI, Fd_FsAccI, ViArith, Acc_FsFtAcc, Acc_FsAcc,
    Acc_FsIAcc, Ft_FsFt, FsFt, Ft, Fs, Lq, Sq, Mtir, Mfir, Ilwr, Iswr, FtOnly
};

Vu special1(u32 f) {
    // Functions 8-15 are the broadcast VMADD and VMSUB, which also need ACC: 9 gives Fd_FsFtAcc,
    // while 25, a VMUL, gives Fd_FsFt.
    if (f < 28) return (f >= 8 && f < 16) ? Vu::Fd_FsFtAcc : Vu::Fd_FsFt; // bc forms: add sub madd msub max mini mul
    switch (f) {
    case 28: case 32: case 36: return Vu::Fd_Fs;         // VMULq VADDq VSUBq
    case 33: case 37: return Vu::Fd_FsAcc;               // VMADDq VMSUBq
    case 29: case 30: case 31: case 34: case 38: return Vu::Fd_FsI;
    case 35: case 39: return Vu::Fd_FsAccI;              // VMADDi VMSUBi
    case 40: case 42: case 43: case 44: case 47: return Vu::Fd_FsFt;
    case 41: case 45: case 46: return Vu::Fd_FsFtAcc;    // VMADD VMSUB VOPMSUB
    case 48: case 49: case 50: case 52: case 53: return Vu::ViArith;
    case 56: case 57: return Vu::None;                   // VCALLMS VCALLMSR
    default: return Vu::Unknown;
    }
}

Vu special2(u32 i) {
    if (i < 16 || (i >= 24 && i < 28)) return Vu::Acc_FsFtAcc; // bc accumulator forms
    switch (i) {
    case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 29: case 48: case 49:
        return Vu::Ft_FsFt;                                   // VITOF VFTOI VABS VMOVE VMR32
    case 28: case 32: case 33: case 36: case 37: return Vu::Acc_FsAcc;
    case 30: case 34: case 35: case 38: case 39: return Vu::Acc_FsIAcc;
    case 31: case 66: case 67: return Vu::Fs;                // VCLIPw VRINIT VRXOR
    case 40: case 41: case 42: case 44: case 45: case 46: return Vu::Acc_FsFtAcc;
    case 47: case 59: return Vu::None;                       // VNOP VWAITQ
    case 52: case 54: return Vu::Lq;
    case 53: case 55: return Vu::Sq;
    case 56: case 58: return Vu::FsFt;                       // VDIV VRSQRT
    case 57: return Vu::Ft;                                  // VSQRT
    case 60: return Vu::Mtir;
    case 61: return Vu::Mfir;
    case 62: return Vu::Ilwr;
    case 63: return Vu::Iswr;
    case 64: case 65: return Vu::FtOnly;                     // VRNEXT VRGET
    default: return Vu::Unknown;
    }
}

u32 special2_index(u32 w) {
    // Bits 6-10 land in bits 2-6 of the index and the low two bits stay in place. The mask 0x7C
    // drops bits 4 and 5 of the word, which are set in these encodings and would otherwise
    // overwrite the low two. With 14 in bits 6-10 and 0 below, the result is 14 * 4 + 0 = 56,
    // VDIV.
    return (w & 3) | ((w >> 4) & 0x7C);
}

Vu macro_kind(u32 w) {
    const u32 f = w & 0x3F;
    return f < 60 ? special1(f) : special2(special2_index(w));
}

void cop2(u32 w, Walk& a) {
    const u32 fd = sa(w), fs = rd(w), ft = rt(w);
    // With bit 25 clear the word is a transfer or a branch, and the rs field picks which. The
    // quadword moves use the 128-bit calls for the GPR; the control moves use the plain ones.
    if (!(w & 0x02000000)) {
        switch (rs(w)) {
        case 1: a.write(rt(w), true), a.vf_read(fs); return;
        // Numbers from 16 up are control registers, not integer registers. Without this test the
        // mask in vi_read would turn register 18 into vi2 and keep the wrong value live.
        case 2: a.write(rt(w)); if (fs < 16) a.vi_read(fs); return;
        case 5: a.vf_write(fs), a.read128(rt(w)); return;
        case 6: if (fs < 16) a.vi_write(fs); a.read(rt(w)); return;
        default: return;
        }
    }
    switch (macro_kind(w)) {
    case Vu::None: return;
    case Vu::Unknown:
        LogWarning((w & 0x3F) < 60 ? "Unknown R5900 COP2 SPEC1: %08X" : "Unknown R5900 COP2 SPEC2: %08X", w);
        return;
    case Vu::Fd_FsFt: a.vf_write(fd), a.vf_read(fs), a.vf_read(ft); return;
    case Vu::Fd_FsFtAcc: a.vf_write(fd), a.vf_read(fs), a.vf_read(ft), a.vf_read(kInstVfAcc); return;
    case Vu::Fd_Fs: a.vf_write(fd), a.vf_read(fs); return;
    case Vu::Fd_FsAcc: a.vf_write(fd), a.vf_read(fs), a.vf_read(kInstVfAcc); return;
    case Vu::Fd_FsI: a.vf_write(fd), a.vf_read(fs), a.vf_read(kInstVfI); return;
    case Vu::Fd_FsAccI: a.vf_write(fd), a.vf_read(fs), a.vf_read(kInstVfAcc), a.vf_read(kInstVfI); return;
    // fd is read back after being written, so its earlier value is never treated as dead.
    case Vu::ViArith: a.vi_write(fd), a.vi_read(fs), a.vi_read(ft), a.vi_read(fd); return;
    // The three accumulator kinds count ACC as read as well as written, even for operations that
    // only replace it, so an earlier ACC value stays live.
    case Vu::Acc_FsFtAcc: a.vf_write(kInstVfAcc), a.vf_read(fs), a.vf_read(ft), a.vf_read(kInstVfAcc); return;
    case Vu::Acc_FsAcc: a.vf_write(kInstVfAcc), a.vf_read(fs), a.vf_read(kInstVfAcc); return;
    case Vu::Acc_FsIAcc: a.vf_write(kInstVfAcc), a.vf_read(fs), a.vf_read(kInstVfI), a.vf_read(kInstVfAcc); return;
    // ft is the destination but also counts as read: VMOVE with only x selected leaves y, z and w
    // of ft as they were, so the earlier value is still needed.
    case Vu::Ft_FsFt: a.vf_write(ft), a.vf_read(fs), a.vf_read(ft); return;
    case Vu::FsFt: a.vf_read(fs), a.vf_read(ft); return;
    case Vu::Ft: a.vf_read(ft); return;
    case Vu::Fs: a.vf_read(fs); return;
    // VLQI and VLQD step the address register, so fs is both written and read as an integer
    // register while ft receives the data. In the stores below the roles swap: ft holds the
    // address and fs the data.
    case Vu::Lq: a.vf_write(ft), a.vi_write(fs), a.vi_read(fs); return;
    case Vu::Sq: a.vi_write(ft), a.vi_read(ft), a.vf_read(fs); return;
    case Vu::Mtir: a.vi_write(ft), a.vf_read(fs); return;
    case Vu::Mfir: a.vf_write(ft), a.vi_read(fs); return;
    case Vu::Ilwr: a.vi_write(ft), a.vi_read(fs); return;
    case Vu::Iswr: a.vi_read(fs), a.vi_read(ft); return;
    case Vu::FtOnly: a.vf_write(ft); return;
    }
}

void mmi(u32 w, Walk& a) {
    const u32 s = rs(w), t = rt(w), d = rd(w), sub = sa(w);
    // Most parallel operations go through these two helpers. They write d before reading, so d
    // equal to s or t stays live, and they keep the 128-bit preference on the destination.
    auto rd128_st = [&] { a.write(d, true), a.read128(s), a.read128(t); };
    auto rd128_t = [&] { a.write(d, true), a.read128(t); };
    switch (w & 0x3F) {
    case 0: case 1: a.write(kInstLo), a.write(kInstHi), a.read(s), a.read(t), a.read(kInstLo), a.read(kInstHi); return;
    case 32: case 33:
        a.partial_write(kInstLo), a.partial_write(kInstHi), a.read(s), a.read(t), a.read128(kInstLo), a.read128(kInstHi);
        return;
    case 4: a.read(s), a.write(d); return;
    // MFHI1 takes the upper 64 bits of HI, hence the 128-bit read. For the same reason MTHI1 and
    // MTLO1 below are partial writes: they replace the upper half and the lower half must survive.
    case 16: a.read128(kInstHi), a.write(d); return;
    case 18: a.read128(kInstLo), a.write(d); return;
    case 17: a.partial_write(kInstHi), a.read(s); return;
    case 19: a.partial_write(kInstLo), a.read(s); return;
    case 24: case 25: a.partial_write(kInstLo), a.partial_write(kInstHi), a.read(s), a.read(t), a.write(d); return;
    case 26: case 27: a.partial_write(kInstLo), a.partial_write(kInstHi), a.read(s), a.read(t); return;
    case 48: a.partial_write(d), a.read128(kInstLo), a.read128(kInstHi); return;
    // PMTHL replaces only words 0 and 2 of LO and HI, so both are partial writes.
    case 49: a.partial_write(kInstLo), a.partial_write(kInstHi), a.read128(s); return;
    case 52: case 54: case 55: case 60: case 62: case 63: rd128_t(); return;
    case 8: // MMI0
        if (sub == 30 || sub == 31) return rd128_t();
        if (sub <= 10 || (sub >= 16 && sub <= 27)) return rd128_st();
        LogWarning("Unknown R5900 MMI0: %08X", w);
        return;
    case 40: // MMI1
        if (sub == 1 || sub == 5) return rd128_t();
        if (sub == 2 || sub == 3 || sub == 4 || sub == 6 || sub == 7 || sub == 10 || (sub >= 16 && sub <= 18) ||
            (sub >= 20 && sub <= 22) || (sub >= 24 && sub <= 27))
            return rd128_st();
        LogWarning("Unknown R5900 MMI1: %08X", w);
        return;
    case 9: // MMI2
        switch (sub) {
        case 2: case 3: case 10: case 14: case 18: case 19: rd128_st(); return;
        // The multiply-accumulate group fills a record completely: d, LO and HI take the three
        // write slots, and s, t, LO and HI the four read slots. One more operand would be dropped
        // by AddRegUse.
        case 0: case 4: case 16: case 17: case 20: case 21:
            a.write(d, true), a.write(kInstLo, true), a.write(kInstHi, true);
            a.read128(s), a.read128(t), a.read128(kInstLo), a.read128(kInstHi);
            return;
        // Plain multiplies replace LO and HI without reading them, so the values from before end
        // here, unlike in the accumulating group above.
        case 12: case 28: a.write(d, true), a.write(kInstLo, true), a.write(kInstHi, true), a.read128(s), a.read128(t); return;
        case 13: case 29: a.write(kInstLo, true), a.write(kInstHi, true), a.read128(s), a.read128(t); return;
        case 8: a.write(d, true), a.read128(kInstHi); return;
        case 9: a.write(d, true), a.read128(kInstLo); return;
        case 26: case 27: case 30: case 31: rd128_t(); return;
        default: LogWarning("Unknown R5900 MMI2: %08X", w); return;
        }
    case 41: // MMI3
        switch (sub) {
        case 3: case 10: case 14: case 18: case 19: rd128_st(); return;
        case 0:
            a.write(d, true), a.write(kInstLo, true), a.write(kInstHi, true);
            a.read128(s), a.read128(t), a.read128(kInstLo), a.read128(kInstHi);
            return;
        case 12: a.write(d, true), a.write(kInstLo, true), a.write(kInstHi, true), a.read128(s), a.read128(t); return;
        case 13: a.write(kInstLo, true), a.write(kInstHi, true), a.read128(s), a.read128(t); return;
        case 8: a.write(kInstHi, true), a.read128(s); return;
        case 9: a.write(kInstLo, true), a.read128(s); return;
        case 26: case 27: case 30: rd128_t(); return;
        default: LogWarning("Unknown R5900 MMI3: %08X", w); return;
        }
    default: LogWarning("Unknown R5900 MMI: %08X", w); return;
    }
}

} // namespace

// records must have room for count + 1 entries. The uses of words[i] end up in records[i + 1], and
// records[i] describes the registers just before it; with a count of 0 only records[0] is set.
void R5900AnalyseBlock(const u32* words, u32 count, R5900InstInfo* records) {
    _resetInstInfo(&records[count]);
    for (u32 i = count; i-- > 0;) {
        // This copy has to come before the analysis of the word. At this point record i + 1 still
        // has empty use lists and no last-use marks, because the call below is what adds them, so
        // none of them leak into record i.
        records[i] = records[i + 1];
        R5900AnalyseInstruction(words[i], &records[i], &records[i + 1]);
    }
}

bool Cop2IsMacroOperation(u32 word) {
    // The top seven bits are compared: major opcode 18 gives 0x48000000, and bit 25, which
    // separates macro operations from transfers, adds 0x02000000.
    return (word & 0xFE000000) == 0x4A000000;
}

// Returns a set of bits: 3 for the arithmetic that updates flags, 1 for VDIV, VSQRT and VRSQRT, 4
// for VCLIPw and 0 for everything else. The ranges follow the numbering of special1 and special2,
// so a change there must be matched here. For example, index 27, a broadcast VMULA, gives 3 and
// index 48, VMOVE, gives 0.
u32 cop2_flags_written(u32 word) {
    if (!Cop2IsMacroOperation(word)) return 0;
    const u32 f = word & 0x3F;
    if (f < 60) {
        if ((f >= 16 && f < 24) || f == 29 || f == 31 || f == 43 || f == 47 || f >= 48) return 0; // max, mini, VI, calls
        return 3;
    }
    const u32 i = special2_index(word);
    if (i == 56 || i == 57 || i == 58) return 1;
    if (i == 31) return 4;
    if (i < 16 || (i >= 24 && i < 29) || i == 30 || (i >= 32 && i <= 42) || i == 44 || i == 45 || i == 46) return 3;
    return 0;
}

// Expects prev to be a copy of cur on entry. An unknown opcode only logs, so that copy stands and
// the word counts as touching no register.
void R5900AnalyseInstruction(u32 w, R5900InstInfo* prev, R5900InstInfo* cur) {
    Walk a(prev, cur);
    switch (w >> 26) {
    case 0: special(w, a); return;
    case 1: regimm(w, a); return;
    case 16: cop0(w, a); return;
    case 17: cop1(w, a); return;
    case 18: cop2(w, a); return;
    case 28: mmi(w, a); return;
    case 2: case 51: return;
    case 3: a.write(31); return;
    case 4: case 5: case 20: case 21: a.read(rs(w)), a.read(rt(w)); return;
    case 6: case 7: case 22: case 23: case 47: a.read(rs(w)); return;
    case 15: a.write(rt(w)); return;
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 24: case 25:
    case 32: case 33: case 35: case 36: case 37: case 39: case 55:
        a.write(rt(w)), a.read(rs(w));
        return;
    // The unaligned loads merge memory into part of rt, so rt is read again after the write to
    // keep its earlier bytes live.
    case 26: case 27: case 34: case 38: a.write(rt(w)), a.read(rs(w)), a.read(rt(w)); return;
    case 30: a.write(rt(w), true), a.read(rs(w)); return;
    case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 63: a.read(rt(w)), a.read(rs(w)); return;
    case 31: a.read(rt(w)), a.read128(rs(w)); return;
    case 49: case 57: a.read(rs(w)), a.fpu_read(rt(w)); return;
    case 54: a.vf_write(rt(w)), a.read128(rs(w)); return;
    case 62: a.read128(rs(w)), a.vf_read(rt(w)); return;
    default: LogWarning("Unknown R5900 Standard: %08X", w); return;
    }
}
