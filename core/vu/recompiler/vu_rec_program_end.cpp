// The end of a micro program: the values generated code keeps in host registers and private instances
// (Q and P in xmm15, the status instances in r12d-r15d, the MAC and clip instances) written back as
// the unit's registers, TPC stored and the unit no longer busy.

#include "core/vu/recompiler/vu_rec_program_end.h"

#include <algorithm>
#include <cstring>

#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_pipeline.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "core/vu/recompiler/vu_rec_xgkick.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
EmitterRegister status_reg(u32 slot) { return MakeReg(4, 12 + int(slot & 3)); }
IndirectOperand vi_home(VuRecState& s, u32 reg) { return MakeAbsoluteOperand(&s.unit->VI[reg].u[0], 4); }

// Picks the entry with the highest cycle; on a tie the lower index wins, so {3, 7, 7, -1} gives 1.
// Negative entries never win, and if all are negative the result is 0.
u32 latest(const s32 entries[4]) {
    u32 best = 0;
    s32 best_cycle = -1;
    for (u32 i = 0; i < 4; i++) {
        const s32 c = std::max(entries[i], -1);
        if (c > best_cycle) {
            best = i;
            best_cycle = c;
        }
    }
    return best;
}

// The choices in which the kinds of program end differ. endProgram and endProgramOnStop fill it
// in, and emit_end follows it.
struct EndPlan {
    bool fromTimeline;  // else from the block's entry state
    bool flushPipeline;
    bool releaseRegisters;
    bool clearPairInfo;
    bool kickOnlyBehind;  // a T-bit stop sends a due XGKICK only when it belongs to this pair or before
    bool flushCopies;     // else the instance arrays are backed up whole
    bool zeroNextCyclesAlways;
    bool clearBusy;
    bool exit;
};

// Advances past every latency: Q, P and the divide flags land, a due XGKICK goes out.
void flush_pipeline(VuRecState& s, const EndPlan& plan, u32 status, u32& q_slot, u32& p_slot) {
    CompileContext& ctx = s.prog.ctx;
    InstructionInfo& pair = currentInfo(s);
    // Once cleared, the transfer and kick marks read below can come only from the advance that
    // follows, not from the pair's earlier analysis.
    if (plan.clearPairInfo) {
        pair = InstructionInfo{};
        ctx.scratch = CycleScratch{};
    }
    advanceCycles(s, 100);
    // The advance is there to land results, not to charge time, so its cycles are taken back.
    ctx.cycles -= 100;
    // Read after the advance, since a landing result flips its slot.
    q_slot = s.qSlot;
    p_slot = s.pSlot;
    ctx.block.pState.xgkickCycles = 0;
    if (pair.transferDivFlag) {
        pair.sFlag.update = 1;
        pair.sFlag.writeSlot = u8(status);
        EmitAluRegImm(AND, status_reg(status), s32(0xFFF3FFFF));
        EmitAluRegMem(OR, status_reg(status), MakeAbsoluteOperand(&s.divFlag, 4));
    }
    const u32 pair_byte = (ctx.curPC & s.microWordMask) * 4 & ~7u;
    if (pair.doKick && (!plan.kickOnlyBehind || pair.kickPc <= pair_byte)) emitDelayedKick(s);
    if (s.vuIndex == 1 && xgKickHackOn()) {
        // The timed transfer runs to the end of its packet.
        pair.lower.kickCycles = 99;
        emitTimedKickStep(s, 99, true);
    }
    {
        VuRegAllocator& regs = *s.regAlloc;
        // The host call may overwrite caller-saved registers, so cached values in them are given
        // up first. RCX then carries the argument of clearLastState.
        regs.flushCallerSaved(false);
        EmitLoadAddress(RCX, &s);
        emitHostCall(regs, reinterpret_cast<const void*>(&clearLastState));
    }
    // Swaps the two low lanes, so that the Q instance now current sits in lane 0, where
    // store_q_and_p takes it from.
    if (q_slot == 1) EmitSimdOp2Imm(PSHUFD, XMM(kPqRegister), XMM(kPqRegister), 0xE1);
}

// The lanes hold Q, pending Q, P and pending P, in that order. A scalar store reaches lane 0
// alone, so each value is shuffled there in turn.
void store_q_and_p(VuRecState& s, bool flushed, u32 p_slot) {
    const EmitterRegister pq = XMM(kPqRegister);
    VuState& vu = *s.unit;
    EmitMOVSSStore(vi_home(s, REG_Q), pq);
    EmitSimdOp2Imm(PSHUFD, pq, pq, 0xE1);
    EmitMOVSSStore(MakeAbsoluteOperand(&vu.pending_q.u[0], 4), pq);
    EmitSimdOp2Imm(PSHUFD, pq, pq, 0xE1);
    if (s.vuIndex != 1) return;
    // If the P that landed is in lane 3, the upper two lanes trade places first. Without a flush
    // the lanes are stored as they stand.
    if (flushed && p_slot == 1) EmitSimdOp2Imm(PSHUFD, pq, pq, 0xB4);
    EmitSimdOp2Imm(PSHUFD, pq, pq, 0xC6);
    EmitMOVSSStore(vi_home(s, REG_P), pq);
    // The shuffle before left P, pending Q, Q, pending P; this one brings pending P to lane 0. The
    // last shuffle restores Q, pending Q, P, pending P, which code running on after this end still
    // needs.
    EmitSimdOp2Imm(PSHUFD, pq, pq, 0x87);
    EmitMOVSSStore(MakeAbsoluteOperand(&vu.pending_p.u[0], 4), pq);
    EmitSimdOp2Imm(PSHUFD, pq, pq, 0x27);
}

