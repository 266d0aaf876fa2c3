/*
 * Turns one decoded instruction into a C++ statement over the generated function's variables. The
 * operands are first rendered as text, then each family of operations is tried in turn, an empty
 * string meaning that the op belongs to another family. Cases the statement does not compute
 * itself, such as a division by zero or an address outside RAM, run the hand-back text before any
 * register or memory is changed.
 */
#include "iop/translator/iop_instruction_emitter.h"

#include <stdexcept>

namespace kiro::iop {
namespace {

struct Operands {
    std::string rs, rt, rd, sa, simmHex, simmDec, uimmHex, luiHex, exit, exitInner;
};

// The expression of a register operation: R is rs, T rt, S sa (Su as unsigned).
std::string register_alu(R3000Op op, const Operands& o) {
    // Capital R, T and S are placeholders wherever they appear, so a shape may use them for
    // nothing else. SLL with rt 4 and sa 5 gives "r4 << 5u".
    const char* shape = nullptr;
    switch (op) {
    case R3000Op::SLL: shape = "T << Su"; break;
    case R3000Op::SRL: shape = "T >> Su"; break;
    case R3000Op::SRA: shape = "(uint32_t)((int32_t)T >> S)"; break;
    // The mask keeps the low five bits, as the CPU does; a C++ shift by 32 or more would be
    // undefined.
    case R3000Op::SLLV: shape = "T << (R & 31u)"; break;
    case R3000Op::SRLV: shape = "T >> (R & 31u)"; break;
    case R3000Op::SRAV: shape = "(uint32_t)((int32_t)T >> (R & 31u))"; break;
    case R3000Op::ADDU: shape = "R + T"; break;
    case R3000Op::SUBU: shape = "R - T"; break;
    case R3000Op::AND: shape = "R & T"; break;
    case R3000Op::OR: shape = "R | T"; break;
    case R3000Op::XOR: shape = "R ^ T"; break;
    case R3000Op::NOR: shape = "~(R | T)"; break;
    case R3000Op::SLT: shape = "(uint32_t)((int32_t)R < (int32_t)T)"; break;
    case R3000Op::SLTU: shape = "(uint32_t)(R < T)"; break;
    case R3000Op::MFHI: shape = "hi_"; break;
    case R3000Op::MFLO: shape = "lo_"; break;
    default: return {};
    }
    std::string expr;
    for (const char* c = shape; *c; ++c) {
        if (*c == 'R')
            expr += o.rs;
        else if (*c == 'T')
            expr += o.rt;
        else if (*c == 'S')
            expr += o.sa;
        else
            expr += *c;
    }
    return expr;
}

std::string immediate_alu(R3000Op op, const Operands& o) {
    switch (op) {
    // The sign-extended immediate is added as unsigned, so -4 becomes 0xfffffffcu and wraps to a
    // subtraction without signed overflow.
    case R3000Op::ADDIU: return o.rs + " + " + o.simmHex;
    case R3000Op::SLTI: return "(uint32_t)((int32_t)" + o.rs + " < (" + o.simmDec + "))";
    // The immediate is sign-extended first and then compared as unsigned, so -1 stands for
    // 0xffffffffu, the largest value.
    case R3000Op::SLTIU: return "(uint32_t)(" + o.rs + " < " + o.simmHex + ")";
    case R3000Op::ANDI: return o.rs + " & " + o.uimmHex;
    case R3000Op::ORI: return o.rs + " | " + o.uimmHex;
    case R3000Op::XORI: return o.rs + " ^ " + o.uimmHex;
    case R3000Op::LUI: return o.luiHex;
    default: return {};
    }
}

std::string multiply_divide(R3000Op op, const Operands& o) {
    switch (op) {
    case R3000Op::MULT:
        return "{ int64_t p_ = (int64_t)(int32_t)" + o.rs + " * (int64_t)(int32_t)" + o.rt +
               "; lo_ = (uint32_t)p_; hi_ = (uint32_t)((uint64_t)p_ >> 32); }";
    case R3000Op::MULTU:
        return "{ uint64_t p_ = (uint64_t)" + o.rs + " * (uint64_t)" + o.rt +
               "; lo_ = (uint32_t)p_; hi_ = (uint32_t)(p_ >> 32); }";
    case R3000Op::DIV:
        // Both a zero divisor and INT32_MIN / -1 are undefined in C++, so they leave before the
        // division, with lo_ and hi_ untouched.
        return "{ int32_t n_ = (int32_t)" + o.rs + ", d_ = (int32_t)" + o.rt +
               "; if (d_ == 0 || (n_ == INT32_MIN && d_ == -1)) " + o.exit +
               " lo_ = (uint32_t)(n_ / d_); hi_ = (uint32_t)(n_ % d_); }";
    case R3000Op::DIVU:
        return "{ uint32_t n_ = " + o.rs + ", d_ = " + o.rt + "; if (d_ == 0) " + o.exit +
               " lo_ = n_ / d_; hi_ = n_ % d_; }";
    default: return {};
    }
}

// The sum goes to t_ first, so on overflow the destination still holds its old value when the exit
// runs: 0x7fffffff plus 1 leaves the register alone. With destination 0 the overflow test stays
// and only the write is dropped.
std::string trapping_add(const IopInstruction& in, const Operands& o) {
    const bool immediate = in.op == R3000Op::ADDI;
    const std::string builtin = in.op == R3000Op::SUB ? "__builtin_sub_overflow" : "__builtin_add_overflow";
    const std::string operand = immediate ? "(" + o.simmDec + ")" : "(int32_t)" + o.rt;
    const uint32_t dest = immediate ? in.rt : in.rd;
    const std::string tail = dest == 0 ? " }" : " " + register_operand(dest) + " = (uint32_t)t_; }";
    return "{ int32_t t_; if (" + builtin + "((int32_t)" + o.rs + ", " + operand + ", &t_)) " + o.exit + tail;
}

std::string memory_access(const IopInstruction& in, const EmitContext& ctx, const Operands& o) {
    const R3000Access access = facts_of(in).access;
    const unsigned width = access == R3000Access::Load8 || access == R3000Access::Load8U || access == R3000Access::Store8 ? 1
                           : access == R3000Access::Load16 || access == R3000Access::Load16U ||
                                     access == R3000Access::Store16
                               ? 2
                               : 4;
    // Width 4 tests a_ & 3u and width 2 tests a_ & 1u, so a word access at 0x80001002 exits. The
    // range test uses pa_, which has the top three address bits removed.
    const std::string cond = width == 1 ? "(pa_ >= kRamSize)"
                                        : "(a_ & " + std::to_string(width - 1) + "u) || (pa_ >= kRamSize)";
    const std::string head = "{ uint32_t a_ = " + o.rs + " + " + o.simmHex +
                             "; uint32_t pa_ = a_ & 0x1FFFFFFFu; if (" + cond + ") " + o.exit;
    if (is_store(in)) {
        const std::string write = access == R3000Access::Store32   ? "mem.write32(a_, " + o.rt + ");"
                                  : access == R3000Access::Store16 ? "mem.write16(a_, (uint16_t)" + o.rt + ");"
                                                                   : "mem.write8(a_, (uint8_t)" + o.rt + ");";
        // Unsigned subtraction tests both ends of the code range at once, since an address below
        // kCodeLo wraps to a large number. The exit comes before the write, so the store itself is
        // left to the interpreter and g_stale is already set.
        return head + " if (pa_ - kCodeLo < kCodeSize) { g_stale = true; " + o.exitInner + " } " + write + " }";
    }
    // The address checks still run, so a bad address exits even when the value would be dropped.
    if (in.rt == 0) return head + " }";
    const std::string n = string_from_int64(in.rt);
    // The old value must be saved before the load overwrites it, because the next instruction's
    // exit restores the register from plold.
    const std::string save = ctx.nextMayExit ? " plold = r" + n + ";" : "";
    const std::string load = access == R3000Access::Load32    ? "ld32(ram, pa_)"
                             : access == R3000Access::Load8U  ? "(uint32_t)ram[pa_]"
                             : access == R3000Access::Load8   ? "(uint32_t)(int32_t)(int8_t)ram[pa_]"
                             : access == R3000Access::Load16U ? "(uint32_t)ld16(ram, pa_)"
                                                              : "(uint32_t)(int32_t)(int16_t)ld16(ram, pa_)";
    return head + save + " r" + n + " = " + load + "; }";
}

} // namespace

std::string register_operand(uint32_t reg) {
    // Register 0 reads as a literal, which cannot be assigned to, so each writer has to test for
    // destination 0 first.
    return reg == 0 ? "0u" : "r" + string_from_int64(reg);
}

std::vector<std::string> emit_instruction(const IopInstruction& in, const EmitContext& ctx) {
    Operands o;
    o.rs = register_operand(in.rs);
    o.rt = register_operand(in.rt);
    o.rd = register_operand(in.rd);
    o.sa = string_from_int64(in.sa);
    o.simmHex = format_hex_u32(uint32_t(in.simm));
    o.simmDec = string_from_int64(in.simm);
    o.uimmHex = format_hex_u32(in.uimm);
    o.luiHex = format_hex_u32(in.uimm << 16);
    o.exit = emit_instruction_exit(in, ctx);
    // Cuts the outer "{ " and " }" so that a store can put its own statement in front within one
    // block.
    o.exitInner = o.exit.substr(2, o.exit.size() - 4);

    const R3000Op op = in.op;
    if (const std::string expr = register_alu(op, o); !expr.empty()) {
        // A result for register 0 has no effect, so a nop, which is SLL to register 0, yields no
        // line.
        if (in.rd == 0) return {};
        return {o.rd + " = " + expr + ";"};
    }
    if (const std::string expr = immediate_alu(op, o); !expr.empty()) {
        if (in.rt == 0) return {};
        return {o.rt + " = " + expr + ";"};
    }
    if (op == R3000Op::MTHI) return {"hi_ = " + o.rs + ";"};
    if (op == R3000Op::MTLO) return {"lo_ = " + o.rs + ";"};
    if (const std::string statement = multiply_divide(op, o); !statement.empty()) return {statement};
    if (op == R3000Op::ADD || op == R3000Op::SUB || op == R3000Op::ADDI) return {trapping_add(in, o)};
    if (op == R3000Op::BREAK) return {o.exit};
    if (is_load(in) || is_store(in)) return {memory_access(in, ctx, o)};
    // Control transfers have no case above and end here too, so a caller must emit them by other
    // means.
    throw std::runtime_error("cannot translate " + in.mnemonic);
}

} // namespace kiro::iop
