// The IOP heap: first-fit blocks of IOP RAM between 0xB0000 and 0x1F0000, kept inside IopMemory.
#include "iop/cpu/iop_memory.h"

#include <algorithm>
#include <cstdio>

namespace kiro::iop {
namespace {

// Sorts a copy, so blocks_ keeps its own order while the callers walk the gaps by rising address.
std::vector<IopHeapBlock> sorted_by_address(const std::vector<IopHeapBlock>& blocks) {
    std::vector<IopHeapBlock> sorted = blocks;
    std::sort(sorted.begin(), sorted.end(),
              [](const IopHeapBlock& a, const IopHeapBlock& b) { return a.address < b.address; });
    return sorted;
}

// Computed in 64 bits so that address plus size cannot wrap.
uint64_t block_end(const IopHeapBlock& block) {
    return uint64_t(block.address) + block.size;
}

// Reports refusals 1 to 4, then 100, 200 and so on, to keep a repeating failure from flooding the
// log.
bool should_report(uint32_t count) {
    return count <= 4 || count % 100 == 0;
}

} // namespace

void IopMemory::markAllocated(uint32_t address, uint32_t size) {
    blocks_.push_back({address, size});
    markStored(address, size);
}

uint32_t IopMemory::allocate(uint32_t size, uint32_t alignment, std::optional<uint32_t> fixed) {
    // Sizes go up to a multiple of 16: 20 becomes 32, and 0 becomes 16 below. The 64-bit sum keeps
    // sizes near 4 GiB from wrapping to a small block.
    uint64_t rounded = (uint64_t(size) + 15) & ~uint64_t(15);
    if (rounded == 0) rounded = 16;
    // Alignments 0 to 4 all become 4, which also keeps the division in align_up away from zero.
    if (alignment < 5) alignment = 4;
    // The cap matters just for the report: a size that large is refused, as the fit tests use
    // rounded.
    const uint32_t rsize = rounded > 0xFFFFFFF0u ? 0xFFFFFFF0u : uint32_t(rounded);

    if (fixed) {
        const uint64_t address = *fixed;
        bool fits = address >= kHeapBegin && address + rounded <= kHeapEnd;
        // Ranges are half open, so a block that merely touches the requested one does not count as
        // an overlap.
        for (const IopHeapBlock& block : blocks_)
            if (fits && address < block_end(block) && block.address < address + rounded) fits = false;
        if (!fits) {
            refuse(rsize, alignment, *fixed);
            return 0;
        }
        markAllocated(uint32_t(address), rsize);
        return uint32_t(address);
    }

    const uint64_t align = alignment;
    // Uses division and not a mask, so the alignment need not be a power of two.
    auto align_up = [align](uint64_t value) { return (value + align - 1) / align * align; };
    uint64_t cursor = kHeapBegin;
    for (const IopHeapBlock& block : sorted_by_address(blocks_)) {
        const uint64_t candidate = align_up(cursor);
        if (block.address >= candidate && block.address - candidate >= rounded) {
            markAllocated(uint32_t(candidate), rsize);
            return uint32_t(candidate);
        }
        // max keeps the cursor from moving back when a block ends before an earlier one. After a
        // block ending at 0xB0020, a request aligned to 256 is tried at 0xB0100.
        cursor = std::max(cursor, block_end(block));
    }
    // No gap between blocks was large enough, so the space after the last one is tried.
    const uint64_t candidate = align_up(cursor);
    if (candidate == 0 || candidate > kHeapEnd || kHeapEnd - candidate < rounded) {
        refuse(rsize, alignment, 0);
        return 0;
    }
    markAllocated(uint32_t(candidate), rsize);
    return uint32_t(candidate);
}

void IopMemory::refuse(uint32_t size, uint32_t alignment, uint32_t fixed) {
    // Refusals are counted per rounded size, so a new size is reported even after many refusals of
    // another.
    const uint32_t count = ++refusals_[size];
    if (!should_report(count)) return;
    uint64_t used = 0;
    for (const IopHeapBlock& block : blocks_)
        used += block.size;
    const uint32_t total = kHeapEnd - kHeapBegin;
    const uint32_t freeBytes = used > total ? 0 : uint32_t(total - used);
    std::fprintf(
        stderr,
        "[kiroIOP] heap request refused (#%u of this size): size=%#x alignment=%u fixed=%#x largest free "
        "gap=%#x total free=%#x\n",
        count, size, alignment, fixed, largestFreeGap(), freeBytes);
}

bool IopMemory::free(uint32_t address) {
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        // Only the exact start of a block frees it; an address inside one returns false.
        if (it->address != address) continue;
        const uint64_t end = std::min<uint64_t>(block_end(*it), kIopRamSize);
        for (uint64_t p = it->address; p < end; ++p)
            written_[p] = 0;
        blocks_.erase(it);
        return true;
    }
    return false;
}

std::optional<IopHeapBlock> IopMemory::findBlock(uint32_t address) const {
    for (const IopHeapBlock& block : blocks_)
        if (block.address <= address && address < block_end(block)) return block;
    return std::nullopt;
}

uint32_t IopMemory::largestFreeGap() const {
    uint64_t end = kHeapBegin, gap = 0;
    for (const IopHeapBlock& block : sorted_by_address(blocks_)) {
        if (block.address > end && block.address - end >= gap) gap = block.address - end;
        end = std::max(end, block_end(block));
    }
    // The tail after the last block counts as a gap too. Alignment is ignored, so a request no
    // larger than this can still be refused.
    if (end <= kHeapEnd - 1) gap = std::max<uint64_t>(gap, kHeapEnd - end);
    return uint32_t(gap);
}

} // namespace kiro::iop
