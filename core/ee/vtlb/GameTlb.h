#pragma once
// The TLB game fix's side of one game's own TLB table in EE RAM: 150 entries of nine words at physical
// 0x3D5580 (word 0 valid, 3 virtual start, 4 physical address, 6 virtual end, 7 key). The game keeps its
// mappings there and jumps to its loaders expecting them in place; the interpreter calls these at those
// jumps and the state load calls the preload.

#include "common/Types.h"

inline constexpr u32 kGameTlbTable = 0x3D5580, kGameTlbEntries = 150, kGameTlbEntryBytes = 36;
// The game's call that frees a set of mappings (its key in a0) and the two places its loaders jump to.
inline constexpr u32 kGameTlbUnloadCall = 0x3563B8, kGameTlbLoaderA = 0x35060C, kGameTlbLoaderB = 0x33AD48;

// Maps every valid entry whose start page is unmapped, and its mirror at start | 0x20000000.
void GameTlbPreload();
// Unmaps the entries with this key, both mirrors, and marks them free.
void GameTlbUnload(u32 key);
// The entries in use at developer level, as a TLB miss shows them under the fix.
void GameTlbLogTable();
