#pragma once
// What lies between the EE and the two VU back ends: the units' register files, the back end each runs on,
// starting a microprogram, letting a busy unit catch up with the EE's clock, forcing VU1 to finish, the
// EE's writes to the VU0 control registers, the run-state resets and the "vuMicroRegs" save-state block.

#include "core/vu/vu_backend.h"

class SaveStateBase;

namespace qor::vu {

using VuRegisterFile = VuState;

extern VuRegisterFile vu0Regs, vu1Regs;
// The back end of each unit: the interpreter, or the VU recompiler where the machine chose it.
extern BaseVUmicroCPU* CpuVU0;
extern BaseVUmicroCPU* CpuVU1;
BaseVUmicroCPU& InterpreterVU(u32 unit);

// The back end of each unit from now on and after every glue reset: the VU recompiler where asked and its
// code area can be had, the interpreter otherwise; the chosen back ends are reset. A running unit whose back
// end changes runs on the old one first, up to VU1's finish budget, and goes on from its TPC on the new one.
// Whether each unit got the back end it asked for.
bool VuSelectBackEnds(bool recompile_vu0, bool recompile_vu1);
bool VuRecompilerChosen(u32 unit);

// Where XGKICK's GIF packets go: the GIF unit's path 1, installed by the GIF channel's reset (none: dropped).
void VuSetPath1Sink(void (*sink)(const u8* data, u32 bytes));
using VuPath1Sink = void (*)(const u8* data, u32 bytes);
VuPath1Sink VuPath1();

// The VU1 thread as the glue reaches it; the thread's unit ranks above and installs it. With no link, or
// while `active` is false, VU1 runs here on the EE's thread.
struct Vu1ThreadLink {
    // The thread's in-use flag: read at every program start and VIF1 unpack, so a flag, not a call.
    const bool* active = nullptr;
    // A program start, with VIF1's TOP and ITOP and FBRST as they are now.
    void (*execute)(u32 address, u32 top, u32 itop, u32 fbrst) = nullptr;
    // Until the thread has done all it was given; false when it is gone.
    bool (*wait)() = nullptr;
    // The thread's SIGNAL, FINISH, LABEL, end and T-bit news applied here.
    void (*get_changes)() = nullptr;
    // VU1 micro and data memory writes, which the thread makes in order with its programs.
    void (*write_micro)(u32 address, const void* data, u32 bytes) = nullptr;
    void (*write_data)(u32 address, const void* data, u32 bytes) = nullptr;
};
void VuSetVu1ThreadLink(const Vu1ThreadLink& link);
namespace detail {
// The link VuSetVu1ThreadLink installs.
extern Vu1ThreadLink vu1ThreadLink;
} // namespace detail
// Inline: asked at every program start and VIF1 unpack.
inline bool Vu1ThreadActive() {
    const bool* active = detail::vu1ThreadLink.active;
    return active && *active;
}
inline const Vu1ThreadLink& Vu1Thread() {
    return detail::vu1ThreadLink;
}

// Binds both register files to the VU memories and the machine, the chosen back ends reset.
void VuGlueReset();
void VuRegistersReset();

inline u32& VuVpuStat() { return vu0Regs.VI[REG_VPU_STAT].u[0]; }
inline bool Vu0Running() { return VuVpuStat() & 0x1; }
inline bool Vu1Running() { return VuVpuStat() & 0x100; }

void VuCpuExecuteBlock(BaseVUmicroCPU& cpu, bool startUp);
void VuCpuExecuteBlockForMacro(BaseVUmicroCPU& cpu, bool interlocked);
// Both units catch up (the EE event test's call).
void VuExecuteBoth();
// Address -1 keeps TPC.
void vu0ExecMicro(s32 address);
void vu1ExecMicro(s32 address);
void vu1WaitFinish(bool addCycles);
// CTC2 to control register n; interlock is bit 0 of the instruction.
void Cop2WriteControl(u32 n, u32 value, bool interlock);
void Vu0ClearRunState();
void Vu1ClearRunState();
void Vu1ClearBusy();

// The interpreter back end's run of VU0 at the EE's cycle rate: its cycles since `start` scaled.
u64 VuScaleCycles(u64 run);

bool FreezeVuMicroRegs(SaveStateBase& state);
// The two units' recompiler pipeline states (96 bytes each, VU0's first, no tag), which the next run's
// block search starts from.
bool FreezeVuRecompilers(SaveStateBase& state);

} // namespace qor::vu
