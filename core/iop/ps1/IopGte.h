#pragma once
// The PS1 geometry transformation engine, coprocessor 2 of the IOP in PS1 mode: its register transfers and
// its commands on the register record's cop2Data and cop2Control, all in fixed point.

#include "common/Types.h"

// Data register rd as MFC2 and SWC2 read it (ORGB recomputed from IR1-IR3).
u32 GteReadData(u32 rd);
// MTC2 and LWC2: the value stored with each register's side effects.
void GteWriteData(u32 rd, u32 value);
// Runs the command in the instruction word; false for a code that is no command.
bool GteCommand(u32 code);

inline constexpr u32 kGteFlagErrorMask = 0x0187E000, kGteFlagErrorMaskMvmva = 0x3F87E000,
                     kGteFlagErrorMaskNcdt = 0x7F87E000;
