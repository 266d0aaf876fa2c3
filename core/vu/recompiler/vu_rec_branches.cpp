// The branch instructions B, BAL, JR, JALR and IBEQ ... IBGEZ: their kind, the branch-in-delay-slot
// check, the link register, the VI value a conditional branch compares (the value before a write of the
// last cycles, which a branch does not see yet) and the run-time cells the block ends read.

#include "common/Console.h"
#include "common/emitter/Emitter.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_analysis.h"
#include "core/vu/recompiler/vu_rec_branch_ends.h"
#include "core/vu/recompiler/vu_rec_emitters.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
// The index is the branch kind the vuRec_ functions at the end pass on, 1 for B to 10 for JALR.
// Padding to 16 entries keeps lookups masked with & 15 inside the table.
constexpr const char* kBranchNames[16] = {"None", "B", "BAL", "IBEQ", "IBGEZ", "IBGTZ", "IBLEZ", "IBLTZ",
                                          "IBNE", "JR", "JALR", "N/A", "N/A", "N/A", "N/A", "N/A"};

u32 is_of(u32 w) { return (w >> 11) & 15; }
u32 it_of(u32 w) { return (w >> 16) & 15; }
// curPC counts 32-bit words, two to a pair, so either word of a pair gives the same byte address:
// 10 and 11 both give 5 * 8 = 40.
u32 pair_address(const VuRecState& s) { return (s.prog.ctx.curPC & s.microWordMask) / 2 * 8; }
// The pair after the delay slot, as a pair number. With curPC 10 (pair 5): 40 + 16 = 56, and 56 /
// 8 = 7, as pair 6 is the slot. The mask wraps a link past the end of micro memory to its start.
u32 link_value(const VuRecState& s) { return ((s.prog.ctx.curPC * 4 + 16) & (s.microMemBytes - 8)) / 8; }
bool entered_as_slot_block(const VuRecState& s) {
    const BlockRecord* b = s.prog.ctx.currentBlock;
    return b && b->pState.blockKind == 2;
}
// k counts pairs back from the current one, and k = 0 is the current pair. Callers compare k with
// ctx.count first, because older pairs belong to another block.
InstructionInfo& pair_before(VuRecState& s, u32 k) {
    return s.prog.ctx.info[pair_of(s, s.prog.ctx.curPC - 2 * k)];
}

void mark_slot_block(VuRecState& s) {
    PipelineState& st = s.prog.ctx.block.pState;
    st.blockKind = 2;
    // With all three bits set, setupBranchState reorders the status, MAC and clip instances when
    // this block ends.
    st.exactMatch |= kExactStatus | kExactMac | kExactClip;
    st.flagSlots = 0;
}

// Pass 0: a branch in the delay slot of another branch.
void check_delay_slot(VuRecState& s, u32 kind) {
    CompileContext& ctx = s.prog.ctx;
    InstructionInfo& info = currentInfo(s);
    const int vu = int(s.vuIndex);
    // The branch whose slot this is lies in the previous block, so there is no earlier pair here
    // to mark.
    if (entered_as_slot_block(s)) {
        info.lower.isSlotBranch = true;
        mark_slot_block(s);
        if (kind == 2 || kind == 10)
            LogError("VU%d recompiler: %s in branch, branch delay slot requires link [%04x]", vu, kBranchNames[kind],
                          pair_address(s));
        else
            LogDevWarning("VU%d recompiler: %s in branch, branch delay slot! [%04x]", vu, kBranchNames[kind], pair_address(s));
        return;
    }
    if (ctx.count == 0) return;
    InstructionInfo& before = pair_before(s, 1);
    if (!before.lower.branchKind) return;
    // The earlier branch is marked only now, after its own analysis. That is in time, since the
    // marks are read when code is emitted, in a later pass.
    before.lower.hasBranchInSlot = true;
    info.lower.isSlotBranch = true;
    mark_slot_block(s);
    LogDevWarning("VU%d recompiler: %s in %s delay slot! [%04x]  ", vu, kBranchNames[kind & 15],
                  kBranchNames[before.lower.branchKind & 15], pair_address(s));
}

// VI0 is constant zero, so a link to it is dropped. Otherwise viWrite lets a later branch on this
// register find the link as a recent write.
void book_link(VuRecState& s, u32 it) {
    if (it == 0) return;
    s.prog.ctx.scratch.viReg = u8(it);
    s.prog.ctx.scratch.vi = 1;
    currentInfo(s).lower.viWrite = {u8(it), 1};
}

