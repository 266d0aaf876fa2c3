#pragma once
// Function boundaries found in R5900 code that no symbol table describes: each function ends at a jr ra
// (or an unconditional backward branch) that no branch of the function reaches past, tail calls and
// jumps back into the function included. The functions are recorded as "func_%08x" symbols (or after a
// label at their start) of the "Function Scanner" source.

#include "core/debug/symbols/SymbolDatabase.h"

#include <optional>

class MemoryInterface;

inline constexpr u32 kNoJumpback = 0xFFFFFFFF;

// Scans [start, end); the caller holds the database for writing.
void ScanForFunctions(ccc::SymbolDatabase& database, MemoryInterface& reader, u32 start, u32 end,
                      bool generateHashes);
// The address of a branch at or after target that jumps back into [functionStart, knownEnd], or
// kNoJumpback.
u32 ScanAheadForJumpback(u32 target, u32 functionStart, u32 knownEnd, MemoryInterface& reader);
// The hash of the primary opcode fields of the function's words; none for a function without an address,
// of size 0 or above 1 MiB, or with a word that cannot be read.
std::optional<u32> HashFunction(const ccc::Function& function, MemoryInterface& reader);
