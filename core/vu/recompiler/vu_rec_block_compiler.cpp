/*
 * Compiles micro code into host blocks, each keyed by its start pair and the pipeline state it is
 * entered in. compileBlock registers the block, then analyse_block walks the pairs to fill
 * ctx.info and the live state, and a second walk emits code from those records. Block ends reach
 * their successors through jumpToBlock, which may call compileBlock again, so the one
 * CompileContext is overwritten by nested compiles and a caller must save what it needs
 * afterwards. curPC counts 32-bit words, the lower instruction at the even one and the upper at
 * the odd.
 */
#include "core/vu/recompiler/vu_rec_block_compiler.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_block_checks.h"
#include "core/vu/recompiler/vu_rec_branch_ends.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_flags.h"
#include "core/vu/recompiler/vu_rec_pair.h"
#include "core/vu/recompiler/vu_rec_pipeline.h"
#include "core/vu/recompiler/vu_rec_program_cache.h"
#include "core/vu/recompiler/vu_rec_program_end.h"
#include "core/vu/recompiler/vu_rec_program_range.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "core/vu/recompiler/vu_rec_upper.h"
#include "core/vu/recompiler/vu_rec_xgkick.h"
#include "core/vu/vu_interpreter.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
constexpr u32 kSilentBadUpper = 0x8000033C;

u32 micro_word(const VuRecState& s, u32 pc) {
    return reinterpret_cast<const u32*>(s.unit->Micro)[pc & s.microWordMask];
}
u32 byte_of(const VuRecState& s, u32 pc) { return (pc & s.microWordMask) * 4 & ~7u; }

// Lower instructions that carry an immediate: under the I-bit option each gets a range of its own,
// so that a changed immediate is seen as another program.
bool has_immediate(u32 lower) {
    const u32 op = lower >> 25;
    return op == 0x00 || op == 0x01 || op == 0x04 || op == 0x05 || op == 0x08 || op == 0x09 ||
           (op == 0x40 && (lower & 63) == 0x32);
}

// Closes the open range at the pair and opens the next one `reopen` bytes on; in a delay slot
// (stage 2 or 3) nothing is reopened, since that pair is the block's last.
void split_range(VuRecState& s, u32 at, u32 reopen, int stage) {
    setupProgramRange(s, s32(at), false);
    if (stage < 2) setupProgramRange(s, s32(at + reopen), true);
}

// Stage of the pass: 0 none, 1 the E-bit pair, 2 its delay slot is next, 3 a branch's delay slot is next.
enum Stage { kNone = 0, kEbit = 1, kEbitSlot = 2, kBranchSlot = 3 };

