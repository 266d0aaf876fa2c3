/*
 * Turns a decoded IOP block into lines of C-style source text, appended to the caller's list in
 * execution order. A block opens with its label and a budget check, then each instruction adds the
 * statements that emit_instruction builds from its context. A closing branch and its delay slot
 * are handled as a pair, because the branch reads its registers before the slot runs and jumps
 * after it. Targets that are known block starts become gotos; others leave through fin or
 * dispatch.
 */
#include "iop/translator/iop_block_emitter.h"

#include "iop/translator/iop_instruction_emitter.h"
#include "iop/translator/iop_native_source.h"

#include <cstdio>

namespace kiro::iop {
namespace {

// The instructions whose statement can hand back to the interpreter.
bool may_exit(const IopInstruction& in) {
    switch (in.op) {
    case R3000Op::DIV:
    case R3000Op::DIVU:
    case R3000Op::ADD:
    case R3000Op::ADDI:
    case R3000Op::SUB:
    case R3000Op::BREAK: return true;
    default: return is_load(in) || is_store(in);
    }
}

bool loads_a_register(const IopInstruction& in) {
    // A load into r0 has no effect on a register, so nothing after it has to allow for a delayed
    // value.
    return is_load(in) && in.rt != 0;
}

void append_statements(const IopInstruction& in, const EmitContext& ctx, std::vector<std::string>& lines) {
    for (const std::string& statement : emit_instruction(in, ctx))
        lines.push_back("  " + statement + " " + emit_instruction_comment(in));
}

std::string branch_condition(const IopInstruction& b) {
    const std::string a = register_operand(b.rs), c = register_operand(b.rt);
    // The casts matter because the register variables are unsigned: without them "< 0" would never
    // hold and ">= 0" always would.
    switch (b.op) {
    case R3000Op::BEQ: return a + " == " + c;
    case R3000Op::BNE: return a + " != " + c;
    case R3000Op::BLEZ: return "(int32_t)" + a + " <= 0";
    case R3000Op::BGTZ: return "(int32_t)" + a + " > 0";
    case R3000Op::BLTZ:
    case R3000Op::BLTZAL: return "(int32_t)" + a + " < 0";
    default: return "(int32_t)" + a + " >= 0"; // bgez, bgezal
    }
}

} // namespace

std::string emit_instruction_comment(const IopInstruction& instr) {
    char text[40];
    std::snprintf(text, sizeof text, "/* %x: %08x */", instr.address, instr.word);
    return text;
}

std::string emit_goto_or_exit(uint32_t target, const std::set<uint32_t>& blockStarts) {
    // A goto needs its label in the same generated source, so any other target is stored in xpc
    // before leaving.
    if (blockStarts.count(target)) return "goto L_" + format_u64("%llx", target) + ";";
    return "{ xpc = " + format_hex_u32(target) + "; goto fin; }";
}

void emit_block(const IopBlock& block, const std::set<uint32_t>& blockStarts, std::vector<std::string>& lines) {
    const auto& code = block.instructions;
    const uint32_t n = uint32_t(code.size());
    char label[160];
    // The whole block is charged on entry. With 5 instructions and left at 4 it leaves with xpc at
    // its own start and nothing executed, so it can be resumed there.
    std::snprintf(label, sizeof label, "L_%x: if (__builtin_expect(left < %uu, 0)) { xpc = %s; goto fin; } left -= %uu;",
                  block.start, n, format_hex_u32(block.start).c_str(), n);
    lines.push_back(label);

    // The branch is the last but one instruction, since its delay slot ends the block; the body
    // loop leaves both out.
    const bool transfer = n >= 2 && is_control_transfer(code[n - 2]);
    const uint32_t body = transfer ? n - 2 : n;
    for (uint32_t i = 0; i < body; ++i) {
        EmitContext ctx;
        ctx.blockLength = n;
        ctx.index = i;
        // On the R3000 a loaded value arrives one instruction late, so the instruction right after
        // a load is told which register is still pending.
        if (i > 0 && loads_a_register(code[i - 1])) ctx.pendingLoadReg = code[i - 1].rt;
        // Tells the load that the next instruction may leave the block while the loaded value is
        // still on its way.
        if (loads_a_register(code[i]) && i + 1 < n) ctx.nextMayExit = may_exit(code[i + 1]);
        append_statements(code[i], ctx, lines);
    }
    if (!transfer) {
        // A block that ends in a break has no successor to go on to.
        if (!block.endsInBreak) lines.push_back("  " + emit_goto_or_exit(block.successor, blockStarts));
        return;
    }

    const IopInstruction& b = code[n - 2];
    const IopInstruction& d = code[n - 1];
    const R3000Flow flow = facts_of(b).flow;
    const bool conditional = is_conditional_branch(b);
    const bool indirect = flow == R3000Flow::JumpReg || flow == R3000Flow::JumpLinkReg;
    const StaticTarget target = static_branch_target(b);
    // The braces keep jt_ and c_ local, so every block can declare them anew and no goto jumps
    // past their initialisation within one scope.
    lines.push_back("  { " + emit_instruction_comment(b));
    // The target is saved before the delay slot, which may overwrite the register.
    if (flow == R3000Flow::JumpReg) lines.push_back("  uint32_t jt_ = " + register_operand(b.rs) + ";");
    // The return address lies after the delay slot: a call at 0x1000 links 0x1008. A linking
    // branch writes it whether or not it is taken.
    if (flow == R3000Flow::JumpLink || flow == R3000Flow::BranchLink)
        lines.push_back("  r31 = " + format_hex_u32(b.address + 8) + ";");
    if (flow == R3000Flow::JumpLinkReg) {
        lines.push_back("  r" + string_from_int64(b.rd ? b.rd : 31) + " = " + format_hex_u32(b.address + 8) + ";");
        lines.push_back("  uint32_t jt_ = " + register_operand(b.rs) + ";");
    }
    // Evaluated before the slot for the same reason as jt_: the slot may change a compared
    // register.
    if (conditional) lines.push_back("  bool c_ = " + branch_condition(b) + ";");

    EmitContext slot;
    slot.blockLength = n;
    slot.index = n - 1;
    slot.inDelaySlot = true;
    // If the slot's instruction has to leave, these texts tell its statement whether the branch is
    // taken and where it leads.
    slot.branchPendingText = conditional ? "c_" : "true";
    slot.branchTargetText = indirect ? "jt_" : format_hex_u32(target.target);
    append_statements(d, slot, lines);

    if (conditional) {
        lines.push_back("  if (c_) " + emit_goto_or_exit(target.target, blockStarts));
        // A branch not taken goes on after the slot, which has already run.
        lines.push_back("  " + emit_goto_or_exit(b.address + 8, blockStarts));
    } else if (indirect) {
        // The target is known only at run time, so it goes through dispatch and not to a fixed
        // label.
        lines.push_back("  xdyn = jt_; goto dispatch;");
    } else {
        lines.push_back("  " + emit_goto_or_exit(target.target, blockStarts));
    }
    lines.push_back("  }");
}

} // namespace kiro::iop
