#pragma once
// One IOP instruction as a line of trace text: address, word, mnemonic, and the value of every register the
// instruction names as the IOP's register file holds it now.

#include "common/Types.h"

// The line lives in one buffer of 1,024 bytes that the next call overwrites; calls must not overlap.
const char* R3000TraceFormat(u32 word, u32 address);