bool writes_vi(const InstructionInfo& p, u32 reg) { return p.lower.viWrite.used && p.lower.viWrite.reg == reg; }

// A VI write reaches a branch only after a delay: when R was written in the last cycles, the earliest
// such pair saves R's old value and the branch compares that one.
void analyse_branch_vi(VuRecState& s, u32 reg, bool& fromMem) {
    CompileContext& ctx = s.prog.ctx;
    InstructionInfo& branch = currentInfo(s);
    if (reg == 0) return;
    const int vu = int(s.vuIndex);
    const u32 at = pair_address(s);
    // A stall on the branch already gives the write time to arrive, so the current value is
    // compared and fromMem stays as it was.
    if (branch.stall) {
        LogDevWarning("VU%d recompiler: %d cycle stall on branch instruction [%04x]", vu, int(branch.stall), at);
        return;
    }
    const u32 n = ctx.count;
    // The register whose old value the previous block left in viBackup, or 0 for none. Zero can't
    // match below, as reg is not 0 here.
    const u8 entryBackup = ctx.currentBlock ? ctx.currentBlock->pState.viBackupReg : 0;
    u32 j = 0;
    const auto close = [&](u32 k) {
        LogDevColour(LogColour::Green, "VU%d recompiler: Branch VI-Delay (%d) [%04x][%03d]", vu, int(k), at,
                     s.prog.current ? s.prog.current->index : 0);
    };
    if (n == 0) {
        if (entryBackup == reg) {
            LogDevColour(LogColour::Green, "VU%d recompiler: Loading Branch VI value from previous block", vu);
            fromMem = true;
            LogDevWarning("VU%d recompiler: Branch VI-Delay with small block (%d) [%04x]", vu, 1, (at - 8) & (s.microMemBytes - 8));
            close(1);
        }
        return;
    }
    const InstructionInfo& p1 = pair_before(s, 1);
    // Only a write in the pair directly before the branch starts the search. Without one, or when
    // that pair reads flags, the branch takes the current value.
    if (!writes_vi(p1, reg) || p1.lower.readsFlags) return;
    // c adds up cycles, a pair counting 1 plus its stall, and the search stops at 4. Without
    // stalls it reaches pairs 2, 3 and 4 back; with a stall of 2 on the nearest pair c starts at
    // 3, so only pair 2 is looked at.
    u32 c = p1.stall + 1u;
    if (p1.stall <= 2) {
        for (u32 i = 1; i <= 3; i++) {
            const InstructionInfo& p = pair_before(s, i + 1);
            const u32 pAt = (at - 8 * (i + 1)) & (s.microMemBytes - 8);
            if (i < n && p.stall)
                LogDevWarning("VU%d recompiler: Branch VI-Delay with %d cycle stall (%d) [%04x]", vu, int(p.stall), int(i), pAt);
            // The block has n pairs before the branch, so pair i + 1 back now lies in the previous
            // block. Only what that block saved can be used, and then no pair here has to save a
            // value.
            if (i == n) {
                if (entryBackup == reg) {
                    LogDevColour(LogColour::Green, "VU%d recompiler: Loading Branch VI value from previous block", vu);
                    fromMem = true;
                    j = i;
                    if (i == 1) LogDevWarning("VU%d recompiler: Branch VI-Delay with small block (%d) [%04x]", vu, 2, pAt);
                } else if (i == 1) {
                    LogDevWarning("VU%d recompiler: Branch VI-Delay with small block (%d) [%04x]", vu, 1, pAt);
                }
                break;
            }
            // A pair without a write doesn't end the search, so j moves on to the oldest write in
            // reach. With writes 1 and 3 pairs back, j ends at 2 and the pair 3 back saves the
            // value.
            if (writes_vi(p, reg)) {
                if (p.lower.readsFlags) {
                    LogDevWarning("VU%d recompiler: Branch VI-Delay with Read Flags Set (%d) [%04x]", vu, int(i), pAt);
                    break;
                }
                j = i;
            }
            c += p.stall + 1u;
            if (c >= 4) break;
        }
    }
    if (!fromMem) {
        // The value to compare is the one before the oldest write found, so that pair must save it
        // before overwriting the register.
        pair_before(s, j + 1).lower.backupVi = true;
        fromMem = true;
    }
    close(j + 1);
}

