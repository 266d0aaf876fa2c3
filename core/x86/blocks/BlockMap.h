#pragma once
// Every compiled block of a recompiler (its guest start, its guest length and its host code) and every
// direct jump that compiled code makes to a guest address, so that a jump emitted before its target
// existed is patched to the target's code when it is compiled, and back when it is cleared.

#include "common/Types.h"

#include <map>
#include <memory>

struct BlockRecord {
    u8* fnptr;
    u32 startpc; // guest physical address of the first instruction
    u32 size;    // guest instructions; 0 while the block is being compiled
    u32 x86size; // bytes of host code
};

class BlockMap {
public:
    static constexpr s32 kInitialCapacity = 16384, kGrowth = 8192;

    BlockMap();

    // Patches the jumps waiting for startpc and inserts the new record in order.
    BlockRecord* New(u32 startpc, u8* fnptr);
    // The largest index whose start is at or below pc (0 below every start or with one record), -1 when empty.
    s32 LastIndex(u32 pc) const;
    // The record covering pc, or null.
    BlockRecord* Get(u32 pc);
    // Points the 32-bit displacement at the block starting at pc (or the compile target) and keeps it.
    void Link(u32 pc, s32* displacement);
    // Erases records first..last; their links go back to the compile target.
    void Remove(s32 first, s32 last);
    void Reset();

    BlockRecord* operator[](s32 i) { return i < 0 || i >= m_count ? nullptr : &m_blocks[i]; }
    s32 Count() const { return m_count; }
    s32 Capacity() const { return m_capacity; }
    size_t LinkCount() const { return m_links.size(); }
    void SetCompileTarget(u8* target) { m_compile_target = target; }
    u8* CompileTarget() const { return m_compile_target; }

private:
    void patch(u32 pc, u8* target);

    std::multimap<u32, s32*> m_links;
    u8* m_compile_target = nullptr;
    std::unique_ptr<BlockRecord[]> m_blocks;
    s32 m_capacity = kInitialCapacity;
    s32 m_count = 0;
};

// A 32-bit displacement at `at` reaching `target`.
void SetJumpDisplacement(s32* at, const u8* target);
