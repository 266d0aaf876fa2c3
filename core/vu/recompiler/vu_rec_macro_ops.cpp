// The COP2 macro instructions: the SPECIAL1 and SPECIAL2 tables of the COP2 word, each entry the VU
// recompiler's emitter of the same VU0 instruction wrapped in the macro setup and teardown that load and
// publish VU0's flags and Q around it, and VCALLMS and VCALLMSR.

#include "common/Console.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_macro_binding.h"
#include "core/vu/recompiler/vu_rec_upper.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
// Setup modes: Q loaded before, Q stored after, the clip rule, status and MAC published.
constexpr u32 kLoadQ = 0x01, kStoreQ = 0x02, kClipRule = 0x08, kFlags = 0x10;
constexpr u32 kPlain = 0, kFmac = kFlags, kFmacQ = kFlags | kLoadQ, kFdiv = kFlags | kStoreQ;

enum class Passes : u8 { Emit, AnalyseFirst, ViWrite, Move };

struct MacroEntry {
    VuRecEmitter emit = nullptr;  // null: a bad opcode
    u32 mode = kPlain;
    Passes passes = Passes::Emit;
};

const EmitterRegister kStatus0 = R12D;

IndirectOperand vi(u32 r) { return MakeAbsoluteOperand(&macroVu0().unit->VI[r], 4); }

void load_status() {
    EmitMovLoad(EAX, vi(REG_STATUS_FLAG));
    const bool raw = macroEe().flagHack && !(macroEe().analysisFlags() & kEeStatusFlagStart);
    if (raw) {
        EmitMovRegReg(kStatus0, EAX);
        return;
    }
    EmitMovRegReg(ECX, EAX);
    EmitShiftRegImm(SHR, ECX, 3);
    EmitAluRegImm(AND, ECX, 0x18);
    EmitMovRegReg(kStatus0, ECX);
    EmitMovRegReg(ECX, EAX);
    EmitShiftRegImm(SHL, ECX, 11);
    EmitAluRegImm(AND, ECX, 0x1800);
    EmitAluRegReg(OR, kStatus0, ECX);
    EmitShiftRegImm(SHL, EAX, 14);
    EmitAluRegImm(AND, EAX, 0x3CF0000);
    EmitAluRegReg(OR, kStatus0, EAX);
}

// Status instance 0 back in the architectural form, into VU0's status register.
void store_status() {
    EmitMovRegReg(ECX, kStatus0);
    EmitAluRegImm(AND, ECX, s64(s32(0xFFFF0000u)));
    EmitShiftRegImm(SHR, ECX, 14);
    const struct {
        s32 mask;
        s32 bit;
    } fields[] = {{0xF00, 1}, {0xF000, 2}, {0xF, 0x40}, {0xF0, 0x80}};
    for (const auto& f : fields) {
        EmitTestRegImm(kStatus0, f.mask);
        u8* clear = EmitForwardJump(1, CondE);
        EmitAluRegImm(OR, ECX, f.bit);
        SetForwardJumpTarget(clear, 1);
    }
    EmitMovStore(vi(REG_STATUS_FLAG), ECX);
}

// The registers the macro code uses by name come out of the EE's caches before any is written.
void take_fixed_registers() {
    const HostRegisterShare& share = macroEe().hostShare;
    if (share.heldGpr && share.releaseGpr) {
        const u32 held = share.heldGpr();
        for (int n = 0; n < 16; n++)
            if (((held >> n) & 1) && vuRecMacroIsReservedX86(n)) share.releaseGpr(n);
    }
    if (share.heldXmm && share.releaseXmm && ((share.heldXmm() >> kPqRegister) & 1)) share.releaseXmm(kPqRegister);
}