// The architectural status word from the chosen instance: a flag of any field sets the flag, the
// U, O, I, D bits and their sticky forms move down to bits 2-5 and 8-11.
void store_flags(VuRecState& s, const EndInstances& use) {
    const EmitterRegister t1 = EAX, t2 = ECX;
    EmitAluRegReg(XOR, t1, t1);
    EmitMovRegReg(t2, status_reg(use.status));
    // Each mask covers one flag's four field bits. For 0x00040F00 the first test sets bit 0, and
    // the shift below moves bit 18 to bit 4, giving 0x11.
    for (auto [mask, bit] : {std::pair{0x0F00u, 0x01u}, {0xF000u, 0x02u}, {0x000Fu, 0x40u}, {0x00F0u, 0x80u}}) {
        EmitTestRegImm(t2, mask);
        u8* skip = EmitForwardJump(1, CondE);
        EmitAluRegImm(OR, t1, bit);
        SetForwardJumpTarget(skip, 1);
    }
    EmitAluRegImm(AND, t2, s32(0xFFFF0000));
    EmitShiftRegImm(SHR, t2, 14);
    EmitAluRegReg(OR, t1, t2);
    EmitMovStore(vi_home(s, REG_STATUS_FLAG), t1);
    EmitMovExtend16Load(MOVZX, t1, MakeAbsoluteOperand(&s.macFlags[use.mac], 2));
    EmitMovStore(vi_home(s, REG_MAC_FLAG), t1);
    EmitMovLoad(t1, MakeAbsoluteOperand(&s.clipFlags[use.clip], 4));
    EmitMovStore(vi_home(s, REG_CLIP_FLAG), t1);
}

// The micro-flag copies the next run starts from.
void store_flag_copies(VuRecState& s, bool flushed, const EndInstances& use) {
    VuState& vu = *s.unit;
    const EmitterRegister t = EAX;
    // After a flush nothing is in flight, so all four copies take the same value. The clip and MAC
    // values come from the homes store_flags has just written, so it must run first.
    if (flushed) {
        EmitMovLoad(t, vi_home(s, REG_CLIP_FLAG));
        for (u32& c : vu.micro_clipflags) EmitMovStore(MakeAbsoluteOperand(&c, 4), t);
        EmitMovLoad(t, vi_home(s, REG_MAC_FLAG));
        for (u32& m : vu.micro_macflags) EmitMovStore(MakeAbsoluteOperand(&m, 4), t);
        for (u32& st : vu.micro_statusflags) EmitMovStore(MakeAbsoluteOperand(&st, 4), status_reg(use.status));
        return;
    }
    // On a pause the four instances can still differ, and each is kept in its own place for the
    // run that resumes.
    for (u32 i = 0; i < 4; i++) {
        EmitMovLoad(t, MakeAbsoluteOperand(&s.macFlags[i], 4));
        EmitMovStore(MakeAbsoluteOperand(&vu.micro_macflags[i], 4), t);
        EmitMovLoad(t, MakeAbsoluteOperand(&s.clipFlags[i], 4));
        EmitMovStore(MakeAbsoluteOperand(&vu.micro_clipflags[i], 4), t);
        EmitMovStore(MakeAbsoluteOperand(&vu.micro_statusflags[i], 4), status_reg(i));
    }
}

