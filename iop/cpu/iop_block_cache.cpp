#include "iop/cpu/iop_block_cache.h"

#include "iop/cpu/iop_block_ops.h"
#include "iop/cpu/iop_interpreter.h"
#include "iop/cpu/iop_memory.h"

#include <algorithm>
#include <optional>

namespace kiro::iop {
namespace {

constexpr uint32_t kWords = kIopRamSize / 4;
constexpr uint32_t kPages = kIopRamSize >> kIopCodePageShift;
constexpr uint32_t kLastWord = 0x1FFFFC; // the plain path decodes up to here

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
    const uint32_t branchTo = pc + 4 + (simm << 2);
    const uint32_t jumpTo = ((pc + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2);
    // Writes to r0 that cannot trap change nothing but still retire a pending load: a nop does that.
    auto to = [&](uint8_t handler, uint8_t dest, uint32_t imm) -> std::optional<IopBlockOp> {
        op.handler = dest == 0 ? uint8_t(nop) : handler;
        op.rd = dest;
        op.imm = imm;
        return op;
    };
    auto with = [&](uint8_t handler, uint8_t dest, uint32_t imm) -> std::optional<IopBlockOp> {
        op.handler = handler;
        op.rd = dest;
        op.imm = imm;
        return op;
    };
    switch (iop_instruction_kind(word)) {
    case 2:
        return with(j, 0, jumpTo);
    case 3:
        return with(jal, 31, jumpTo);
    case 4:
        return with(beq, 0, branchTo);
    case 5:
        return with(bne, 0, branchTo);
    case 6:
        return with(blez, 0, branchTo);
    case 7:
        return with(bgtz, 0, branchTo);
    case 8:
        return with(addi, op.rt, simm);
    case 9:
        return to(addiu, op.rt, simm);
    case 10:
        return to(slti, op.rt, simm);
    case 11:
        return to(sltiu, op.rt, simm);
    case 12:
        return to(andi, op.rt, word & 0xFFFF);
    case 13:
        return to(ori, op.rt, word & 0xFFFF);
    case 14:
        return to(xori, op.rt, word & 0xFFFF);
    case 15:
        return to(lui, op.rt, (word & 0xFFFF) << 16);
    case 32:
        return with(lb, op.rt, simm);
    case 36:
        return with(lbu, op.rt, simm);
    case 33:
        return with(lh, op.rt, simm);
    case 37:
        return with(lhu, op.rt, simm);
    case 35:
        return with(lw, op.rt, simm);
    case 34:
        return with(lwl, op.rt, simm);
    case 38:
        return with(lwr, op.rt, simm);
    case 40:
        return with(sb, 0, simm);
    case 41:
        return with(sh, 0, simm);
    case 43:
        return with(sw, 0, simm);
    case 42:
        return with(swl, 0, simm);
    case 46:
        return with(swr, 0, simm);
    case 0x40 + 0:
        return to(sll, rd, (word >> 6) & 31);
    case 0x40 + 2:
        return to(srl, rd, (word >> 6) & 31);
    case 0x40 + 3:
        return to(sra, rd, (word >> 6) & 31);
    case 0x40 + 4:
        return to(sllv, rd, 0);
    case 0x40 + 6:
        return to(srlv, rd, 0);
    case 0x40 + 7:
        return to(srav, rd, 0);
    case 0x40 + 8:
        return with(jr, 0, 0);
    case 0x40 + 9:
        return with(jalr, rd ? rd : 31, 0);
    case 0x40 + 16:
        return to(mfhi, rd, 0);
    case 0x40 + 17:
        return with(mthi, 0, 0);
    case 0x40 + 18:
        return to(mflo, rd, 0);
    case 0x40 + 19:
        return with(mtlo, 0, 0);
    case 0x40 + 24:
        return with(mult, 0, 0);
    case 0x40 + 25:
        return with(multu, 0, 0);
    case 0x40 + 26:
        return with(div, 0, 0);
    case 0x40 + 27:
        return with(divu, 0, 0);
    case 0x40 + 32:
        return with(add, rd, 0);
    case 0x40 + 33:
        return to(addu, rd, 0);
    case 0x40 + 34:
        return with(sub, rd, 0);
    case 0x40 + 35:
        return to(subu, rd, 0);
    case 0x40 + 36:
        return to(and_, rd, 0);
    case 0x40 + 37:
        return to(or_, rd, 0);
    case 0x40 + 38:
        return to(xor_, rd, 0);
    case 0x40 + 39:
        return to(nor, rd, 0);
    case 0x40 + 42:
        return to(slt, rd, 0);
    case 0x40 + 43:
        return to(sltu, rd, 0);
    case 0x80 + 0:
        return with(bltz, 0, branchTo);
    case 0x80 + 1:
        return with(bgez, 0, branchTo);
    case 0x80 + 16:
        return with(bltzal, 31, branchTo);
    case 0x80 + 17:
        return with(bgezal, 31, branchTo);
    default:
        return std::nullopt;
    }
}

} // namespace

IopBlockCache::IopBlockCache()
    : starts_(new std::unique_ptr<IopBlock>[kWords]), codePages_(new uint8_t[kPages]()) {}

const IopBlock* IopBlockCache::build(uint32_t pc, IopMemory& memory) {
    retired_.clear(); // no block runs while the run loop looks one up
    const uint32_t p = pc & kPhysicalMask;
    auto block = std::make_unique<IopBlock>();
    block->pc = pc;
    block->delaySlot = ~0u;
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
    block->length = uint32_t(block->ops.size());
    block->ops.push_back(IopBlockOp{closing, 0, 0, 0, 0});
    const uint32_t last = p + 4 * block->length - 1;
    for (uint32_t g = p >> kIopCodePageShift; g <= last >> kIopCodePageShift; ++g)
        codePages_[g] = 1;
    std::unique_ptr<IopBlock>& entry = starts_[p >> 2];
    if (entry) retired_.push_back(std::move(entry)); // decoded for another segment's addresses
    entry = std::move(block);
    return entry.get();
}

void IopBlockCache::retire(uint32_t word) {
    retired_.push_back(std::move(starts_[word]));
    dropped_ = true;
}

void IopBlockCache::invalidate(uint32_t p, uint32_t n) {
    if (n == 0 || p >= kIopRamSize) return;
    const uint32_t lastPage = std::min(p + n - 1, kIopRamSize - 1) >> kIopCodePageShift;
    for (uint32_t g = p >> kIopCodePageShift; g <= lastPage; ++g) {
        if (!codePages_[g]) continue;
        codePages_[g] = 0;
        const uint32_t begin = g << kIopCodePageShift, end = begin + (1u << kIopCodePageShift);
        // A block reaching into this granule starts at most one longest block (and its delay slot) before it.
        const uint32_t reach = (kIopBlockMaxLength + 1) * 4;
        for (uint32_t w = (begin > reach ? begin - reach : 0) >> 2; w < end >> 2; ++w) {
            const IopBlock* b = starts_[w].get();
            if (b && w * 4 + 4 * b->length > begin) retire(w);
        }
    }
}

void IopBlockCache::clear() {
    for (uint32_t w = 0; w < kWords; ++w)
        if (starts_[w]) retire(w);
    std::fill(codePages_.get(), codePages_.get() + kPages, uint8_t(0));
}

} // namespace kiro::iop
