#include "iop/translator/iop_instruction_emitter.h"

#include <map>
#include <stdexcept>

namespace kiro::iop {
namespace {

struct Operands {
    std::string rs, rt, rd, sa, simmHex, simmDec, uimmHex, luiHex, exit, exitInner;
};

std::string register_alu(const std::string& m, const Operands& o) {
    static const std::map<std::string, std::string> kShapes = {
        {"sll", "T << Su"},
        {"srl", "T >> Su"},
        {"sra", "(uint32_t)((int32_t)T >> S)"},
        {"sllv", "T << (R & 31u)"},
        {"srlv", "T >> (R & 31u)"},
        {"srav", "(uint32_t)((int32_t)T >> (R & 31u))"},
        {"addu", "R + T"},
        {"subu", "R - T"},
        {"and", "R & T"},
        {"or", "R | T"},
        {"xor", "R ^ T"},
        {"nor", "~(R | T)"},
        {"slt", "(uint32_t)((int32_t)R < (int32_t)T)"},
        {"sltu", "(uint32_t)(R < T)"},
        {"mfhi", "hi_"},
        {"mflo", "lo_"},
    };
    const auto it = kShapes.find(m);
    if (it == kShapes.end()) return {};
    std::string expr;
    for (const char c : it->second) {
        if (c == 'R')
            expr += o.rs;
        else if (c == 'T')
            expr += o.rt;
        else if (c == 'S')
            expr += o.sa;
        else
            expr += c;
    }
    return expr;
}

std::string immediate_alu(const std::string& m, const Operands& o) {
    if (m == "addiu") return o.rs + " + " + o.simmHex;
    if (m == "slti") return "(uint32_t)((int32_t)" + o.rs + " < (" + o.simmDec + "))";
    if (m == "sltiu") return "(uint32_t)(" + o.rs + " < " + o.simmHex + ")";
    if (m == "andi") return o.rs + " & " + o.uimmHex;
    if (m == "ori") return o.rs + " | " + o.uimmHex;
    if (m == "xori") return o.rs + " ^ " + o.uimmHex;
    if (m == "lui") return o.luiHex;
    return {};
}

std::string multiply_divide(const std::string& m, const Operands& o) {
    if (m == "mult")
        return "{ int64_t p_ = (int64_t)(int32_t)" + o.rs + " * (int64_t)(int32_t)" + o.rt +
               "; lo_ = (uint32_t)p_; hi_ = (uint32_t)((uint64_t)p_ >> 32); }";
    if (m == "multu")
        return "{ uint64_t p_ = (uint64_t)" + o.rs + " * (uint64_t)" + o.rt +
               "; lo_ = (uint32_t)p_; hi_ = (uint32_t)(p_ >> 32); }";
    if (m == "div")
        return "{ int32_t n_ = (int32_t)" + o.rs + ", d_ = (int32_t)" + o.rt +
               "; if (d_ == 0 || (n_ == INT32_MIN && d_ == -1)) " + o.exit +
               " lo_ = (uint32_t)(n_ / d_); hi_ = (uint32_t)(n_ % d_); }";
    if (m == "divu")
        return "{ uint32_t n_ = " + o.rs + ", d_ = " + o.rt + "; if (d_ == 0) " + o.exit +
               " lo_ = n_ / d_; hi_ = n_ % d_; }";
    return {};
}

std::string trapping_add(const IopInstruction& in, const Operands& o) {
    const bool immediate = in.mnemonic == "addi";
    const std::string builtin = in.mnemonic == "sub" ? "__builtin_sub_overflow" : "__builtin_add_overflow";
    const std::string operand = immediate ? "(" + o.simmDec + ")" : "(int32_t)" + o.rt;
    const uint32_t dest = immediate ? in.rt : in.rd;
    const std::string tail = dest == 0 ? " }" : " " + register_operand(dest) + " = (uint32_t)t_; }";
    return "{ int32_t t_; if (" + builtin + "((int32_t)" + o.rs + ", " + operand + ", &t_)) " + o.exit + tail;
}

std::string memory_access(const IopInstruction& in, const EmitContext& ctx, const Operands& o) {
    const std::string& m = in.mnemonic;
    const unsigned width = is_one_of(m, {"lb", "lbu", "sb"}) ? 1 : is_one_of(m, {"lh", "lhu", "sh"}) ? 2 : 4;
    const std::string cond = width == 1 ? "(pa_ >= kRamSize)"
                                        : "(a_ & " + std::to_string(width - 1) + "u) || (pa_ >= kRamSize)";
    const std::string head = "{ uint32_t a_ = " + o.rs + " + " + o.simmHex +
                             "; uint32_t pa_ = a_ & 0x1FFFFFFFu; if (" + cond + ") " + o.exit;
    if (is_store(m)) {
        const std::string write = m == "sw"   ? "mem.write32(a_, " + o.rt + ");"
                                  : m == "sh" ? "mem.write16(a_, (uint16_t)" + o.rt + ");"
                                              : "mem.write8(a_, (uint8_t)" + o.rt + ");";
        return head + " if (pa_ - kCodeLo < kCodeSize) { g_stale = true; " + o.exitInner + " } " + write + " }";
    }
    if (in.rt == 0) return head + " }";
    const std::string n = string_from_int64(in.rt);
    const std::string save = ctx.nextMayExit ? " plold = r" + n + ";" : "";
    const std::string load = m == "lw"    ? "ld32(ram, pa_)"
                             : m == "lbu" ? "(uint32_t)ram[pa_]"
                             : m == "lb"  ? "(uint32_t)(int32_t)(int8_t)ram[pa_]"
                             : m == "lhu" ? "(uint32_t)ld16(ram, pa_)"
                                          : "(uint32_t)(int32_t)(int16_t)ld16(ram, pa_)";
    return head + save + " r" + n + " = " + load + "; }";
}

} // namespace

std::string register_operand(uint32_t reg) {
    return reg == 0 ? "0u" : "r" + string_from_int64(reg);
}

bool is_store(const std::string& mnemonic) {
    return is_one_of(mnemonic, {"sb", "sh", "sw"});
}

bool is_one_of(const std::string& mnemonic, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names)
        if (mnemonic == name) return true;
    return false;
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
    o.exitInner = o.exit.substr(2, o.exit.size() - 4);

    const std::string& m = in.mnemonic;
    if (const std::string expr = register_alu(m, o); !expr.empty()) {
        if (in.rd == 0) return {};
        return {o.rd + " = " + expr + ";"};
    }
    if (const std::string expr = immediate_alu(m, o); !expr.empty()) {
        if (in.rt == 0) return {};
        return {o.rt + " = " + expr + ";"};
    }
    if (m == "mthi") return {"hi_ = " + o.rs + ";"};
    if (m == "mtlo") return {"lo_ = " + o.rs + ";"};
    if (const std::string statement = multiply_divide(m, o); !statement.empty()) return {statement};
    if (is_one_of(m, {"add", "sub", "addi"})) return {trapping_add(in, o)};
    if (m == "break") return {o.exit};
    if (is_load_mnemonic(m) || is_store(m)) return {memory_access(in, ctx, o)};
    throw std::runtime_error("cannot translate " + m);
}

} // namespace kiro::iop