// The first pass: every pair's analysis into its record and the live pipeline state.
void analyse_block(VuRecState& s, u32 limit) {
    CompileContext& ctx = s.prog.ctx;
    PipelineState& st = ctx.block.pState;
    int stage = kNone;
    InstructionInfo* last = nullptr;
    while (ctx.count < limit) {
        const u32 lowerPc = ctx.curPC & ~1u & s.microWordMask;
        const u32 byte = byte_of(s, lowerPc);
        ctx.curPC = next_word(s, lowerPc);
        const u32 upper = micro_word(s, ctx.curPC);
        s.currentWord = upper;
        if (s.vuIndex == 0 && (upper & kUpperMBit)) LogDevColour(LogColour::Green, "VU%d recompiler: M-bit set! PC = %x", 0, byte);
        if (upper & kUpperDBit) LogDevColour(LogColour::Green, "VU%d recompiler: D-bit set! PC = %x", int(s.vuIndex), byte);
        if (upper & kUpperTBit) LogDevColour(LogColour::Green, "VU%d recompiler: T-bit set! PC = %x", int(s.vuIndex), byte);

        InstructionInfo& info = currentInfo(s);
        last = &info;
        info = InstructionInfo{};
        // Emptied for each pair, so that a pair without a write does not carry the countdowns the
        // one before booked.
        ctx.scratch = CycleScratch{};
        advanceCycles(s, 1);
        vuRec_UpperEmitter(upper)(s, kPassAnalyse);
        if (info.badOpcode && upper != kSilentBadUpper) {
            info.endsBlock = true;
            LogDevWarning("VU recompiler Warning: Block contains an illegal opcode...");
        }
        if (upper & kUpperEBit) {
            // blockKind is 1 here when the branch just before found this E-bit in its delay slot.
            // The end is then left to the block at the branch's target, which that kind limits to
            // one pair.
            if (st.blockKind != 1) {
                info.upper.eBit = true;
                stage = kEbit;
            }
            // The flags a program ends with are read back (by COP2 code on VU0, by the host and the next
            // program on either unit), so its last flag writes are computed whole.
            st.exactMatch |= kExactStatus | kExactMac | kExactClip;
        }
        if (s.vuIndex == 0 && (upper & kUpperMBit)) {
            // A run of M-bit pairs synchronises once.
            const u32 before = micro_word(s, (lowerPc - 1) & s.microWordMask);
            // At byte 0 the word before wraps to the end of micro memory and does not count as
            // part of the run.
            info.upper.mBit = byte == 0 || !(before & kUpperMBit);
        }
        if (upper & kUpperIBit) {
            info.upper.iBit = true;
            info.lower.isNop = true;
            if (ibitHackOn()) split_range(s, byte, 4, stage);
        } else {
            ctx.curPC = lowerPc;
            s.currentWord = micro_word(s, lowerPc);
            if (ibitHackOn() && has_immediate(s.currentWord)) split_range(s, byte, 2, stage);
            vuRec_LowerEmitter(s.currentWord)(s, kPassAnalyse);
            ctx.curPC = next_word(s, lowerPc);
            s.currentWord = upper;
        }
        if (upper & kUpperDBit) info.upper.dBit = true;
        if (upper & kUpperTBit) info.upper.tBit = true;
        mergePairCycles(s);
        if (!info.lower.isKick) {
            // Cycles since the last kick or memory write. Pairs with stalls 0, 2 and 0 add 1, 3
            // and 1; if the third writes memory it gets kickCycles 5, and under the kick option
            // the second pass steps the kick that far before emitting the pair.
            st.xgkickCycles += info.stall + 1;
            if (info.lower.writesMemory) {
                info.lower.kickCycles = st.xgkickCycles;
                st.xgkickCycles = 0;
            }
        } else {
            st.xgkickCycles = 1;
            info.lower.kickCycles = 0;
        }
        // Reads use the current slot and writes the other, so a result still being computed leaves
        // the readable one alone.
        info.qReadSlot = s32(s.qSlot);
        info.qWriteSlot = s.qSlot ? 0 : 1;
        if (s.vuIndex == 1) {
            info.pReadSlot = s.pSlot ? 1 : 0;
            info.pWriteSlot = s.pSlot ? 0 : 1;
        }
        ctx.count++;
        if (stage >= kEbitSlot) {
            info.endsBlock = true;
            info.inDelaySlot = stage == kBranchSlot;
            const InstructionInfo& before = ctx.info[pair_of(s, lowerPc - 2)];
            if (ctx.count > 1 && before.upper.eBit && ctx.branchKind) {
                LogDevWarning("VU%d recompiler Warning: Branch in E-bit delay slot! [%04x]", int(s.vuIndex), byte);
                // The pair before had the E-bit: a branch here becomes a nop and the program still
                // ends after this pair.
                info.lower.isNop = true;
            }
            // A branch after this slot's own block compares what this pair's VI write replaced.
            const ViOperand& vi = info.lower.viWrite;
            if (info.inDelaySlot && !info.lower.isSlotBranch && vi.reg && vi.used && !info.lower.readsFlags) {
                info.lower.backupVi = true;
                st.viBackupReg = vi.reg;
            }
            break;
        }
        if (!ctx.branchKind) {
            if (stage == kEbit) stage = kEbitSlot;
            // An M-bit pair ends the analysis without setting endsBlock, because compileBlock's
            // M-bit stop requires it to be clear.
            if (info.upper.mBit && stage == kNone && !info.upper.eBit) {
                st.exactMatch |= kExactStatus | kExactMac | kExactClip;
                break;
            }
        } else {
            setFlagInfo(s);
            const u8 entryKind = ctx.currentBlock ? ctx.currentBlock->pState.blockKind : 0;
            if (entryKind == 1) LogError("VU%d recompiler Warning: Branch, E-bit, Branch! [%04x]", int(s.vuIndex), byte);
            if (entryKind == 2) LogDevWarning("VU%d recompiler Warning: Branch, Branch, Branch! [%04x]", int(s.vuIndex), byte);
            if (micro_word(s, next_word(s, lowerPc, 3)) & kUpperEBit) {
                LogDev("VU%d recompiler: E-bit in Branch delay slot! [%04x]", int(s.vuIndex), byte);
                st.blockKind = 1;
            }
            // The kind stays in the pair's record, where end_on_branch finds it. Left set in the
            // context, it would make the delay slot of a branch with the E-bit pass for a branch
            // and become a nop.
            ctx.branchKind = 0;
            stage = kBranchSlot;
        }
        if (info.endsBlock) break;
        ctx.curPC = next_word(s, lowerPc, 2);
    }
    // Cycles after the last store or kick go to the final pair, so no count is left over for the
    // next block.
    if (last && st.xgkickCycles) {
        last->lower.kickCycles = st.xgkickCycles;
        st.xgkickCycles = 0;
    }
}

