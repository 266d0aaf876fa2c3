// The block runner: one indirect jump per instruction through the handler table, state kept in locals.
// It gives exactly what the plain interpreter gives instruction by instruction, delay slots included.
#include "iop/cpu/iop_block_cache.h"

#include "iop/cpu/iop_arithmetic.h"
#include "iop/cpu/iop_block_ops.h"
#include "iop/cpu/iop_context.h"
#include "iop/cpu/iop_interpreter.h"
#include "iop/cpu/iop_memory.h"

namespace kiro::iop {

// Registers, hi and lo are updated in ctx as the code runs, while the pc, the pending load and the
// branch state live in locals. Those locals must reach ctx on the way out: normal ends go through
// write_back, a store that must stop the run goes through leave_after first, and an exception goes
// through raise, which returns by itself.
uint64_t iop_run_blocks(IopMemory& memory, IopContext& ctx, const IopBlock* block, uint64_t budget,
                        uint32_t fenceBegin, uint32_t fenceSize) {
    // Addresses of labels in this function (a GNU extension), indexed by IopBlockOp::handler.
    static const void* const kHandlers[] = {
#define QOR_IOP_BLOCK_LABEL(name) &&op_##name,
        QOR_IOP_BLOCK_OPS(QOR_IOP_BLOCK_LABEL)
#undef QOR_IOP_BLOCK_LABEL
    };
    static_assert(sizeof kHandlers / sizeof kHandlers[0] == block_op::count);

    uint32_t* const r = ctx.gpr;
    const uint8_t* const ram = memory.ram();
    IopBlockCache& cache = memory.blocks();
    // ops stays at the start of the block while op moves, so op - ops is the instruction index
    // from which addresses and counts are worked out.
    const IopBlockOp* ops = block->ops.data();
    const IopBlockOp* op = ops;
    // A pending load writes through lp after the next instruction read its operands; &sink when none.
    uint32_t sink = 0;
    // A load left pending by the previous instruction is taken over here. Register 0 or an index
    // out of range goes to sink, so retiring a load needs no test.
    uint32_t* lp = (ctx.load_pending && ctx.load_reg != 0 && ctx.load_reg < 32) ? &r[ctx.load_reg] : &sink;
    uint32_t lv = ctx.load_value;
    uint32_t lreg = ctx.load_reg;
    bool taken = false;
    uint32_t target = 0;
    uint32_t excCode = 0, excBad = 0;
    bool excHasBad = false;
    uint32_t pc = 0;
    uint64_t ran = 0; // instructions of the blocks before this one
    // Without this, a flag left from an earlier drop would make the first RAM store end the run.
    cache.clearDropped();

#define QOR_NEXT()                                                                                           \
    do {                                                                                                     \
        ++op;                                                                                                \
        goto* kHandlers[op->handler];                                                                        \
    } while (0)
// Must come after the operands are read: that is the load delay. With a load into r2 followed by
// addu r3, r2, r4, the addu sees the old r2 and the loaded value lands in r2 just after.
#define QOR_RETIRE_LOAD()                                                                                    \
    do {                                                                                                     \
        *lp = lv;                                                                                            \
        lp = &sink;                                                                                          \
    } while (0)
#define QOR_RS r[op->rs]
#define QOR_RT r[op->rt]
// The order matters: the value is computed from the old registers, then the pending load lands,
// then rd is written. When the load and this instruction name the same register, the instruction's
// result is the one that stays.
#define QOR_SET(value_)                                                                                      \
    do {                                                                                                     \
        const uint32_t v_ = (value_);                                                                        \
        QOR_RETIRE_LOAD();                                                                                   \
        r[op->rd] = v_;                                                                                      \
    } while (0)
// Expands to two statements, so it has to be a whole handler body and not the branch of an
// unbraced if.
#define QOR_ALU(expr_)                                                                                       \
    QOR_SET(expr_);                                                                                          \
    QOR_NEXT()
// The older load lands before the new one becomes pending, so loads in a row each arrive one
// instruction late. A load into register 0 still makes its memory access but leaves lp on sink.
#define QOR_LOADED(value_)                                                                                   \
    do {                                                                                                     \
        const uint32_t v_ = (value_);                                                                        \
        QOR_RETIRE_LOAD();                                                                                   \
        if (op->rt) {                                                                                        \
            lp = &r[op->rt];                                                                                 \
            lv = v_;                                                                                         \
            lreg = op->rt;                                                                                   \
        }                                                                                                    \
    } while (0)
// Jumps away without retiring the pending load or writing a destination; the load is dropped, as
// in execute_decoded.
#define QOR_RAISE(code_, bad_, hasBad_)                                                                      \
    do {                                                                                                     \
        excCode = (code_);                                                                                   \
        excBad = (bad_);                                                                                     \
        excHasBad = (hasBad_);                                                                               \
        goto raise;                                                                                          \
    } while (0)
// After a store: outside RAM it may have changed interrupts or started DMA, and in RAM it may have dropped
// blocks; either way the run loop takes over after it.
#define QOR_STORED(inRam_)                                                                                   \
    do {                                                                                                     \
        QOR_RETIRE_LOAD();                                                                                   \
        if (!(inRam_) || cache.dropped()) goto leave_after;                                                  \
        QOR_NEXT();                                                                                          \
    } while (0)
// The condition is tested before the pending load lands, so a branch right after a load compares
// the old value. imm already holds the absolute target, and taken is kept until the delay slot has
// run.
#define QOR_BRANCH(cond_)                                                                                    \
    do {                                                                                                     \
        taken = (cond_);                                                                                     \
        target = op->imm;                                                                                    \
        QOR_RETIRE_LOAD();                                                                                   \
    } while (0)
// The link is the address after the delay slot: in a block at 0x1000, a jal at index 3 sits at
// 0x100C and links 0x1014. It is used after the pending load has retired, so the link wins if both
// name the same register.
#define QOR_LINK() r[op->rd] = block->pc + 4 * uint32_t(op - ops) + 8

    goto* kHandlers[op->handler];

op_nop:
    // A nop counts as the instruction after a load, so the load has to land here too.
    QOR_RETIRE_LOAD();
    QOR_NEXT();
op_addi : {
    // The sum is formed in 64 bits and must survive the cut to 32: 0x7FFFFFFF + 1 gives
    // 0x80000000, which does not fit a signed word, so the exception is raised and the destination
    // keeps its value.
    const int64_t sum = int64_t(int32_t(QOR_RS)) + int32_t(op->imm);
    if (sum != int32_t(sum)) QOR_RAISE(exc::overflow, 0, false);
    QOR_SET(uint32_t(sum));
    // The overflow check is needed even when the result goes to register 0, so that register is
    // zeroed again afterwards.
    r[0] = 0;
    QOR_NEXT();
}
op_addiu:
    // Immediate forms write through rd like the register forms, so the decoded op must carry the
    // instruction's rt field there.
    QOR_ALU(QOR_RS + op->imm);
op_slti:
    QOR_ALU(int32_t(QOR_RS) < int32_t(op->imm) ? 1u : 0u);
op_sltiu:
    QOR_ALU(QOR_RS < op->imm ? 1u : 0u);
op_andi:
    QOR_ALU(QOR_RS & op->imm);
op_ori:
    QOR_ALU(QOR_RS | op->imm);
op_xori:
    QOR_ALU(QOR_RS ^ op->imm);
op_lui:
    // Stored as is: imm must already be shifted into the upper half.
    QOR_ALU(op->imm);
op_sll:
    QOR_ALU(QOR_RT << op->imm);
op_srl:
    QOR_ALU(QOR_RT >> op->imm);
op_sra:
    QOR_ALU(uint32_t(int32_t(QOR_RT) >> op->imm));
op_sllv:
    // The shift uses the low five bits of the register; a count of 32 or more would be undefined
    // in C++.
    QOR_ALU(QOR_RT << (QOR_RS & 31));
op_srlv:
    QOR_ALU(QOR_RT >> (QOR_RS & 31));
op_srav:
    QOR_ALU(uint32_t(int32_t(QOR_RT) >> (QOR_RS & 31)));
op_add : {
    const int64_t sum = int64_t(int32_t(QOR_RS)) + int32_t(QOR_RT);
    if (sum != int32_t(sum)) QOR_RAISE(exc::overflow, 0, false);
    QOR_SET(uint32_t(sum));
    r[0] = 0;
    QOR_NEXT();
}
op_addu:
    QOR_ALU(QOR_RS + QOR_RT);
op_sub : {
    const int64_t diff = int64_t(int32_t(QOR_RS)) - int32_t(QOR_RT);
    if (diff != int32_t(diff)) QOR_RAISE(exc::overflow, 0, false);
    QOR_SET(uint32_t(diff));
    r[0] = 0;
    QOR_NEXT();
}
op_subu:
    QOR_ALU(QOR_RS - QOR_RT);
op_and_:
    QOR_ALU(QOR_RS & QOR_RT);
op_or_:
    QOR_ALU(QOR_RS | QOR_RT);
op_xor_:
    QOR_ALU(QOR_RS ^ QOR_RT);
op_nor:
    QOR_ALU(~(QOR_RS | QOR_RT));
op_slt:
    QOR_ALU(int32_t(QOR_RS) < int32_t(QOR_RT) ? 1u : 0u);
op_sltu:
    QOR_ALU(QOR_RS < QOR_RT ? 1u : 0u);
op_mfhi:
    QOR_ALU(ctx.hi);
op_mflo:
    QOR_ALU(ctx.lo);
op_mthi:
    ctx.hi = QOR_RS;
    QOR_RETIRE_LOAD();
    QOR_NEXT();
op_mtlo:
    ctx.lo = QOR_RS;
    QOR_RETIRE_LOAD();
    QOR_NEXT();
op_mult : {
    const int64_t product = int64_t(int32_t(QOR_RS)) * int64_t(int32_t(QOR_RT));
    ctx.lo = uint32_t(product);
    ctx.hi = uint32_t(uint64_t(product) >> 32);
    QOR_RETIRE_LOAD();
    QOR_NEXT();
}
op_multu : {
    const uint64_t product = uint64_t(QOR_RS) * uint64_t(QOR_RT);
    ctx.lo = uint32_t(product);
    ctx.hi = uint32_t(product >> 32);
    QOR_RETIRE_LOAD();
    QOR_NEXT();
}
op_div : {
    const IopHiLo q = iop_div(QOR_RS, QOR_RT);
    ctx.hi = q.hi;
    ctx.lo = q.lo;
    QOR_RETIRE_LOAD();
    QOR_NEXT();
}
op_divu : {
    const IopHiLo q = iop_divu(QOR_RS, QOR_RT);
    ctx.hi = q.hi;
    ctx.lo = q.lo;
    QOR_RETIRE_LOAD();
    QOR_NEXT();
}
op_lb : {
    const uint32_t ea = QOR_RS + op->imm, p = ea & kPhysicalMask;
    // The offset is tested after masking, so addresses that differ just in the masked-off bits
    // reach the same RAM byte. Other addresses go to memory with the full address.
    QOR_LOADED(uint32_t(int32_t(int8_t(p < kIopRamSize ? ram[p] : memory.read8(ea)))));
    QOR_NEXT();
}
op_lbu : {
    const uint32_t ea = QOR_RS + op->imm, p = ea & kPhysicalMask;
    QOR_LOADED(p < kIopRamSize ? ram[p] : memory.read8(ea));
    QOR_NEXT();
}
op_lh : {
    const uint32_t ea = QOR_RS + op->imm, p = ea & kPhysicalMask;
    if (ea & 1) QOR_RAISE(exc::addressLoad, ea, true);
    // The halfword is built low byte first. 0x1FFFFE is the last even offset with both bytes below
    // 0x200000.
    QOR_LOADED(
        uint32_t(int32_t(int16_t(p <= 0x1FFFFE ? uint16_t(ram[p] | ram[p + 1] << 8) : memory.read16(ea)))));
    QOR_NEXT();
}
op_lhu : {
    const uint32_t ea = QOR_RS + op->imm, p = ea & kPhysicalMask;
    if (ea & 1) QOR_RAISE(exc::addressLoad, ea, true);
    QOR_LOADED(p <= 0x1FFFFE ? uint16_t(ram[p] | ram[p + 1] << 8) : memory.read16(ea));
    QOR_NEXT();
}
op_lw : {
    const uint32_t ea = QOR_RS + op->imm, p = ea & kPhysicalMask;
    if (ea & 3) QOR_RAISE(exc::addressLoad, ea, true);
    QOR_LOADED(p <= 0x1FFFFC ? memory.ramWord(p) : memory.read32(ea));
    QOR_NEXT();
}
op_lwl : {
    // Merges into the value the register will hold, a pending load's included.
    const uint32_t ea = QOR_RS + op->imm;
    // In an lwl and lwr pair on one register, the first result is still pending when the second
    // runs, so the half already loaded is in lv and not in the register.
    const uint32_t base = lp == &r[op->rt] ? lv : QOR_RT;
    QOR_LOADED(iop_lwl_merge(memory.read32(ea & ~3u), base, ea & 3));
    QOR_NEXT();
}
op_lwr : {
    const uint32_t ea = QOR_RS + op->imm;
    const uint32_t base = lp == &r[op->rt] ? lv : QOR_RT;
    QOR_LOADED(iop_lwr_merge(memory.read32(ea & ~3u), base, ea & 3));
    QOR_NEXT();
}
op_sb : {
    const uint32_t ea = QOR_RS + op->imm, p = ea & kPhysicalMask;
    // Read before QOR_STORED retires the pending load, so a store right after a load of the same
    // register writes the old value.
    const uint8_t v = uint8_t(QOR_RT);
    if (p < kIopRamSize)
        memory.storeRam(p, &v, 1);
    else
        memory.write8(ea, v);
    QOR_STORED(p < kIopRamSize);
}
op_sh : {
    const uint32_t ea = QOR_RS + op->imm, p = ea & kPhysicalMask;
    if (ea & 1) QOR_RAISE(exc::addressStore, ea, true);
    const uint16_t v = uint16_t(QOR_RT);
    if (p <= 0x1FFFFE)
        memory.storeRam(p, &v, 2);
    else
        memory.write16(ea, v);
    QOR_STORED(p <= 0x1FFFFE);
}
op_sw : {
    const uint32_t ea = QOR_RS + op->imm, p = ea & kPhysicalMask;
    if (ea & 3) QOR_RAISE(exc::addressStore, ea, true);
    const uint32_t v = QOR_RT;
    if (p <= 0x1FFFFC)
        memory.storeRam(p, &v, 4);
    else
        memory.write32(ea, v);
    QOR_STORED(p <= 0x1FFFFC);
}
op_swl : {
    const uint32_t ea = QOR_RS + op->imm, word = ea & ~3u;
    // An unaligned store reads the aligned word around ea, merges rt into it and writes the whole
    // word back; no address raises an alignment exception here.
    memory.write32(word, iop_swl_merge(memory.read32(word), QOR_RT, ea & 3));
    QOR_STORED((word & kPhysicalMask) <= 0x1FFFFC);
}
op_swr : {
    const uint32_t ea = QOR_RS + op->imm, word = ea & ~3u;
    memory.write32(word, iop_swr_merge(memory.read32(word), QOR_RT, ea & 3));
    QOR_STORED((word & kPhysicalMask) <= 0x1FFFFC);
}
op_j:
    QOR_BRANCH(true);
    QOR_NEXT();
op_jal:
    QOR_BRANCH(true);
    QOR_LINK();
    QOR_NEXT();
op_beq:
    QOR_BRANCH(QOR_RS == QOR_RT);
    QOR_NEXT();
op_bne:
    QOR_BRANCH(QOR_RS != QOR_RT);
    QOR_NEXT();
op_blez:
    QOR_BRANCH(int32_t(QOR_RS) <= 0);
    QOR_NEXT();
op_bgtz:
    QOR_BRANCH(int32_t(QOR_RS) > 0);
    QOR_NEXT();
op_bltz:
    QOR_BRANCH(int32_t(QOR_RS) < 0);
    QOR_NEXT();
op_bgez:
    QOR_BRANCH(int32_t(QOR_RS) >= 0);
    QOR_NEXT();
op_bltzal:
    QOR_BRANCH(int32_t(QOR_RS) < 0);
    QOR_LINK();
    QOR_NEXT();
op_bgezal:
    QOR_BRANCH(int32_t(QOR_RS) >= 0);
    QOR_LINK();
    QOR_NEXT();
op_jr:
    taken = true;
    // The target is read before the pending load lands, so a jr right after a load of its register
    // jumps to the old value.
    target = QOR_RS;
    QOR_RETIRE_LOAD();
    QOR_NEXT();
op_jalr:
    taken = true;
    // Read before the link is written, so the jump is right even when rd and rs are the same
    // register.
    target = QOR_RS;
    QOR_RETIRE_LOAD();
    QOR_LINK();
    QOR_NEXT();

op_end:
    // The block stopped without a branch; length leaves out the closing op, so this is the address
    // after the last instruction.
    pc = block->pc + 4 * block->length;
    goto chain;
op_end_delay:
    // The delay slot has run, so a taken branch takes effect now.
    pc = taken ? target : block->pc + 4 * block->length;
    goto chain;
op_end_branch:
    pc = block->pc + 4 * block->length;
    // The branch is the last instruction and its delay slot lies outside the block. It is handed
    // over through branch_pending for the plain interpreter to finish, and there is no chaining
    // because a block must not start with a branch pending.
    ctx.branch_pending = taken ? 1 : 0;
    ran += block->length;
    goto write_back;
chain:
    // Straight on into the next block while it fits the budget: nothing between two blocks could change what
    // the run loop would check there (stores outside RAM and dropped blocks left already).
    ran += block->length;
    // Saved before taken is reset, so ctx keeps the last taken target as it does under the plain
    // interpreter.
    if (taken) ctx.branch_target = target;
    taken = false;
    if (ran < budget) {
        const IopBlock* next = cache.find(pc, memory);
        // ran is below budget here, so the subtraction cannot wrap. With a budget of 100 and 90
        // run, a block of 12 is not entered and the call returns 90 with pc at that block.
        if (next && next->length <= budget - ran && !iop_block_overlaps(*next, fenceBegin, fenceSize)) {
            // A load pending at the end of the old block stays in lp and lv and lands in the new
            // block's first instruction.
            block = next;
            ops = next->ops.data();
            op = ops;
            goto* kHandlers[op->handler];
        }
    }
    goto write_back;
leave_after : {
    const uint32_t i = uint32_t(op - ops);
    // A store in the delay slot of a taken branch continues at the target, other stores at the
    // next instruction: index 2 in a block at 0x2000 gives 0x200C, with three instructions
    // counted.
    pc = (i == block->delaySlot && taken) ? target : block->pc + 4 * i + 4;
    ran += i + 1;
    goto write_back;
}
raise : {
    const uint32_t i = uint32_t(op - ops);
    ctx.load_reg = lreg;
    ctx.load_value = lv;
    if (taken) ctx.branch_target = target;
    ctx.yield_requested = 0;
    // Has to be cleared before the call below, which sets it.
    ctx.exception_taken = 0;
    r[0] = 0;
    // The slot counts as a delay slot only if its branch was taken, since the plain interpreter
    // sets branch_pending for taken branches alone. This path skips write_back, which would
    // overwrite the exception's pc and clear exception_taken.
    iop_raise_exception(ctx, excCode, block->pc + 4 * i, i == block->delaySlot && taken,
                        excHasBad ? std::optional<uint32_t>(excBad) : std::nullopt);
    return ran + i + 1;
}
write_back:
    ctx.pc = pc;
    // lp away from sink means a load has not landed yet; the next instruction on ctx, run by
    // either interpreter, completes it.
    ctx.load_pending = lp != &sink ? 1 : 0;
    ctx.load_reg = lreg;
    ctx.load_value = lv;
    if (taken) ctx.branch_target = target;
    ctx.yield_requested = 0;
    ctx.exception_taken = 0;
    return ran;

#undef QOR_NEXT
#undef QOR_RETIRE_LOAD
#undef QOR_RS
#undef QOR_RT
#undef QOR_SET
#undef QOR_ALU
#undef QOR_LOADED
#undef QOR_RAISE
#undef QOR_STORED
#undef QOR_BRANCH
#undef QOR_LINK
}

} // namespace kiro::iop
