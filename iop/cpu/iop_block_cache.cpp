/*
 * Decodes runs of R3000 instructions in IOP RAM into blocks of ready-made ops and keeps at most
 * one block per starting word. build() makes a block and marks the code pages it covers;
 * invalidate() uses those marks to find and drop the blocks that a memory change may have made
 * stale. Dropped blocks are not freed at once but wait in retired_ until the next build(), and
 * dropped_ records that it happened.
 */
#include "iop/cpu/iop_block_cache.h"

#include "iop/cpu/iop_block_ops.h"
#include "iop/cpu/iop_interpreter.h"
#include "iop/cpu/iop_memory.h"
#include "iop/cpu/r3000_instructions.h"

#include <algorithm>
#include <optional>

namespace kiro::iop {
namespace {

constexpr uint32_t kWords = kIopRamSize / 4;
constexpr uint32_t kPages = kIopRamSize >> kIopCodePageShift;
constexpr uint32_t kLastWord = 0x1FFFFC; // the plain path decodes up to here

// Relies on the handlers numbered from j to bgezal being exactly the jumps and branches.
bool is_branch(uint8_t h) {
    return h >= block_op::j && h <= block_op::bgezal;
}

// The op of one instruction at virtual pc, or nothing where the plain path has to run it (exceptions it
// always raises, coprocessor 0, the return stubs the run loop inspects).
std::optional<IopBlockOp> decode_op(uint32_t pc, uint32_t word) {
    using namespace block_op;
    if (word == kJrRa) return std::nullopt;
    IopBlockOp op{};
    op.rs = uint8_t((word >> 21) & 31);
    op.rt = uint8_t((word >> 16) & 31);
    const uint8_t rd = uint8_t((word >> 11) & 31);
    const uint32_t simm = uint32_t(int32_t(int16_t(word & 0xFFFF)));
    // The offset counts words from the delay slot: 0xFFFF is -1, so the target is pc + 4 - 4, the
    // branch itself.
    const uint32_t branchTo = pc + 4 + (simm << 2);
    // A jump keeps the top four address bits of its delay slot, so the same word decodes
    // differently in another segment.
    const uint32_t jumpTo = ((pc + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2);
    // Writes to r0 that cannot trap change nothing but still retire a pending load: a nop does that.
    auto to = [&](uint8_t handler, uint8_t dest, uint32_t imm) -> std::optional<IopBlockOp> {
        op.handler = dest == 0 ? uint8_t(nop) : handler;
        op.rd = dest;
        op.imm = imm;
        return op;
    };
    // For ops that must run even when the destination is r0: the jumps, loads and stores, and the
    // additions and subtractions that can trap on overflow.
    auto with = [&](uint8_t handler, uint8_t dest, uint32_t imm) -> std::optional<IopBlockOp> {
        op.handler = handler;
        op.rd = dest;
        op.imm = imm;
        return op;
    };
    switch (r3000_op(word)) {
    case R3000Op::J:
        return with(j, 0, jumpTo);
    case R3000Op::JAL:
        return with(jal, 31, jumpTo);
    case R3000Op::BEQ:
        return with(beq, 0, branchTo);
    case R3000Op::BNE:
        return with(bne, 0, branchTo);
    case R3000Op::BLEZ:
        return with(blez, 0, branchTo);
    case R3000Op::BGTZ:
        return with(bgtz, 0, branchTo);
    case R3000Op::ADDI:
        return with(addi, op.rt, simm);
    case R3000Op::ADDIU:
        return to(addiu, op.rt, simm);
    case R3000Op::SLTI:
        return to(slti, op.rt, simm);
    case R3000Op::SLTIU:
        return to(sltiu, op.rt, simm);
    case R3000Op::ANDI:
        return to(andi, op.rt, word & 0xFFFF);
    case R3000Op::ORI:
        return to(ori, op.rt, word & 0xFFFF);
    case R3000Op::XORI:
        return to(xori, op.rt, word & 0xFFFF);
    case R3000Op::LUI:
        return to(lui, op.rt, (word & 0xFFFF) << 16);
    case R3000Op::LB:
        return with(lb, op.rt, simm);
    case R3000Op::LBU:
        return with(lbu, op.rt, simm);
    case R3000Op::LH:
        return with(lh, op.rt, simm);
    case R3000Op::LHU:
        return with(lhu, op.rt, simm);
    case R3000Op::LW:
        return with(lw, op.rt, simm);
    case R3000Op::LWL:
        return with(lwl, op.rt, simm);
    case R3000Op::LWR:
        return with(lwr, op.rt, simm);
    case R3000Op::SB:
        return with(sb, 0, simm);
    case R3000Op::SH:
        return with(sh, 0, simm);
    case R3000Op::SW:
        return with(sw, 0, simm);
    case R3000Op::SWL:
        return with(swl, 0, simm);
    case R3000Op::SWR:
        return with(swr, 0, simm);
    case R3000Op::SLL:
        return to(sll, rd, (word >> 6) & 31);
    case R3000Op::SRL:
        return to(srl, rd, (word >> 6) & 31);
    case R3000Op::SRA:
        return to(sra, rd, (word >> 6) & 31);
    case R3000Op::SLLV:
        return to(sllv, rd, 0);
    case R3000Op::SRLV:
        return to(srlv, rd, 0);
    case R3000Op::SRAV:
        return to(srav, rd, 0);
    case R3000Op::JR:
        return with(jr, 0, 0);
    case R3000Op::JALR:
        return with(jalr, rd ? rd : 31, 0);
    case R3000Op::MFHI:
        return to(mfhi, rd, 0);
    case R3000Op::MTHI:
        return with(mthi, 0, 0);
    case R3000Op::MFLO:
        return to(mflo, rd, 0);
    case R3000Op::MTLO:
        return with(mtlo, 0, 0);
    case R3000Op::MULT:
        return with(mult, 0, 0);
    case R3000Op::MULTU:
        return with(multu, 0, 0);
    case R3000Op::DIV:
        return with(div, 0, 0);
    case R3000Op::DIVU:
        return with(divu, 0, 0);
    case R3000Op::ADD:
        return with(add, rd, 0);
    case R3000Op::ADDU:
        return to(addu, rd, 0);
    case R3000Op::SUB:
        return with(sub, rd, 0);
    case R3000Op::SUBU:
        return to(subu, rd, 0);
    case R3000Op::AND:
        return to(and_, rd, 0);
    case R3000Op::OR:
        return to(or_, rd, 0);
    case R3000Op::XOR:
        return to(xor_, rd, 0);
    case R3000Op::NOR:
        return to(nor, rd, 0);
    case R3000Op::SLT:
        return to(slt, rd, 0);
    case R3000Op::SLTU:
        return to(sltu, rd, 0);
    case R3000Op::BLTZ:
        return with(bltz, 0, branchTo);
    case R3000Op::BGEZ:
        return with(bgez, 0, branchTo);
    case R3000Op::BLTZAL:
        return with(bltzal, 31, branchTo);
    case R3000Op::BGEZAL:
        return with(bgezal, 31, branchTo);
    // Whatever is not listed ends the block in front of it and is left to the plain path.
    default:
        return std::nullopt;
    }
}

} // namespace

// The unique_ptr slots start out null by themselves; the page marks need the trailing () to start
// at zero.
IopBlockCache::IopBlockCache()
    : starts_(new std::unique_ptr<IopBlock>[kWords]), codePages_(new uint8_t[kPages]()) {}

// RAM and the table are indexed by the physical address, but ops are decoded for the virtual pc
// because branch targets contain it. Returns null when the first instruction cannot go into a
// block; nothing is stored then.
const IopBlock* IopBlockCache::build(uint32_t pc, IopMemory& memory) {
    retired_.clear(); // no block runs while the run loop looks one up
    const uint32_t p = pc & kPhysicalMask;
    auto block = std::make_unique<IopBlock>();
    block->pc = pc;
    // This value means that the block holds no delay slot.
    block->delaySlot = ~0u;
    // Stays at end when the block stops at the length limit, at the end of RAM or before an
    // instruction that decode_op refuses; a branch replaces it below.
    uint8_t closing = block_op::end;
    for (uint32_t i = 0; i < kIopBlockMaxLength && p + 4 * i <= kLastWord; ++i) {
        const uint32_t at = pc + 4 * i;
        const std::optional<IopBlockOp> op = decode_op(at, memory.ramWord(p + 4 * i));
        if (!op) break;
        block->ops.push_back(*op);
        if (!is_branch(op->handler)) continue;
        // The delay slot joins the block when the block can run it; else the branch leaves it pending.
        const std::optional<IopBlockOp> slot =
            p + 4 * i + 4 <= kLastWord ? decode_op(at + 4, memory.ramWord(p + 4 * i + 4)) : std::nullopt;
        // A branch at index 2 with a usable slot gives delaySlot 3 and length 4. A branch in the
        // last allowed position still takes its slot along, so a block can be one longer than
        // kIopBlockMaxLength.
        if (slot && !is_branch(slot->handler)) {
            block->ops.push_back(*slot);
            block->delaySlot = i + 1;
            closing = block_op::end_delay;
        } else {
            closing = block_op::end_branch;
        }
        break;
    }
    if (block->ops.empty()) return nullptr;
    // Taken before the closing op is added, so it counts guest instructions only and the byte
    // range below comes out right.
    block->length = uint32_t(block->ops.size());
    block->ops.push_back(IopBlockOp{closing, 0, 0, 0, 0});
    // The last byte covered: 4 instructions at 0x1000 end at 0x100F. A block that crosses a page
    // border has to mark both pages, or a write to the second would not find it.
    const uint32_t last = p + 4 * block->length - 1;
    for (uint32_t g = p >> kIopCodePageShift; g <= last >> kIopCodePageShift; ++g)
        codePages_[g] = 1;
    std::unique_ptr<IopBlock>& entry = starts_[p >> 2];
    if (entry) retired_.push_back(std::move(entry)); // decoded for another segment's addresses
    entry = std::move(block);
    return entry.get();
}

// Empties the slot but keeps the block alive, so one that is dropped while it runs can still be
// read until the next build().
void IopBlockCache::retire(uint32_t word) {
    retired_.push_back(std::move(starts_[word]));
    dropped_ = true;
}

// Takes a physical address and a length in bytes, and drops every block that overlaps a touched
// page, even if the changed bytes lie outside the block. Pages without a mark are passed over
// quickly.
void IopBlockCache::invalidate(uint32_t p, uint32_t n) {
    if (n == 0 || p >= kIopRamSize) return;
    const uint32_t lastPage = std::min(p + n - 1, kIopRamSize - 1) >> kIopCodePageShift;
    for (uint32_t g = p >> kIopCodePageShift; g <= lastPage; ++g) {
        if (!codePages_[g]) continue;
        // The mark can go because the loop below drops all blocks overlapping the page. Their
        // marks on neighbouring pages may remain, which costs only a needless search later.
        codePages_[g] = 0;
        const uint32_t begin = g << kIopCodePageShift, end = begin + (1u << kIopCodePageShift);
        // A block reaching into this granule starts at most one longest block (and its delay slot) before it.
        const uint32_t reach = (kIopBlockMaxLength + 1) * 4;
        for (uint32_t w = (begin > reach ? begin - reach : 0) >> 2; w < end >> 2; ++w) {
            const IopBlock* b = starts_[w].get();
            // A block of 2 instructions starting 8 bytes before the page ends exactly at its
            // border and stays; one of 3 reaches into it and goes.
            if (b && w * 4 + 4 * b->length > begin) retire(w);
        }
    }
}

// Goes through retire() rather than freeing directly, so a running block survives here as well and
// dropped_ is set if anything was dropped.
void IopBlockCache::clear() {
    for (uint32_t w = 0; w < kWords; ++w)
        if (starts_[w]) retire(w);
    std::fill(codePages_.get(), codePages_.get() + kPages, uint8_t(0));
}

} // namespace kiro::iop
