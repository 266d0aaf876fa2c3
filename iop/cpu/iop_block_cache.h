// Decoded basic blocks of IOP code, each decoded once and run by threaded dispatch until RAM under it
// changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kiro::iop {

class IopMemory;
struct IopContext;

// One pre-decoded instruction: the handler index and the operands it needs, immediates already extended.
struct IopBlockOp {
    uint8_t handler;
    uint8_t rs, rt, rd;
    uint32_t imm;
};

struct IopBlock {
    uint32_t pc;     // virtual address of the first instruction (targets and links depend on the segment)
    uint32_t length; // instructions, not counting the closing op
    // Index of the delay slot that ends the block, or ~0u when the block ends without one.
    uint32_t delaySlot;
    std::vector<IopBlockOp> ops; // length ops and a closing op
};

// Longest block; a branch and its delay slot are never split by it.
constexpr uint32_t kIopBlockMaxLength = 64;
// Granule of the "holds code" map: small, so data stored beside code rarely drops the code's blocks.
constexpr uint32_t kIopCodePageShift = 8;

class IopBlockCache {
public:
    IopBlockCache();

    // The block starting at pc (built on first use), or null where the plain path must run the instruction.
    const IopBlock* find(uint32_t pc, IopMemory& memory) {
        const uint32_t p = pc & 0x1FFFFFFF;
        if ((pc & 3) != 0 || p >= 0x1FFFFD) return nullptr;
        const IopBlock* b = starts_[p >> 2].get();
        if (b && b->pc == pc) return b;
        return build(pc, memory);
    }
    // Whether RAM at physical offset p lies in a granule some block was decoded from.
    bool holdsCode(uint32_t p) const { return codePages_[p >> kIopCodePageShift] != 0; }
    // Drops every block decoded from physical bytes [p, p + n).
    void invalidate(uint32_t p, uint32_t n);
    void clear();
    // Set when blocks were dropped; the block runner leaves after a store that set it.
    bool dropped() const { return dropped_; }
    void clearDropped() { dropped_ = false; }

private:
    const IopBlock* build(uint32_t pc, IopMemory& memory);
    void retire(uint32_t word);

    std::unique_ptr<std::unique_ptr<IopBlock>[]> starts_; // by physical word of the first instruction
    std::unique_ptr<uint8_t[]> codePages_;
    // Dropped blocks wait here: a store may drop the block that is running it.
    std::vector<std::unique_ptr<IopBlock>> retired_;
    bool dropped_ = false;
};

// Whether any instruction of the block lies in the virtual range [begin, begin + size).
inline bool iop_block_overlaps(const IopBlock& block, uint32_t begin, uint32_t size) {
    return size != 0 && (begin - block.pc < 4 * block.length || block.pc - begin < size);
}

// Runs whole blocks on ctx from the first instruction of block (which must fit budget), going on into the
// blocks that follow while each fits what is left of budget and keeps out of the fence range (code the run
// loop must see instruction by instruction); returns the instructions run (one that raised an exception
// counts). Leaves early after a store outside RAM or one that dropped blocks, ctx exact each time. ctx must
// have no branch pending.
uint64_t iop_run_blocks(IopMemory& memory, IopContext& ctx, const IopBlock* block, uint64_t budget,
                        uint32_t fenceBegin = 0, uint32_t fenceSize = 0);

} // namespace kiro::iop
