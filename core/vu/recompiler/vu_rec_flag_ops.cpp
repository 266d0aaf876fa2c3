// The flag instructions: FSAND, FSEQ, FSOR, FSSET on the status flag, FMAND, FMEQ, FMOR on the MAC flag,
// FCAND, FCEQ, FCOR, FCSET, FCGET on the clip flag. They read the flag instance the flag pass chose; a
// status or MAC reader asks the writers at least four cycles before it to compute what it will read.

#include "common/Console.h"
#include "common/emitter/Emitter.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_analysis.h"
#include "core/vu/recompiler/vu_rec_emitters.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
constexpr u32 imm12_of(u32 w) { return (w & 0x7FF) | ((w >> 10) & 0x800); }
constexpr u32 imm24_of(u32 w) { return w & 0xFFFFFF; }

// The status instance form of an architectural status value (FSEQ compares all twelve bits, FSSET
// sets only the sticky ones).
constexpr u32 status_instance_form(u32 imm12, bool sticky_only) {
    u32 v = 0;
    if (!sticky_only) {
        if (imm12 & 0x001) v |= 0xF00;
        if (imm12 & 0x002) v |= 0xF000;
        v |= (imm12 & 0x03C) << 14;  // U, O, I, D to bits 16-19
    }
    if (imm12 & 0x040) v |= 0xF;
    if (imm12 & 0x080) v |= 0xF0;
    v |= (imm12 & 0xF00) << 14;  // US, OS, IS, DS to bits 22-25
    return v;
}

VuRegAllocator& regs(VuRecState& s) { return *s.regAlloc; }
InstructionInfo& info(VuRecState& s) { return currentInfo(s); }
EmitterRegister status_instance(int slot) { return MakeReg(4, 12 + (slot & 3)); }
u32 micro_word(const VuRecState& s, u32 pc) {
    return reinterpret_cast<const u32*>(s.unit->Micro)[pc & s.microWordMask];
}

IndirectOperand clip_instance(VuRecState& s, int slot) {
    if (slot >= 0 && slot <= 3) return MakeAbsoluteOperand(&s.clipFlags[slot], 4);
    return MakeAbsoluteOperand(&s.unit->VI[REG_CLIP_FLAG], 4);
}

// Writers that issued at least four cycles before the reader compute the non-sticky status bits (and,
// for a MAC reader, store their MAC instance).
void mark_flag_writers(VuRecState& s, bool mac) {
    CompileContext& ctx = s.prog.ctx;
    const u32 reader_pc = ctx.curPC;
    u32 pc = reader_pc;
    int distance = 0, marked = 0;
    for (u32 i = 0; i < ctx.count; i++) {
        const int stall = ctx.info[pair_of(s, pc)].stall;
        pc = (pc - 2) & s.microWordMask;
        s.currentWord = micro_word(s, pc);
        InstructionInfo& writer = ctx.info[pair_of(s, pc)];
        if (marked >= 4 && writer.upper.vfWrite.reg) break;
        distance += stall;
        if (writer.sFlag.update && distance >= 3) {
            writer.sFlag.updateNonSticky = 1;
            if (mac) writer.mFlag.update = 1;
            marked++;
        }
        distance++;
    }
    ctx.curPC = reader_pc;
    s.currentWord = micro_word(s, reader_pc);
}

// A flag read near a block's start whose entry state did not ask for that flag to match.
void check_exact_match(VuRecState& s, u8 bit, const char* text) {
    const BlockRecord* block = s.prog.ctx.currentBlock;
    if (s.prog.ctx.count <= 3 && block && !(block->pState.exactMatch & bit))
        LogDevColour(LogColour::Green, text, int(s.vuIndex), (s.prog.ctx.curPC * 4) & ~7u);
}

// A status or MAC reader: It booked, the writers before it marked, its entry state checked.
void analyse_flag_reader(VuRecState& s, bool mac) {
    info(s).lower.readsFlags = true;
    if (mac) analyseReadVi(s, is_of(s.currentWord), info(s).lower.viRead[0]);
    const u32 it = it_of(s.currentWord);
    if (it == 0) {
        info(s).lower.isNop = true;
        return;
    }
    analyseWriteVi(s, it);
    info(s).lowerFirst = true;
    mark_flag_writers(s, mac);
    if (mac) check_exact_match(s, kExactMac, "VU%d recompiler: pState's mFlag Info was expected to be set [%04x]");
    else check_exact_match(s, kExactStatus, "VU%d recompiler: pState's sFlag Info was expected to be set [%04x]");
}
void analyse_status_reader(VuRecState& s) { analyse_flag_reader(s, false); }
void analyse_mac_reader(VuRecState& s) { analyse_flag_reader(s, true); }