void macro_begin(u32 mode) {
    VuRecState& s = macroVu0();
    const u16 marks = macroEe().analysisFlags();
    const bool hack = macroEe().flagHack;
    s.regAlloc->resetAllocator(true, &macroEe().hostShare);
    take_fixed_registers();
    s.isCop2 = 1;
    s.prog.ctx.curPC = 0;
    s.currentWord = macroEe().instructionWord();
    s.prog.ctx.info[0] = InstructionInfo{};
    s.prog.ctx.scratch = CycleScratch{};
    InstructionInfo& i = s.prog.ctx.info[0];
    if (mode & kLoadQ) EmitMOVSSLoad(XMM(kPqRegister), vi(REG_Q));
    if ((mode & kClipRule) && !(hack && !(marks & kEeClipUsed))) i.cFlag.writeSlot = i.cFlag.lastWriteSlot = 0xFF;
    if (!(mode & kFlags)) return;
    if (!hack) {
        i.sFlag.update = i.sFlag.updateNonSticky = 1;
        i.mFlag.update = 1;
        i.mFlag.writeSlot = 0xFF;
    } else {
        if (marks & kEeStatusUsed) i.sFlag.update = i.sFlag.updateNonSticky = 1;
        if (marks & kEeMacUsed) {
            i.mFlag.update = 1;
            i.mFlag.writeSlot = 0xFF;
        }
        if (!(marks & (kEeStatusUsed | kEeStatusFlagStart))) return;
    }
    load_status();
}

void macro_end(u32 mode) {
    VuRecState& s = macroVu0();
    if (mode & kStoreQ) EmitMOVSSStore(vi(REG_Q), XMM(kPqRegister));
    // Every VU0 register goes home: the EE recompiler finds none of them cached after the word.
    s.regAlloc->flushAll(true);
    if (mode & kFlags) {
        const u16 marks = macroEe().analysisFlags();
        if (macroEe().flagHack && !(marks & kEeNormalizeStatus)) {
            if (marks & (kEeStatusUsed | kEeStatusFlagStart)) EmitMovStore(vi(REG_STATUS_FLAG), kStatus0);
        } else {
            store_status();
        }
    }
    s.isCop2 = 0;
    s.regAlloc->resetAllocator(false);
}

void record_vi(u32 read0, u32 read1, u32 write) {
    LowerOpInfo& l = macroVu0().prog.ctx.info[0].lower;
    l.viRead[0] = {u8(read0), 1};
    l.viRead[1] = {u8(read1), u8(read1 ? 1 : 0)};
    l.viWrite = {u8(write), 1};
    macroVu0().prog.ctx.scratch.viReg = u8(write);
}

void run(const MacroEntry& e) {
    VuRecState& s = macroVu0();
    const u32 w = macroEe().instructionWord();
    macro_begin(e.mode);
    switch (e.passes) {
        case Passes::Emit: e.emit(s, kPassEmit); break;
        case Passes::AnalyseFirst:
            e.emit(s, kPassAnalyse);
            if (!s.prog.ctx.info[0].lower.isNop) e.emit(s, kPassEmit);
            break;
        case Passes::ViWrite: {
            // IADDI and ILWR write It, the others Id; a write of VI0 is dropped.
            const u32 index = w & 63, special2 = ((w >> 6) & 31) * 4 + (w & 3);
            const bool toIt = (index == 50) || (index >= 60 && special2 == 62);
            const u32 dest = toIt ? it_of(w) : id_of(w);
            record_vi(is_of(w), toIt ? 0 : it_of(w), dest);
            if (dest) e.emit(s, kPassEmit);
            break;
        }
        case Passes::Move: {
            const u32 ft = ft_of(w), fs = fs_of(w), xyzw = dest_of(w);
            if (ft && xyzw) s.regAlloc->clearNeeded(s.regAlloc->allocXmm(s32(fs), s32(ft), s32(xyzw)));
            break;
        }
    }
    macro_end(e.mode);
}

void nothing(VuRecState&, int) {}

struct MacroTables {
    MacroEntry special1[64];
    MacroEntry special2[128];
};

bool is_q_form(u32 upper) {
    // ADDq MADDq SUBq MSUBq MULq in SPECIAL1; ADDAq MADDAq SUBAq MSUBAq MULAq in SPECIAL2.
    return upper == 28 || upper == 32 || upper == 33 || upper == 36 || upper == 37;
}

