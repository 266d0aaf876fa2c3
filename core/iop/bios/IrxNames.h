#pragma once
// IRX import stubs: the import table a stub belongs to, the handlers that answer some exports at high
// level, and the names of the known libraries' exports.

#include "common/Types.h"

#include <string>
#include <string_view>

inline constexpr u32 kIrxImportMagic = 0x41E00000;

// A high-level handler: reads a0-a3 and the stack, sets v0 and pc = ra, returns 1; 0 lets the library's
// own code run.
using IrxHandler = int (*)();

// The import table holding the stub whose marker word is at the address, or 0 within 8 KiB.
u32 IrxImportTableAddress(u32 markerAddress);
IrxHandler IrxImportHLE(std::string_view library, u32 index);
int IrxImportExec(u32 table, u32 index);
std::string IrxFunctionName(std::string_view library, u32 index);

// Where a harness answers imports the core has no handler for (a test tool's stdio); null when none.
extern int (*irxImportFallback)(std::string_view library, u32 index);

// "loadcore" 6 and 7: observe the library entry table and decline.
int RegisterLibraryEntries_HLE();
int ReleaseLibraryEntries_HLE();

// Sets v0 and returns to ra, as every handler that answers a call does.
int IrxReturn(u32 v0);