// Pass 0 of every branch: the delay-slot check; true when this branch is part of a branch-in-slot.
bool analyse_common(VuRecState& s, u32 kind) {
    check_delay_slot(s, kind);
    const InstructionInfo& info = currentInfo(s);
    // This catches the second branch only. The first one's slot is not analysed yet, so it goes
    // through the old-value search like an ordinary branch.
    return info.lower.isSlotBranch || (s.prog.ctx.count && pair_before(s, 1).lower.hasBranchInSlot);
}

void store_target(u32* cell, u32 value) { EmitMovMemImm(MakeAbsoluteOperand(cell, 4), s64(value)); }

// B's run-time target cells, when it takes part in a branch in a delay slot.
void emit_slot_cells(VuRecState& s) {
    const InstructionInfo& info = currentInfo(s);
    const u32 target = branchTarget(s);
    if (info.lower.hasBranchInSlot) store_target(&s.firstBranchTarget, target);
    // In a slot block, slotBranchTarget still holds the target that emit_link reads there, so this
    // branch's own target goes into a separate cell.
    if (info.lower.isSlotBranch) store_target(entered_as_slot_block(s) ? &s.chainedBranchTarget : &s.slotBranchTarget, target);
}

// BAL and JALR: the pair number after the delay slot into It, or after the target a slot branch runs on.
void emit_link(VuRecState& s, u32 it, const char* name, bool warn) {
    if (it == 0) return;
    const InstructionInfo& info = currentInfo(s);
    VuRegAllocator& regs = *s.regAlloc;
    // The register is allocated for writing only. Passing backupVi on has It's old value saved
    // when a later branch compares it.
    const EmitterRegister r = regs.allocGpr(-1, s32(it), info.lower.backupVi);
    if (!info.lower.isSlotBranch) {
        EmitMovRegImm(r, s64(link_value(s)));
    } else {
        const bool slotBlock = entered_as_slot_block(s);
        if (warn) LogDevWarning("Linking %s from %s branch taken/not taken target!", name,
                                kBranchNames[pair_before(s, 1).lower.branchKind & 15]);
        // The slot of this branch is the first pair at the earlier branch's target, so the link is
        // the pair after that: target 0x40 gives 0x48 >> 3 = 9. The target is read at run time
        // from the cell that branch's code filled.
        EmitMovLoad(r, MakeAbsoluteOperand(slotBlock ? &s.slotBranchTarget : &s.firstBranchTarget, 4));
        EmitAluRegImm(ADD, r, 8);
        EmitShiftRegImm(SHR, r, 3);
    }
    regs.clearNeeded(r, true);
}

enum class Compare { None, Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };

ConditionCode condition_of(Compare c) {
    switch (c) {
        case Compare::Equal: return CondE;
        case Compare::NotEqual: return CondNE;
        case Compare::Less: return CondL;
        case Compare::Greater: return CondG;
        case Compare::LessOrEqual: return CondLE;
        case Compare::GreaterOrEqual: return CondGE;
        default: return Always;
    }
}

void conditional(VuRecState& s, int pass, u32 kind, bool twoRegisters, Compare compare) {
    setBranchKind(s, pass, kind, 0);
    const u32 w = s.currentWord;
    InstructionInfo& info = currentInfo(s);
    if (pass == kPassAnalyse) {
        analyseReadVi(s, is_of(w), info.lower.viRead[0]);
        if (twoRegisters) analyseReadVi(s, it_of(w), info.lower.viRead[1]);
        // A slot branch leaves before the search, so its from-memory marks are not set here.
        if (analyse_common(s, kind)) return;
        analyse_branch_vi(s, is_of(w), info.lower.viReadIsFromMem);
        if (twoRegisters) analyse_branch_vi(s, it_of(w), info.lower.viReadItFromMem);
        return;
    }
    if (pass != kPassEmit || info.lower.isNop) return;
    VuRegAllocator& regs = *s.regAlloc;
    const EmitterRegister t1 = EAX;
    if (info.lower.viReadIsFromMem) EmitMovLoad(t1, MakeAbsoluteOperand(&s.viBackup, 4));
    else loadViToGpr(regs, t1, is_of(w), false);
    // XOR turns the comparison of two registers into a test against zero: 5 ^ 5 = 0 is equal, 5 ^
    // 4 = 1 is not. If It is VI0 the value stays as it is, since x ^ 0 = x.
    if (twoRegisters) {
        if (info.lower.viReadItFromMem) {
            EmitAluRegMem(XOR, t1, MakeAbsoluteOperand(&s.viBackup, 4));
        } else if (it_of(w)) {
            const EmitterRegister t = regs.allocGpr(s32(it_of(w)));
            EmitAluRegReg(XOR, t1, t);
            regs.clearNeeded(t, true);
        }
    }
    // Part of a branch in a delay slot, the condition is resolved into target cells at once.
    // Otherwise the value is kept in branchResult for the block end to test.
    if (info.lower.hasBranchInSlot || info.lower.isSlotBranch) emitSlotBranchTargets(s, condition_of(compare));
    else EmitMovStore(MakeAbsoluteOperand(&s.branchResult, 4), t1);
}

