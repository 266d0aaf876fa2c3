#pragma once
// The memory operand of an instruction word as the CPU's own table knows it: the EE's loads and stores, or
// the IOP's, which has only the first MIPS level's.

#include "common/Types.h"

struct MipsMemoryAccess {
    u32 size = 0; // bytes; 0 when the instruction reaches no memory
    bool store = false;
};

MipsMemoryAccess MipsInstructionMemoryAccess(u32 word, bool iop);
