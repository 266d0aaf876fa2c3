#pragma once
// What lies between the EE and the two VU back ends: the units' register files, the back end each runs on,
// starting a microprogram, letting a busy unit catch up with the EE's clock, forcing VU1 to finish, the
// EE's writes to the VU0 control registers, the run-state resets and the "vuMicroRegs" save-state block.

#include "core/vu/vu_backend.h"

class SaveStateBase;

namespace qor::vu {

using VuRegisterFile = VuState;

extern VuRegisterFile vu0Regs, vu1Regs;
// The back end of each unit; the interpreter unless the machine chose another.
extern BaseVUmicroCPU* CpuVU0;
extern BaseVUmicroCPU* CpuVU1;
BaseVUmicroCPU& InterpreterVU(u32 unit);

// Where XGKICK's GIF packets go: the GIF unit's path 1, installed by the GIF channel's reset (none: dropped).
void VuSetPath1Sink(void (*sink)(const u8* data, u32 bytes));

// Binds both register files to the VU memories and the machine, the interpreters chosen.
void VuGlueReset();
void VuRegistersReset();

u32& VuVpuStat();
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

} // namespace qor::vu
