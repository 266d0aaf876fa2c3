#pragma once
// The COP2 macro-mode recompiler: the EE recompiler hands it every COP2 word (and LQC2 and SQC2) and it
// emits the transfer, the synchronisation with a running VU0 micro program, or the VU0 operation through
// the VU recompiler's own emitter on VU0's state. It works inside the EE recompiler's block and reaches
// that recompiler only through the services below.

#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// Analysis marks of the EE instruction being compiled.
inline constexpr u16 kEeStatusFlagStart = 0x100, kEeNormalizeStatus = 0x200, kEeStatusUsed = 0x400,
                     kEeMacUsed = 0x800, kEeClipUsed = 0x1000, kEeSyncVu0 = 0x2000, kEeFinishVu0 = 0x4000;

// What the macro recompiler asks of the EE recompiler. The EE recompiler's caches may hold host registers
// across a COP2 word: VU0's allocator takes one of them (written back and dropped by the EE through
// hostShare) only when no other is free, and the fixed registers of the macro code always; a call
// (flushForCall) empties the EE's caches.
struct EeRecServices {
    u32 (*instructionWord)();  // the word being compiled
    u16 (*analysisFlags)();    // its analysis marks
    void (*flushForCall)();    // before generated code calls out
    u32 (*scaledBlockCycles)();  // the block's cycles so far as the EE counts them; the rest carries over
    u64* eeCycle;              // the EE cycle counter generated code reads and writes
    u8* gprs;                  // the 32 general registers, 16 bytes each
    u8* interlockMarker;       // set by an interlocked transfer, cleared at every EE block start
    bool flagHack;             // "vuFlagHack": flags only where a later EE instruction reads them
    bool syncHack;             // "VUSyncHack" or "FullVU0SyncHack"
    // The 128-bit access of LQC2 and SQC2 at the current word's address, to or from 16 bytes of
    // VU0 state (null for LQC2 of VF0: the load happens and its value is dropped).
    void (*emitQuadLoad)(void* to);
    void (*emitQuadStore)(const void* from);
    // Host routines that generated code calls in the host convention.
    const void* finishMicro;      // (): VU0's running program to its end
    const void* waitMicro;        // (): VU0 to its end, an M-bit or the EE's cycle
    const void* executeBlock;     // (interlocked): VU0 runs for the cycles the EE is ahead
    const void* callMicro;        // (word): VCALLMS and VCALLMSR start VU0 after its running program
    const void* resetUnitRegs;    // (unit): FBRST's reset of one unit
    const void* finishVu1;        // (): VU1's running program to its end, EE cycles advanced by it
    const void* startVu1;         // (address): CMSAR1
    HostRegisterShare hostShare;  // the EE caches' host registers (all null: none held)
};

// The hooks of the EE recompiler's allocators while a COP2 word is compiled: a host register the EE takes
// or drops is forgotten by VU0's allocator (nothing written back), and the EE's free-register search
// skips the fixed registers of the macro code (rax, rcx and status-flag instance 0 in r12).
void vuRecMacroFreeXmm(int xmm);
void vuRecMacroFreeX86(int gpr);
bool vuRecMacroIsReservedX86(int gpr);

// Binds the macro recompiler to VU0's recompiler state (its unit already set by initUnit) and to the
// EE recompiler's services; both outlive every compile.
void cop2Bind(VuRecState& vu0, const EeRecServices& services);

// The EE recompiler's entries: a COP2 word other than BC2x, LQC2, SQC2.
void cop2Dispatch();
void cop2LQC2();
void cop2SQC2();

// The interlock of a transfer with the interlock bit: VU0 caught up (M-bit form) or finished first.
void emitCop2Interlock(bool mBitSync);

// Status flag forms: the architectural word and the one compiled code keeps in the status registers.
constexpr u32 statusToInternal(u32 s) {
    return ((s >> 3) & 0x18) | ((s << 11) & 0x1800) | ((s << 14) & 0x3CF0000);
}
constexpr u32 statusFromInternal(u32 f) {
    return ((f & 0xF00) ? 1u : 0u) | ((f & 0xF000) ? 2u : 0u) | ((f & 0xF) ? 0x40u : 0u) | ((f & 0xF0) ? 0x80u : 0u) |
           ((f & 0xFFFF0000u) >> 14);
}

}  // namespace qor::vu::rec
