/*
 * Keeps the compiled blocks in an array sorted by guest start, and the host addresses of jump
 * displacements in a multimap keyed by guest target. Link fills in a displacement at once, New
 * later redirects the jumps waiting for its start, and Remove sends them back to the compile
 * target, which must be set beforehand. Record pointers hold only until New or Remove moves the
 * array.
 */
#include "core/x86/blocks/BlockMap.h"

#include <cstring>

void SetJumpDisplacement(s32* at, const u8* target) {
    // x86 counts a relative jump from the end of its 4-byte displacement, hence the + 4. The
    // target must lie within 2 GB, as the distance is cut to 32 bits.
    const s64 d = target - (reinterpret_cast<const u8*>(at) + 4);
    const s32 v = static_cast<s32>(d);
    std::memcpy(at, &v, sizeof v);
}

BlockMap::BlockMap() : m_blocks(new BlockRecord[kInitialCapacity]()) {}

void BlockMap::patch(u32 pc, u8* target) {
    const auto [first, last] = m_links.equal_range(pc);
    for (auto it = first; it != last; ++it) SetJumpDisplacement(it->second, target);
}

BlockRecord* BlockMap::New(u32 startpc, u8* fnptr) {
    patch(startpc, fnptr);
    if (m_count + 1 >= m_capacity) {
        const s32 capacity = m_capacity + kGrowth;
        std::unique_ptr<BlockRecord[]> grown(new BlockRecord[capacity]());
        std::memcpy(grown.get(), m_blocks.get(), sizeof(BlockRecord) * static_cast<size_t>(m_capacity));
        m_blocks = std::move(grown);
        m_capacity = capacity;
    }
    s32 lo = 0, hi = m_count;
    while (lo < hi) {
        const s32 mid = (lo + hi) >> 1;
        if (startpc < m_blocks[mid].startpc)
            hi = mid;
        else
            lo = mid + 1;
    }
    std::memmove(&m_blocks[lo + 1], &m_blocks[lo], sizeof(BlockRecord) * static_cast<size_t>(m_count - lo));
    m_count++;
    m_blocks[lo] = BlockRecord{fnptr, startpc, 0, 0};
    return &m_blocks[lo];
}

s32 BlockMap::LastIndex(u32 pc) const {
    if (m_count == 0) return -1;
    s32 lo = 0, hi = m_count - 1;
    while (lo != hi) {
        // Rounding up is needed because lo = mid must make progress: with lo 0 and hi 1, rounding
        // down would give 0 forever.
        const s32 mid = (lo + hi + 1) >> 1;
        if (pc < m_blocks[mid].startpc)
            hi = mid - 1;
        else
            lo = mid;
    }
    return lo;
}

BlockRecord* BlockMap::Get(u32 pc) {
    BlockRecord* b = (*this)[LastIndex(pc)];
    if (!b || pc < b->startpc) return nullptr;
    if (b->size != 0 && pc >= b->startpc + 4 * b->size) return nullptr;
    return b;
}

void BlockMap::Link(u32 pc, s32* displacement) {
    const BlockRecord* b = Get(pc);
    SetJumpDisplacement(displacement, b && b->startpc == pc ? b->fnptr : m_compile_target);
    m_links.emplace(pc, displacement);
}

void BlockMap::Remove(s32 first, s32 last) {
    for (s32 i = first; i <= last; i++) patch(m_blocks[i].startpc, m_compile_target);
    std::memmove(&m_blocks[first], &m_blocks[last + 1], sizeof(BlockRecord) * static_cast<size_t>(m_count - last - 1));
    m_count -= last - first + 1;
}

void BlockMap::Reset() {
    m_count = 0;
    m_links.clear();
}