// The block end after a branch's delay slot, with curPC at the branch pair.
void end_on_branch(VuRecState& s, const FlagTimeline& timeline) {
    // Kinds 1 and 2 have a target known now, 3 to 8 test branchResult against 0, and the others
    // jump to an address taken from a register at run time.
    switch (currentInfo(s).lower.branchKind) {
        case 1:
        case 2: compileBranchEnd(s, timeline); break;
        case 3: compileCondBranchEnd(s, timeline, CondE); break;
        case 4: compileCondBranchEnd(s, timeline, CondGE); break;
        case 5: compileCondBranchEnd(s, timeline, CondG); break;
        case 6: compileCondBranchEnd(s, timeline, CondLE); break;
        case 7: compileCondBranchEnd(s, timeline, CondL); break;
        case 8: compileCondBranchEnd(s, timeline, CondNE); break;
        default: compileJumpEnd(s, timeline); break;
    }
}

// The state a paused run resumes in, stored by the generated code (its last four bytes are not part
// of the block's identity).
void emit_last_state_store(VuRecState& s) {
    const auto* words = reinterpret_cast<const u32*>(&s.prog.ctx.block.pState);
    auto* home = reinterpret_cast<u32*>(&s.prog.lastState);
    for (size_t i = 0; i + 1 < sizeof(PipelineState) / 4; i++)
        EmitMovMemImm(MakeAbsoluteOperand(&home[i], 4), s64(words[i]));
}
}  // namespace