MacroTables build() {
    MacroTables t;
    for (u32 i = 0; i < 48; i++) {
        // An upper word whose bits 0-5 are i finds the VU emitter of the same SPECIAL1 entry.
        const VuRecEmitter emit = vuRec_UpperEmitter(i);
        const bool minmax = (i >= 16 && i <= 23) || i == 29 || i == 31 || i == 43 || i == 47;
        t.special1[i] = {emit, minmax ? kPlain : is_q_form(i) ? kFmacQ : kFmac};
    }
    t.special1[48] = {vuRec_IADD, kPlain, Passes::ViWrite};
    t.special1[49] = {vuRec_ISUB, kPlain, Passes::ViWrite};
    t.special1[50] = {vuRec_IADDI, kPlain, Passes::ViWrite};
    t.special1[52] = {vuRec_IAND, kPlain, Passes::ViWrite};
    t.special1[53] = {vuRec_IOR, kPlain, Passes::ViWrite};
    for (u32 i = 0; i < 48; i++) {
        if (i == 43) continue;
        const u32 word = (60u + (i & 3)) | (i >> 2) << 6;  // the upper special table's word for entry i
        MacroEntry& e = t.special2[i];
        e.emit = vuRec_UpperEmitter(word);
        const bool plain = (i >= 16 && i <= 23) || i == 29 || i == 31;
        e.mode = plain ? (i == 31 ? kClipRule : kPlain) : is_q_form(i) ? kFmacQ : kFmac;
    }
    t.special2[47] = {nothing};
    t.special2[48] = {vuRec_MOVE, kPlain, Passes::Move};
    t.special2[49] = {vuRec_MR32};
    t.special2[52] = {vuRec_LQI, kPlain, Passes::AnalyseFirst};
    t.special2[53] = {vuRec_SQI};
    t.special2[54] = {vuRec_LQD, kPlain, Passes::AnalyseFirst};
    t.special2[55] = {vuRec_SQD};
    t.special2[56] = {vuRec_DIV, kFdiv};
    t.special2[57] = {vuRec_SQRT, kFdiv};
    t.special2[58] = {vuRec_RSQRT, kFdiv};
    t.special2[59] = {nothing};
    t.special2[60] = {vuRec_MTIR, kPlain, Passes::AnalyseFirst};
    t.special2[61] = {vuRec_MFIR, kPlain, Passes::AnalyseFirst};
    t.special2[62] = {vuRec_ILWR, kPlain, Passes::ViWrite};
    t.special2[63] = {vuRec_ISWR};
    t.special2[64] = {vuRec_RNEXT, kPlain, Passes::AnalyseFirst};
    t.special2[65] = {vuRec_RGET, kPlain, Passes::AnalyseFirst};
    t.special2[66] = {vuRec_RINIT};
    t.special2[67] = {vuRec_RXOR};
    return t;
}

const MacroTables& tables() {
    static const MacroTables t = build();
    return t;
}

// VCALLMS and VCALLMSR: the EE's time so far counted, then the EE core starts VU0 once its running
// program has ended.
void call_micro(u32 word) {
    const EeRecServices& ee = macroEe();
    ee.flushForCall();
    EmitMovRegImm64(RCX, reinterpret_cast<s64>(ee.eeCycle));
    EmitAluMemImm(ADD, MakeMemory(MakeRegDispOperand(RCX, 0), 8), ee.scaledBlockCycles());
    EmitCallImmArg(ee.callMicro, s64(word));
}
}  // namespace

void vuRecMacroFreeXmm(int xmm) {
    if (!macroBound()) return;
    VuRegAllocator& a = *macroVu0().regAlloc;
    if (a.inCop2Mode()) a.forgetXmm(xmm);
}

void vuRecMacroFreeX86(int gpr) {
    if (!macroBound()) return;
    VuRegAllocator& a = *macroVu0().regAlloc;
    if (a.inCop2Mode()) a.forgetGpr(gpr);
}

bool vuRecMacroIsReservedX86(int gpr) { return gpr == 0 || gpr == 1 || gpr == kStatus0.id; }

void cop2Special(u32 word) {
    const u32 index = word & 63;
    if (index == 56 || index == 57) {
        const u16 marks = macroEe().analysisFlags();
        if (marks & (kEeSyncVu0 | kEeFinishVu0)) emitVu0Finish();
        return call_micro(word);
    }
    const MacroEntry& e = index >= 60 ? tables().special2[((word >> 6) & 31) * 4 + (word & 3)] : tables().special1[index];
    if (!e.emit) return cop2BadOpcode();
    if (macroEe().analysisFlags() & (kEeSyncVu0 | kEeFinishVu0)) emitVu0Finish();
    run(e);
}

}  // namespace qor::vu::rec
