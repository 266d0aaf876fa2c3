#include "core/vu/recompiler/vu_rec_dispatchers.h"

#include <iterator>

#include "common/Config.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_program_cache.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
QOR_VU_REC_HOST_ABI u8* startFuncStub(VuRecState* s, u32 cycles) { return executeProgram(*s, cycles); }
QOR_VU_REC_HOST_ABI void cleanUpStub(VuRecState* s) { cleanUpAfterRun(*s); }

const u32* unit_control_word(const VuRecState& s) {
    return &(s.vuIndex ? EmuConfig.Cpu.VU1FPCR : EmuConfig.Cpu.VU0FPCR).bitmask;
}
bool words_differ(const VuRecState& s) { return *unit_control_word(s) != EmuConfig.Cpu.FPUFPCR.bitmask; }

// The P/Q register as compiled code keeps it: Q, pending Q, P and pending P (VU0 has P in both upper lanes).
void load_pq(VuRecState& s) {
    VuState& vu = *s.unit;
    const EmitterRegister pq = XMM(kPqRegister), t = XMM(0);
    EmitMOVSSLoad(pq, MakeAbsoluteOperand(&vu.VI[REG_Q].u[0], 4));
    EmitMOVSSLoad(t, MakeAbsoluteOperand(&vu.pending_q.u[0], 4));
    EmitINSERTPS(pq, pq, t, 1 << 4);
    EmitMOVSSLoad(t, MakeAbsoluteOperand(&vu.VI[REG_P].u[0], 4));
    EmitINSERTPS(pq, pq, t, 2 << 4);
    if (s.vuIndex) EmitMOVSSLoad(t, MakeAbsoluteOperand(&vu.pending_p.u[0], 4));
    EmitINSERTPS(pq, pq, t, 3 << 4);
}

void load_flags(VuRecState& s) {
    VuState& vu = *s.unit;
    const EmitterRegister t = XMM(0);
    EmitSimdLoad(MOVUPS, t, MakeAbsoluteOperand(vu.micro_macflags, 16));
    EmitSimdStore(MOVAPS, MakeAbsoluteOperand(s.macFlags, 16), t);
    EmitSimdLoad(MOVUPS, t, MakeAbsoluteOperand(vu.micro_clipflags, 16));
    EmitSimdStore(MOVAPS, MakeAbsoluteOperand(s.clipFlags, 16), t);
    for (int k = 0; k < 4; k++) EmitMovLoad(MakeReg(4, 12 + k), MakeAbsoluteOperand(&vu.micro_statusflags[k], 4));
}
}  // namespace

void emitDispatchers(VuRecState& s) {
    const CallingConvention host = GetCallingConvention();
    SetCallingConvention(CallingConvention::Win64);
    const bool switch_word = words_differ(s);
    s.startFunc = GetWritePointer();
    {
        StackFrameScope frame(false, true);
        // executeProgram reads the start PC from the unit; the cycles stay in edx.
        EmitMovStore(MakeAbsoluteOperand(&s.unit->start_pc, 4), ECX);
        EmitLoadAddress(RCX, &s);
        EmitCallRegArgs(reinterpret_cast<const void*>(&startFuncStub));
        if (switch_word) EmitLDMXCSR(MakeAbsoluteOperand(unit_control_word(s), 4));
        load_pq(s);
        load_flags(s);
        EmitIndirectBranchReg(JMP, RAX);

        s.exitFunc = GetWritePointer();
        if (switch_word) EmitLDMXCSR(MakeAbsoluteOperand(&EmuConfig.Cpu.FPUFPCR.bitmask, 4));
        EmitLoadAddress(RCX, &s);
        EmitCallRegArgs(reinterpret_cast<const void*>(&cleanUpStub));
    }
    EmitRet();

    // The pair a VU1 program suspended for a timed XGKICK goes on through: P and Q as the suspension left
    // them, the status instances from the unit.
    VuState& vu = *s.unit;
    s.startFuncXG = GetWritePointer();
    {
        StackFrameScope frame(false, true);
        if (switch_word) EmitLDMXCSR(MakeAbsoluteOperand(unit_control_word(s), 4));
        EmitSimdLoad(MOVAPS, XMM(kPqRegister), MakeAbsoluteOperand(s.xmmBackup[kPqRegister], 16));
        for (int k = 0; k < 4; k++) EmitMovLoad(MakeReg(4, 12 + k), MakeAbsoluteOperand(&vu.micro_statusflags[k], 4));
        EmitIndirectBranchMem(JMP, MakeAbsoluteOperand(&s.resumeXG, 8));

        s.exitFuncXG = GetWritePointer();
        for (int k = 0; k < 4; k++) EmitMovStore(MakeAbsoluteOperand(&vu.micro_statusflags[k], 4), MakeReg(4, 12 + k));
        if (switch_word) EmitLDMXCSR(MakeAbsoluteOperand(&EmuConfig.Cpu.FPUFPCR.bitmask, 4));
    }
    EmitRet();
    SetCallingConvention(host);
}

u8* emitWaitVu1Thread(VuRecState& s) {
    u8* const start = GetWritePointer();
    const EmitterRegister saved[] = {RAX, RCX, RDX, R8, R9, R10, R11};
    for (const EmitterRegister r : saved) EmitPushReg(r);
    // Entered with the stack 8 bytes off its 16-byte alignment; seven pushes restore it. Six SSE registers,
    // then the 32-byte shadow area of the call.
    constexpr s32 kFrame = 0x60 + 32;
    EmitAluRegImm(SUB, RSP, kFrame);
    for (int i = 0; i < 6; i++) EmitSimdStore(MOVAPS, MakeMemory(MakeRegDispOperand(RSP, 32 + 16 * i), 16), XMM(i));
    EmitCallRegArgs(s.vu1ThreadWait);
    for (int i = 0; i < 6; i++) EmitSimdLoad(MOVAPS, XMM(i), MakeMemory(MakeRegDispOperand(RSP, 32 + 16 * i), 16));
    EmitAluRegImm(ADD, RSP, kFrame);
    for (size_t i = std::size(saved); i-- > 0;) EmitPopReg(saved[i]);
    EmitRet();
    return start;
}

}  // namespace qor::vu::rec