namespace {
// Counts the compiles in progress; the destructor covers each of compileBlock's several returns.
struct Nesting {
    explicit Nesting(CompileContext& c) : ctx(c) { ctx.depth++; }
    ~Nesting() { ctx.depth--; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    CompileContext& ctx;
};
}  // namespace

bool roomForBlock(const VuRecState& s) {
    const u8* const at = GetWritePointer();
    const ProgramManager& pm = s.prog;
    // The reserve beyond the block is 64 links of 256 bytes, 16384 bytes in all: the compiles in
    // progress may yet have to emit a link for their taken sides.
    return at >= pm.codeStart && at < pm.areaEnd &&
           size_t(pm.areaEnd - at) >= largestBlockBytes(s) + kMaxNestedCompiles * kMaxRuntimeLinkBytes;
}

bool mayCompileNested(const VuRecState& s) { return s.prog.ctx.depth < kMaxNestedCompiles && roomForBlock(s); }

void emitRuntimeLink(VuRecState& s, u32 target) {
    CompileContext& ctx = s.prog.ctx;
    BlockRecord* const block = ctx.currentBlock;
    block->endState = ctx.block.pState;
    // Zeroed by the trailing parentheses and made once per block; the BlockList frees it with the
    // block.
    if (!block->jumpTable) block->jumpTable = new JumpTableEntry[kMaxMicroPairs]();
    const IndirectOperand pqHome = MakeAbsoluteOperand(s.xmmBackup[kPqRegister], 16);
    EmitSimdStore(MOVAPS, pqHome, XMM(kPqRegister));
    // Wraps the target and aligns it to a pair: with 16 KB of micro memory, 0x4008 becomes 8. ECX,
    // RDX and R8 carry the three arguments, and RAX brings back the code to jump to.
    EmitMovRegImm(ECX, s64(target & (s.microMemBytes - 8)));
    EmitLoadAddress(RDX, block);
    EmitLoadAddress(R8, &s);
    emitHostCall(*s.regAlloc, reinterpret_cast<const void*>(&fetchJumpTarget));
    EmitSimdLoad(MOVAPS, XMM(kPqRegister), pqHome);
    EmitIndirectBranchReg(JMP, RAX);
}

// `entry` may point at the live state or at lastState. The live state is rewritten during the
// compile, so the pair limit and the stored record are taken from the entry first.
u8* compileBlock(VuRecState& s, u32 start, const PipelineState* entry) {
    CompileContext& ctx = s.prog.ctx;
    const Nesting nesting(ctx);
    u8* const code = GetWritePointer();
    const u32 limit = entry->blockKind ? 1 : s.microMemBytes / 8;
    ctx.curPC = (start / 4) & s.microWordMask;
    setupProgramRange(s, s32(ctx.curPC * 4), true);
    s.regAlloc->resetAllocator(false);
    ctx.startPC = ctx.curPC;
    ctx.branchKind = 0;
    ctx.cycles = ctx.count = 0;
    s.pSlot = s.qSlot = 0;
    if (entry != &ctx.block.pState) ctx.block.pState = *entry;
    if (entry != &s.prog.lastState) s.prog.lastState = *entry;

    BlockRecord record{};
    record.pState = ctx.block.pState;
    record.entry = code;
    ctx.statusFlagHack = EmuConfig.Speedhacks.vuFlagHack;
    // Added before its pairs are compiled, so that a loop back to this start in the same state
    // finds the block and jumps to it instead of compiling it again.
    ctx.currentBlock = s.prog.current->blockLists[pair_of(s, ctx.startPC)]->add(record, ctx.statusFlagHack);
    PipelineState& st = ctx.block.pState;
    const u8 entryKind = ctx.currentBlock->pState.blockKind;
    st.exactMatch = entryKind ? kExactStatus | kExactMac | kExactClip : 0;
    st.viBackupReg = st.blockKind = 0;
    st.flagSlots = 0;

    analyse_block(s, limit);

    st.vi15Valid = 0;
    st.vi15 = 0;
    const FlagTimeline timeline = assignFlagInstances(s);
    optimizeEndState(s);
    // Also moves curPC back to the start pair, where the second pass begins.
    emitCycleTest(s, timeline);

    u32 pairs = 0;
    for (; pairs < ctx.count; pairs++) {
        ctx.curPC &= ~1u;
        const InstructionInfo& info = currentInfo(s);
        if (info.upper.mBit) EmitAluMemImm(OR, MakeAbsoluteOperand(&s.unit->run_flags, 4), 2);
        if (s.vuIndex == 1 && info.lower.kickCycles && xgKickHackOn())
            emitTimedKickStep(s, info.lower.kickCycles, false);
        emitPair(s);
        // A branch pair's own T-bit stop waits for the branch's end, since the delay slot must run
        // first.
        if (!info.inDelaySlot && !info.lower.branchKind) {
            if (info.upper.tBit) {
                emitTBitStop(s, timeline);
            } else if (info.upper.mBit && !info.upper.eBit && !info.endsBlock) {
                setupBranchState(s, timeline);
                emit_last_state_store(s);
                // The pause is emitted with curPC at the next pair, and that pair's block is
                // compiled or linked directly behind it.
                ctx.curPC = next_word(s, ctx.curPC & ~1u, 2);
                setupProgramRange(s, s32(ctx.curPC * 4), false);
                if (vuSyncHackOn() || fullVu0SyncHackOn())
                    EmitMovMemImm(MakeAbsoluteOperand(&s.unit->next_block_cycles, 8), 0);
                endProgram(s, timeline, ProgramEnd::Pause);
                jumpToBlock(s, ctx.curPC * 4);
                return code;
            }
        }
        if (info.doKick) emitDelayedKick(s);
        if (entryKind == 2) {
            // The one pair a branch in a delay slot runs on the first branch's path; then its own target.
            setupProgramRange(s, s32(byte_of(s, ctx.curPC) + 8), false);
            compileJumpExit(s, timeline, true);
            return code;
        }
        if (info.inDelaySlot) {
            ctx.curPC = next_word(s, ctx.curPC & ~1u, 2);
            setupProgramRange(s, s32(ctx.curPC * 4), false);
            // Two pairs back from the pair after the slot is the branch: word 24 becomes 20.
            // end_on_branch reads that pair's record.
            ctx.curPC = (ctx.curPC - 4) & s.microWordMask;
            s.currentWord = micro_word(s, ctx.curPC);
            end_on_branch(s, timeline);
            return code;
        }
        const u32 next = next_word(s, ctx.curPC & ~1u, 2);
        if (next == 0) {
            // The block runs off the end of micro memory and goes on at pair 0.
            setupProgramRange(s, s32(s.microMemBytes), false);
            setupProgramRange(s, 0, true);
        }
        ctx.curPC = next;
        if (info.endsBlock) {
            pairs++;
            break;
        }
    }
    if (pairs >= limit && limit != 1) LogDev("VU%d recompiler: Possible infinite compiling loop!", int(s.vuIndex));
    setupProgramRange(s, s32(ctx.curPC * 4), false);
    // Reached, for instance, after an E-bit's delay slot, an illegal opcode or the single pair of
    // a kind 1 block.
    endProgram(s, timeline, ProgramEnd::End);
    return code;
}

void jumpToBlock(VuRecState& s, u32 target) {
    CachedProgram& program = *s.prog.current;
    std::unique_ptr<BlockList>& list = program.blockLists[pair_of(s, target / 4)];
    if (!list) list = std::make_unique<BlockList>();
    CompileContext& ctx = s.prog.ctx;
    // An existing block is jumped to; a new one needs no jump, being emitted right here.
    if (BlockRecord* block = list->search(ctx.block.pState, ctx.statusFlagHack)) EmitBranchRel(JMP, block->entry);
    else if (mayCompileNested(s)) compileBlock(s, target, &ctx.block.pState);
    else emitRuntimeLink(s, target);
}

}  // namespace qor::vu::rec
