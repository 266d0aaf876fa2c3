// The body of the interpreter, inlined into the run loop's fast path.
#pragma once

#include "iop/cpu/iop_arithmetic.h"
#include "iop/cpu/iop_interpreter.h"
#include "iop/cpu/r3000_instructions.h"

namespace kiro::iop::detail {

inline void raise_at(IopContext& ctx, uint32_t code, uint32_t pc, bool delay,
                     std::optional<uint32_t> bad = {}) {
    iop_raise_exception(ctx, code, pc, delay, bad);
}

// The order of the steps carries the delay rules: operands are read, the switch computes and
// writes an immediate result, the previous load lands, this instruction's load becomes pending,
// and last the pc moves on.
[[gnu::always_inline]] inline bool execute_decoded(IopMemory& memory, IopContext& ctx,
                                                   const IopDecodedInstruction& d) {
    const uint32_t pc = ctx.pc;
    // A branch left pending by the previous instruction makes this one its delay slot. The flag is
    // cleared at once, so a branch takes effect after exactly one further instruction.
    const bool inDelay = ctx.branch_pending != 0;
    const uint32_t delayTarget = ctx.branch_target;
    ctx.branch_pending = 0;
    ctx.yield_requested = 0;
    ctx.exception_taken = 0;

    uint32_t* const r = ctx.gpr;
    const uint32_t word = d.word;
    // Both operands are read before the pending load is written, so an instruction right after a
    // load still sees the old register.
    const uint32_t rs = r[d.rs];
    const uint32_t rt = r[d.rt];
    const uint32_t simm = uint32_t(int32_t(int16_t(word & 0xFFFF)));
    const uint32_t imm = word & 0xFFFF;

    // 32 matches no register, so for an instruction that writes none the pending load is never
    // suppressed.
    unsigned written = 32; // register written at once (for the load delay rule)
    unsigned loadReg = 0;  // register a load of this instruction targets
    uint32_t loadValue = 0;
    bool isLoad = false;
    bool branch = false;
    uint32_t target = 0;

// Macros rather than capturing lambdas: they keep the locals of this hot function in registers.
#define QOR_IOP_SET(reg_, value_)                                                                            \
    do {                                                                                                     \
        r[reg_] = (value_);                                                                                  \
        written = (reg_);                                                                                    \
    } while (0)
// Just notes the load; the register is written when the next instruction finishes.
#define QOR_IOP_LOAD(reg_, value_)                                                                           \
    do {                                                                                                     \
        loadValue = (value_);                                                                                \
        loadReg = (reg_);                                                                                    \
        isLoad = true;                                                                                       \
    } while (0)
#define QOR_IOP_TAKE(cond_, to_)                                                                             \
    do {                                                                                                     \
        if (cond_) {                                                                                         \
            branch = true;                                                                                   \
            target = (to_);                                                                                  \
        }                                                                                                    \
    } while (0)
    // The offset counts words from the delay slot: an immediate of 0xFFFF is -1, which gives pc +
    // 4 - 4, a branch to itself.
    const uint32_t branchTo = pc + 4 + (simm << 2);
    const uint32_t ea = rs + simm;
    // The value rt will hold after a pending load, for LWL/LWR merging.
    const uint32_t mergeBase = (ctx.load_pending && ctx.load_reg == d.rt) ? ctx.load_value : rt;

    switch (R3000Op(d.kind)) {
    case R3000Op::J:
        // The 26-bit field replaces all but the top four bits of the delay slot's address: at pc
        // 0x80001000 a field of 0x800 jumps to 0x80002000.
        QOR_IOP_TAKE(true, ((pc + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2));
        break;
    case R3000Op::JAL:
        QOR_IOP_TAKE(true, ((pc + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2));
        // Links past the delay slot, which has run by the time the callee returns.
        QOR_IOP_SET(31, pc + 8);
        break;
    case R3000Op::BEQ:
        QOR_IOP_TAKE(rs == rt, branchTo);
        break;
    case R3000Op::BNE:
        QOR_IOP_TAKE(rs != rt, branchTo);
        break;
    case R3000Op::BLEZ:
        QOR_IOP_TAKE(int32_t(rs) <= 0, branchTo);
        break;
    case R3000Op::BGTZ:
        QOR_IOP_TAKE(int32_t(rs) > 0, branchTo);
        break;
    case R3000Op::ADDI: {
        const int64_t sum = int64_t(int32_t(rs)) + int32_t(simm);
        // On overflow nothing is written, so the destination keeps its old value.
        if (sum != int32_t(sum))
            raise_at(ctx, exc::overflow, pc, inDelay);
        else
            QOR_IOP_SET(d.rt, uint32_t(sum));
        break;
    }
    case R3000Op::ADDIU:
        QOR_IOP_SET(d.rt, rs + simm);
        break;
    case R3000Op::SLTI:
        QOR_IOP_SET(d.rt, int32_t(rs) < int32_t(simm) ? 1 : 0);
        break;
    case R3000Op::SLTIU:
        // The immediate is sign-extended and then compared unsigned, so 0xFFFF stands for
        // 0xFFFFFFFF.
        QOR_IOP_SET(d.rt, rs < simm ? 1 : 0);
        break;
    case R3000Op::ANDI:
        // The logical operations use the zero-extended immediate, unlike the arithmetic ones.
        QOR_IOP_SET(d.rt, rs & imm);
        break;
    case R3000Op::ORI:
        QOR_IOP_SET(d.rt, rs | imm);
        break;
    case R3000Op::XORI:
        QOR_IOP_SET(d.rt, rs ^ imm);
        break;
    case R3000Op::LUI:
        QOR_IOP_SET(d.rt, imm << 16);
        break;
    case R3000Op::LB:
        QOR_IOP_LOAD(d.rt, uint32_t(int32_t(int8_t(memory.read8(ea)))));
        break;
    case R3000Op::LBU:
        QOR_IOP_LOAD(d.rt, memory.read8(ea));
        break;
    case R3000Op::LH:
        // An unaligned address raises before memory is touched, so no load becomes pending; ea
        // goes to badVAddr.
        if (ea & 1)
            raise_at(ctx, exc::addressLoad, pc, inDelay, ea);
        else
            QOR_IOP_LOAD(d.rt, uint32_t(int32_t(int16_t(memory.read16(ea)))));
        break;
    case R3000Op::LHU:
        if (ea & 1)
            raise_at(ctx, exc::addressLoad, pc, inDelay, ea);
        else
            QOR_IOP_LOAD(d.rt, memory.read16(ea));
        break;
    case R3000Op::LW:
        if (ea & 3)
            raise_at(ctx, exc::addressLoad, pc, inDelay, ea);
        else {
            const uint32_t p = ea & kPhysicalMask;
            // Words in RAM are read directly; 0x1FFFFC is the last aligned offset with all four
            // bytes below 0x200000.
            QOR_IOP_LOAD(d.rt, p <= 0x1FFFFC ? memory.ramWord(p) : memory.read32(ea));
        }
        break;
    case R3000Op::LWL:
        // Reads the aligned word around ea, so an unaligned address is normal here and raises
        // nothing. mergeBase lets LWL and LWR follow each other on one register, with the second
        // building on the first's pending value.
        QOR_IOP_LOAD(d.rt, iop_lwl_merge(memory.read32(ea & ~3u), mergeBase, ea & 3));
        break;
    case R3000Op::LWR:
        QOR_IOP_LOAD(d.rt, iop_lwr_merge(memory.read32(ea & ~3u), mergeBase, ea & 3));
        break;
    case R3000Op::SB:
        memory.write8(ea, uint8_t(rt));
        break;
    case R3000Op::SH:
        if (ea & 1)
            raise_at(ctx, exc::addressStore, pc, inDelay, ea);
        else
            memory.write16(ea, uint16_t(rt));
        break;
    case R3000Op::SW:
        if (ea & 3)
            raise_at(ctx, exc::addressStore, pc, inDelay, ea);
        else {
            const uint32_t p = ea & kPhysicalMask;
            if (p <= 0x1FFFFC)
                memory.storeRam(p, &rt, 4);
            else
                memory.write32(ea, rt);
        }
        break;
    case R3000Op::SWL:
        // Reads the aligned word, replaces the bytes that rt supplies and writes all four back.
        memory.write32(ea & ~3u, iop_swl_merge(memory.read32(ea & ~3u), rt, ea & 3));
        break;
    case R3000Op::SWR:
        memory.write32(ea & ~3u, iop_swr_merge(memory.read32(ea & ~3u), rt, ea & 3));
        break;
    case R3000Op::SLL:
        QOR_IOP_SET(d.rd, rt << d.sa);
        break;
    case R3000Op::SRL:
        QOR_IOP_SET(d.rd, rt >> d.sa);
        break;
    case R3000Op::SRA:
        QOR_IOP_SET(d.rd, uint32_t(int32_t(rt) >> d.sa));
        break;
    case R3000Op::SLLV:
        QOR_IOP_SET(d.rd, rt << (rs & 31));
        break;
    case R3000Op::SRLV:
        QOR_IOP_SET(d.rd, rt >> (rs & 31));
        break;
    case R3000Op::SRAV:
        QOR_IOP_SET(d.rd, uint32_t(int32_t(rt) >> (rs & 31)));
        break;
    case R3000Op::JR:
        QOR_IOP_TAKE(true, rs);
        break;
    case R3000Op::JALR:
        QOR_IOP_TAKE(true, rs);
        // An rd field of 0 links to register 31. The target was read into rs earlier, so linking
        // into the jump's own register does no harm.
        QOR_IOP_SET(d.rd ? d.rd : 31, pc + 8);
        break;
    case R3000Op::SYSCALL:
        raise_at(ctx, exc::syscall, pc, inDelay);
        break;
    case R3000Op::BREAK:
        raise_at(ctx, exc::breakpoint, pc, inDelay);
        break;
    case R3000Op::MFHI:
        QOR_IOP_SET(d.rd, ctx.hi);
        break;
    case R3000Op::MTHI:
        ctx.hi = rs;
        break;
    case R3000Op::MFLO:
        QOR_IOP_SET(d.rd, ctx.lo);
        break;
    case R3000Op::MTLO:
        ctx.lo = rs;
        break;
    case R3000Op::MULT: {
        const int64_t product = int64_t(int32_t(rs)) * int64_t(int32_t(rt));
        ctx.lo = uint32_t(product);
        ctx.hi = uint32_t(uint64_t(product) >> 32);
        break;
    }
    case R3000Op::MULTU: {
        const uint64_t product = uint64_t(rs) * uint64_t(rt);
        ctx.lo = uint32_t(product);
        ctx.hi = uint32_t(product >> 32);
        break;
    }
    case R3000Op::DIV: {
        const IopHiLo q = iop_div(rs, rt);
        ctx.hi = q.hi;
        ctx.lo = q.lo;
        break;
    }
    case R3000Op::DIVU: {
        const IopHiLo q = iop_divu(rs, rt);
        ctx.hi = q.hi;
        ctx.lo = q.lo;
        break;
    }
    case R3000Op::ADD: {
        const int64_t sum = int64_t(int32_t(rs)) + int32_t(rt);
        if (sum != int32_t(sum))
            raise_at(ctx, exc::overflow, pc, inDelay);
        else
            QOR_IOP_SET(d.rd, uint32_t(sum));
        break;
    }
    case R3000Op::ADDU:
        QOR_IOP_SET(d.rd, rs + rt);
        break;
    case R3000Op::SUB: {
        const int64_t diff = int64_t(int32_t(rs)) - int32_t(rt);
        if (diff != int32_t(diff))
            raise_at(ctx, exc::overflow, pc, inDelay);
        else
            QOR_IOP_SET(d.rd, uint32_t(diff));
        break;
    }
    case R3000Op::SUBU:
        QOR_IOP_SET(d.rd, rs - rt);
        break;
    case R3000Op::AND:
        QOR_IOP_SET(d.rd, rs & rt);
        break;
    case R3000Op::OR:
        QOR_IOP_SET(d.rd, rs | rt);
        break;
    case R3000Op::XOR:
        QOR_IOP_SET(d.rd, rs ^ rt);
        break;
    case R3000Op::NOR:
        QOR_IOP_SET(d.rd, ~(rs | rt));
        break;
    case R3000Op::SLT:
        QOR_IOP_SET(d.rd, int32_t(rs) < int32_t(rt) ? 1 : 0);
        break;
    case R3000Op::SLTU:
        QOR_IOP_SET(d.rd, rs < rt ? 1 : 0);
        break;
    case R3000Op::BLTZ:
        QOR_IOP_TAKE(int32_t(rs) < 0, branchTo);
        break;
    case R3000Op::BGEZ:
        QOR_IOP_TAKE(int32_t(rs) >= 0, branchTo);
        break;
    case R3000Op::BLTZAL:
        QOR_IOP_TAKE(int32_t(rs) < 0, branchTo);
        // The link is written whether or not the branch is taken. The test used rs as read at the
        // start, so register 31 can be the one tested.
        QOR_IOP_SET(31, pc + 8);
        break;
    case R3000Op::BGEZAL:
        QOR_IOP_TAKE(int32_t(rs) >= 0, branchTo);
        QOR_IOP_SET(31, pc + 8);
        break;
    case R3000Op::MFC0:
        // Goes through the load path, so the value arrives one instruction late, like a load from
        // memory.
        QOR_IOP_LOAD(d.rt, ctx.cop0[d.rd]);
        break;
    case R3000Op::MTC0:
        ctx.cop0[d.rd] = rt;
        break;
    case R3000Op::RFE:
        // This kind covers more than one function code; those other than 16 raise the
        // reserved-instruction exception.
        if (d.funct == 16) {
            const uint32_t sr = ctx.cop0[cop0::status];
            // Moves bits 2 to 5 down two places and leaves bits 4 and 5 as they were: 001100
            // becomes 000011, undoing the shift made on exception entry.
            ctx.cop0[cop0::status] = (sr & ~0xFu) | ((sr >> 2) & 0xF);
        } else {
            raise_at(ctx, exc::reserved, pc, inDelay);
        }
        break;
    default:
        raise_at(ctx, exc::reserved, pc, inDelay);
        break;
    }
#undef QOR_IOP_SET
#undef QOR_IOP_LOAD
#undef QOR_IOP_TAKE
    // The cases may write register 0 freely; it is zeroed here before another instruction can read
    // it.
    r[0] = 0;
    // iop_raise_exception has already set the pc and dropped the pending load and branch, so the
    // steps below must not run and overwrite that.
    if (ctx.exception_taken) return !ctx.stopped;

    if (ctx.load_pending) {
        // If this instruction wrote the same register, its result is newer and stays: after a load
        // into r2, an addiu into r2 wins.
        if (ctx.load_reg != 0 && ctx.load_reg != written) r[ctx.load_reg] = ctx.load_value;
        ctx.load_pending = 0;
    }
    // Comes after the previous load has landed, since both use the same fields of ctx. A load into
    // register 0 is not kept.
    if (isLoad && loadReg != 0) {
        ctx.load_reg = loadReg;
        ctx.load_value = loadValue;
        ctx.load_pending = 1;
    }
    if (inDelay) {
        // The earlier branch decides the pc; a branch sitting in this delay slot is ignored,
        // though its link has been written.
        ctx.pc = delayTarget;
    } else {
        ctx.pc = pc + 4;
        if (branch) {
            ctx.branch_pending = 1;
            ctx.branch_target = target;
        }
    }
    // stopped is tested last, with registers and pc already updated, so a stopped context is left
    // at an instruction boundary.
    return !ctx.stopped;
}

} // namespace kiro::iop::detail