void analyse_clip_reader(VuRecState& s, u32 dest) {
    info(s).lowerFirst = true;
    info(s).lower.readsFlags = true;
    check_exact_match(s, kExactClip, "VU%d recompiler: pState's cFlag Info was expected to be set [%04x]");
    if (dest) analyseWriteVi(s, dest);
}

void log_checked_bits(u32 imm12, const char* id_text, const char* uo_text) {
    if (imm12 & 0xC30) LogDevColour(LogColour::Green, id_text);
    if (imm12 & 0x30C) LogDevColour(LogColour::Green, uo_text);
}

// It = 1 when r equals the value already XORed into it, else 0.
void equal_to_zero(EmitterRegister r) {
    EmitAluRegImm(SUB, r, 1);
    EmitShiftRegImm(SHR, r, 31);
}

enum class StatusOp { And, Or };
void emit_status_logic(VuRecState& s, StatusOp op) {
    const u32 w = s.currentWord;
    const EmitterRegister r = regs(s).allocGpr(-1, s32(it_of(w)), info(s).lower.backupVi);
    EmitAluRegReg(XOR, r, r);
    EmitMovRegReg(EAX, status_instance(info(s).sFlag.readSlot));
    const struct {
        u32 mask, bit;
    } groups[] = {{0xF00, 1}, {0xF000, 2}, {0x00F, 0x40}, {0x0F0, 0x80}};
    for (const auto& g : groups) {
        EmitTestRegImm(EAX, g.mask);
        u8* clear = EmitForwardJump(1, CondE);
        EmitAluRegImm(OR, r, g.bit);
        SetForwardJumpTarget(clear, 1);
    }
    EmitAluRegImm(AND, EAX, s32(0xFFFF0000));
    EmitShiftRegImm(SHR, EAX, 14);
    EmitAluRegReg(OR, r, EAX);
    EmitAluRegImm(op == StatusOp::And ? AND : OR, r, imm12_of(w));
    regs(s).clearNeeded(r, true);
}

enum class MacOp { Eq, And, Or };
void emit_mac(VuRecState& s, MacOp op) {
    const u32 w = s.currentWord;
    EmitMovExtend16Load(MOVZX, EAX, MakeAbsoluteOperand(&s.macFlags[info(s).mFlag.readSlot & 3], 2));
    const EmitterRegister r = regs(s).allocGpr(s32(is_of(w)), s32(it_of(w)), info(s).lower.backupVi);
    if (op == MacOp::Eq) {
        EmitAluRegReg(XOR, r, EAX);
        equal_to_zero(r);
    } else {
        EmitAluRegReg(op == MacOp::And ? AND : OR, r, EAX);
    }
    regs(s).clearNeeded(r, true);
}

enum class ClipOp { Eq, And, Or, Get };
void emit_clip(VuRecState& s, ClipOp op) {
    const u32 w = s.currentWord;
    const s32 dest = op == ClipOp::Get ? s32(it_of(w)) : 1;
    const EmitterRegister r = regs(s).allocGpr(-1, dest, info(s).lower.backupVi);
    EmitMovLoad(r, clip_instance(s, info(s).cFlag.readSlot));
    switch (op) {
        case ClipOp::Eq:
            EmitAluRegImm(XOR, r, imm24_of(w));
            equal_to_zero(r);
            break;
        case ClipOp::And:
            EmitAluRegImm(AND, r, imm24_of(w));
            EmitAluRegImm(ADD, r, 0xFFFFFF);
            EmitShiftRegImm(SHR, r, 24);
            break;
        case ClipOp::Or:
            EmitAluRegImm(OR, r, imm24_of(w));
            EmitAluRegImm(ADD, r, 1);
            EmitShiftRegImm(SHR, r, 24);
            break;
        case ClipOp::Get: EmitAluRegImm(AND, r, 0xFFF); break;
    }
    regs(s).clearNeeded(r, true);
}
}  // namespace