void emit_end(VuRecState& s, const FlagTimeline& timeline, const EndPlan& plan, bool zero_next_cycles) {
    CompileContext& ctx = s.prog.ctx;
    // The compile goes on after the emitted end with the state it had.
    const PipelineState live = ctx.block.pState;
    // Emitting the end changes the pair's info, the scratch, the cycle count and the slots. All
    // are put back below, so that code compiled after this point is not affected.
    const InstructionInfo pair = currentInfo(s);
    const CycleScratch scratch = ctx.scratch;
    const u32 cycles = ctx.cycles, q_live = s.qSlot, p_live = s.pSlot;

    VuRegAllocator& regs = *s.regAlloc;
    if (plan.releaseRegisters) regs.flushAll(true);
    else regs.writeBackAll();

    // Without a current block there is no recorded entry state, so the live one stands in for it.
    const PipelineState& entry = ctx.currentBlock ? ctx.currentBlock->pState : live;
    const EndInstances use = plan.fromTimeline ? instancesFromTimeline(timeline) : instancesFromEntry(entry);
    u32 q_slot = 0, p_slot = 0;
    if (plan.flushPipeline) flush_pipeline(s, plan, use.status, q_slot, p_slot);
    store_q_and_p(s, plan.flushPipeline, p_slot);
    store_flags(s, use);
    store_flag_copies(s, plan.flushCopies, use);
    // TPC is a byte address rounded down to the pair: word 7 is byte 28 and stores 24.
    EmitMovMemImm(vi_home(s, REG_TPC), s64((ctx.curPC & s.microWordMask) * 4 & ~7u));
    if (zero_next_cycles && (vuSyncHackOn() || fullVu0SyncHackOn()))
        EmitMovMemImm(MakeAbsoluteOperand(&s.unit->next_block_cycles, 8), 0);
    // Both units share one status word: VU0's busy flag is bit 0 and VU1's is bit 8, so just the
    // unit's own bit is cleared.
    if (plan.clearBusy)
        EmitAluMemImm(AND, MakeAbsoluteOperand(&s.unit->vpu_stat(), 4), s.vuIndex ? s32(0xFFFFFEFF) : s32(0xFFFFFFFE));
    if (plan.exit) EmitBranchRel(JMP, s.exitFunc);

    ctx.block.pState = live;
    currentInfo(s) = pair;
    ctx.scratch = scratch;
    ctx.cycles = cycles;
    s.qSlot = q_live;
    s.pSlot = p_live;
}
}  // namespace

EndInstances instancesFromTimeline(const FlagTimeline& timeline) {
    return {latest(timeline.status), latest(timeline.mac), latest(timeline.clip)};
}

EndInstances instancesFromEntry(const PipelineState& entry) {
    // An exact match uses instance 3; otherwise it is the one before the recorded slot, wrapping
    // from 0 to 3. With flagSlots 0x24 and no exact match, status gives 0, MAC 1 and clip 3.
    auto pick = [&entry](u8 bit, u32 shift) { return (entry.exactMatch & bit) ? 3u : (((entry.flagSlots >> shift) & 3) - 1) & 3; };
    return {pick(kExactStatus, 2), pick(kExactMac, 4), pick(kExactClip, 6)};
}

void endProgram(VuRecState& s, const FlagTimeline& timeline, ProgramEnd mode) {
    const bool flush = mode == ProgramEnd::End || mode == ProgramEnd::EndNoExit;
    // A pause leaves these choices false: results stay in flight, the unit stays busy, and the
    // flag instances come from the block's entry state.
    EndPlan plan{};
    plan.fromTimeline = plan.flushPipeline = plan.releaseRegisters = plan.clearPairInfo = plan.flushCopies = flush;
    plan.clearBusy = flush;
    plan.exit = mode == ProgramEnd::Pause || mode == ProgramEnd::End;
    emit_end(s, timeline, plan, mode != ProgramEnd::Pause);
}

void endProgramOnStop(VuRecState& s, const FlagTimeline& timeline, ProgramStop mode) {
    const bool flush = mode != ProgramStop::Pause;
    // Registers are written back but not released, and the pair's info is kept, so a kick or flag
    // transfer already due for this pair is still seen.
    EndPlan plan{};
    plan.fromTimeline = plan.flushPipeline = plan.flushCopies = plan.clearBusy = flush;
    plan.kickOnlyBehind = true;
    plan.exit = mode != ProgramStop::StopNoExit;
    emit_end(s, timeline, plan, true);
}

// Reached from the emitted end of a flushed program, so that the next run starts from an empty
// pipeline state.
void clearLastState(VuRecState* s) {
    if (s->prog.cleared) return;
    std::memset(&s->prog.lastState, 0, sizeof s->prog.lastState);
}

// The emitted routine expects the address of the source state in RAX and overwrites XMM0. It
// copies 16 bytes at a time, so the size of PipelineState has to be a multiple of 16.
u8* emitCopyPipelineState(VuRecState& s) {
    u8* start = GetWritePointer();
    for (s32 offset = 0; offset < s32(sizeof(PipelineState)); offset += 16) {
        EmitSimdLoad(MOVUPS, XMM(0), MakeMemory(MakeRegDispOperand(RAX, offset), 16));
        EmitSimdStore(MOVUPS, MakeAbsoluteOperand(reinterpret_cast<u8*>(&s.prog.lastState) + offset, 16), XMM(0));
    }
    EmitRet();
    return start;
}

u8* emitRoomExit(VuRecState& s) {
    u8* start = GetWritePointer();
    store_q_and_p(s, false, 0);
    // Without a flush the instance choice is not read, so an empty one will do.
    store_flag_copies(s, false, EndInstances{});
    // One routine serves all targets, so the PC cannot be built into the code; it is read from
    // start_pc, which leave_for_room has just set.
    EmitMovLoad(EAX, MakeAbsoluteOperand(&s.unit->start_pc, 4));
    EmitMovStore(vi_home(s, REG_TPC), EAX);
    EmitBranchRel(JMP, s.exitFunc);
    return start;
}

}  // namespace qor::vu::rec