void jump(VuRecState& s, int pass, u32 kind) {
    // The target is known only at run time, so a jump can't be removed as one to the pair after
    // its delay slot.
    s.prog.ctx.branchKind = u8(kind);
    const u32 w = s.currentWord;
    InstructionInfo& info = currentInfo(s);
    if (pass == kPassAnalyse) {
        info.lower.branchKind = kind;
        check_delay_slot(s, kind);
        analyseReadVi(s, is_of(w), info.lower.viRead[0]);
        if (kind == 10) book_link(s, it_of(w));
        return;
    }
    if (pass != kPassEmit) return;
    // The target must be read before the link is written: JALR may name the same register as Is
    // and It.
    emitJumpTarget(s);
    if (kind == 10) emit_link(s, it_of(w), "JALR", !entered_as_slot_block(s));
}
}  // namespace

u32 branchTarget(const VuRecState& s) {
    // The low 11 bits are a signed distance in pairs from the pair after the branch. With curPC
    // 10, a distance of 3 gives word 10 + 2 + 6 = 18, byte 72; -1 gives the branch itself. The
    // mask wraps targets at both ends of micro memory.
    const s32 imm = s32(s.currentWord << 21) >> 21;
    return ((s.prog.ctx.curPC + 2 + 2 * u32(imm)) & s.microWordMask) * 4;
}

void vuRec_B(VuRecState& s, int pass) {
    setBranchKind(s, pass, 1, 0);
    if (pass == kPassAnalyse) check_delay_slot(s, 1);
    if (pass == kPassEmit && !currentInfo(s).lower.isNop) emit_slot_cells(s);
}

void vuRec_BAL(VuRecState& s, int pass) {
    const u32 it = it_of(s.currentWord);
    setBranchKind(s, pass, 2, it);
    if (pass == kPassAnalyse) {
        check_delay_slot(s, 2);
        book_link(s, it);
    }
    if (pass == kPassEmit && !currentInfo(s).lower.isNop) {
        // The link comes first: a BAL that is a slot branch and has a branch in its own slot reads
        // firstBranchTarget here, and emit_slot_cells then overwrites that cell with BAL's target.
        emit_link(s, it, "BAL", true);
        emit_slot_cells(s);
    }
}

void vuRec_JR(VuRecState& s, int pass) { jump(s, pass, 9); }
void vuRec_JALR(VuRecState& s, int pass) { jump(s, pass, 10); }
void vuRec_IBEQ(VuRecState& s, int pass) { conditional(s, pass, 3, true, Compare::Equal); }
// This and the next three compare Is with zero, so It is neither analysed nor loaded.
void vuRec_IBGEZ(VuRecState& s, int pass) { conditional(s, pass, 4, false, Compare::GreaterOrEqual); }
void vuRec_IBGTZ(VuRecState& s, int pass) { conditional(s, pass, 5, false, Compare::Greater); }
void vuRec_IBLEZ(VuRecState& s, int pass) { conditional(s, pass, 6, false, Compare::LessOrEqual); }
void vuRec_IBLTZ(VuRecState& s, int pass) { conditional(s, pass, 7, false, Compare::Less); }
void vuRec_IBNE(VuRecState& s, int pass) { conditional(s, pass, 8, true, Compare::NotEqual); }

}  // namespace qor::vu::rec