void vuRec_FSAND(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_status_reader(s);
    if (pass == kPassFlags) s.prog.ctx.block.pState.exactMatch |= kExactStatus;
    if (pass != kPassEmit) return;
    log_checked_bits(imm12_of(s.currentWord), "vuRec_FSAND: Checking I/D/IS/DS Flags",
                     "vuRec_FSAND: Checking U/O/US/OS Flags");
    emit_status_logic(s, StatusOp::And);
}

void vuRec_FSEQ(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_status_reader(s);
    if (pass == kPassFlags) s.prog.ctx.block.pState.exactMatch |= kExactStatus;
    if (pass != kPassEmit) return;
    const u32 w = s.currentWord, imm = imm12_of(w);
    log_checked_bits(imm, "vuRec_FSEQ: Checking I/D/IS/DS Flags", "vuRec_FSEQ: Checking U/O/US/OS Flags");
    const EmitterRegister r = regs(s).allocGpr(-1, s32(it_of(w)), info(s).lower.backupVi);
    EmitMovRegReg(r, status_instance(info(s).sFlag.readSlot));
    // A group with any field set counts as all four.
    for (u32 mask : {0xF00u, 0xF000u, 0x00Fu, 0x0F0u}) {
        EmitTestRegImm(r, mask);
        u8* clear = EmitForwardJump(1, CondE);
        EmitAluRegImm(OR, r, mask);
        SetForwardJumpTarget(clear, 1);
    }
    EmitAluRegImm(XOR, r, s32(status_instance_form(imm, false)));
    equal_to_zero(r);
    regs(s).clearNeeded(r, true);
}

void vuRec_FSSET(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) {
        info(s).lower.isFsset = true;
        info(s).lower.readsFlags = true;
    }
    if (pass != kPassEmit) return;
    const InstructionInfo& i = info(s);
    const EmitterRegister f = status_instance(i.sFlag.writeSlot);
    if (!i.sFlag.update && !i.transferDivFlag) EmitMovRegReg(f, status_instance(i.sFlag.lastWriteSlot));
    EmitAluRegImm(AND, f, 0xFFF00);
    const u32 sticky = status_instance_form(imm12_of(s.currentWord), true);
    if (sticky) EmitAluRegImm(OR, f, s32(sticky));
}

// A reader: its analysis, the exact-match bit its entry state needs, and its code.
#define QOR_FLAG_READER(name, analysis, bit, code)                              \
    void vuRec_##name(VuRecState& s, int pass) {                                \
        if (pass == kPassAnalyse) analysis;                                     \
        if (pass == kPassFlags) s.prog.ctx.block.pState.exactMatch |= bit;      \
        if (pass == kPassEmit) code;                                            \
    }
QOR_FLAG_READER(FMAND, analyse_mac_reader(s), kExactMac, emit_mac(s, MacOp::And))
QOR_FLAG_READER(FMEQ, analyse_mac_reader(s), kExactMac, emit_mac(s, MacOp::Eq))
QOR_FLAG_READER(FMOR, analyse_mac_reader(s), kExactMac, emit_mac(s, MacOp::Or))
QOR_FLAG_READER(FCAND, analyse_clip_reader(s, 1), kExactClip, emit_clip(s, ClipOp::And))
QOR_FLAG_READER(FCEQ, analyse_clip_reader(s, 1), kExactClip, emit_clip(s, ClipOp::Eq))
QOR_FLAG_READER(FCOR, analyse_clip_reader(s, 1), kExactClip, emit_clip(s, ClipOp::Or))
QOR_FLAG_READER(FCGET, analyse_clip_reader(s, it_of(s.currentWord)), kExactClip, emit_clip(s, ClipOp::Get))
QOR_FLAG_READER(FSOR, analyse_status_reader(s), kExactStatus, emit_status_logic(s, StatusOp::Or))
#undef QOR_FLAG_READER

void vuRec_FCSET(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) info(s).cFlag.update = 1;
    if (pass != kPassEmit) return;
    EmitMovRegImm(EAX, imm24_of(s.currentWord));
    EmitMovStore(clip_instance(s, info(s).cFlag.writeSlot), EAX);
}

}  // namespace qor::vu::rec
