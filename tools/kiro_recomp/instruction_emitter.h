// C++ text of one guest instruction that does not change the flow of control.
#pragma once

#include "common/r5900/r5900_decoder.h"
#include "tools/kiro_recomp/value_facts.h"

#include <string>

namespace kiro {

// The call site record of an instruction: its address and, in a delay slot, the branch's address.
std::string site_text(const Instruction& in, uint32_t branch);

// The registers that the function holds in locals, and the form of each. A local in the word form holds a
// 32-bit result zero-extended; its guest value is the sign extension of that word, which is what every
// 32-bit operation leaves. Keeping the word lets the native code skip the extension until something needs
// all 64 bits (a 64-bit operation, a call, an exit). For a register in the context the same bit says that
// the context holds such a sign-extended word.
struct RegisterForms {
    uint64_t cached = 0; // bit n for rn (r1-r31), bit 0 for the first pipeline's HI/LO, bit 32 + n for fn
    uint32_t word = 0;   // general registers known to be sign-extended words
    uint32_t direct = 0; // bases whose plain accesses a check before them found in plain RDRAM
    uint32_t rising = 0; // locals that step up and never past 32 bits: a checked copy's 64-bit rising bases
    ValueFacts facts = {}; // what the straight code so far says of the values
};

// A load or store of 1-8 bytes that the runtime's fast path could serve.
struct MemoryAccess {
    int base = 0;
    int32_t offset = 0;
    uint32_t size = 0;
    bool store = false;
};
bool plain_access(const Instruction& in, MemoryAccess& access);
// Whether the instruction may sit in a straight run whose accesses are checked once before it (plain
// arithmetic, moves and plain accesses; nothing that leaves, branches or calls), and the general registers
// it writes.
uint32_t run_member_writes(const Instruction& in, bool& member);

// Statements for the instruction; empty for a no-op. Faulting forms leave through "goto kiro_exit;", with the
// forms as they were before the instruction. forms.word changes to the forms after it.
// How the FPU forms reach FCR31.
struct Fcr31Use {
    bool local = false;       // through the local fcr31 in place of the context (see fcr31_by_argument)
    bool overwritten = false; // the O and U flags the instruction writes are written again before any read
    // The form that writes O and U last in every pass of a counted copy: the pass it is in (the counter's
    // value at the pass's end), which its slow path notes in fcr31_slow_pass (see fpu_fcr31_form); empty
    // for any other.
    std::string pass;
};
// What the function reads of HI/LO after a MULT or MULTU (hilo_liveness.h): Dead, the product is written
// 32 bits wide to rd alone; Unread, HI comes from a widened product of its own, which the host compiler makes
// only on the ways that store it.
enum class HiLoAfter { Read, Unread, Dead };
// False when the word is not an instruction that user code may run.
bool emit_instruction(const Instruction& in, uint32_t branch, RegisterForms& forms, std::string& out,
                      Fcr31Use fcr31 = {}, HiLoAfter hilo = HiLoAfter::Read);
// Whether the instruction reaches FCR31 only through the argument of its FPU form, if at all, so that a run
// of such instructions may hold FCR31 in a local.
bool fcr31_by_argument(const Instruction& in);
// Whether the FPU form writes FCR31's O and U on every path (clears both or sets them as its result says).
bool writes_over_under(const Instruction& in);
// Whether the instruction is plain straight code: no memory access, branch, 128-bit value or coprocessor state
// the runtime may look at, no runtime call or return. faults: whether it may still fault (a trap, an overflow).
bool straight_code(const Instruction& in, bool& faults);
// Whether the instruction is straight code that neither faults nor reaches FCR31's O and U: nothing between
// two FPU forms that write O and U can then see the first one's flags.
bool keeps_fcr31_unseen(const Instruction& in);

// The condition of a conditional branch, read before its delay slot runs.
std::string branch_condition(const Instruction& in, const RegisterForms& forms);

// Registers an instruction touches beyond the low doubleword, or through helpers in the context: the
// function keeps them in the context only.
uint32_t registers_in_context(const Instruction& in);
uint64_t registers_named(const Instruction& in);

// Reads and writes of one register, and the copies between the locals and the context around calls.
std::string register_u32(int r, const RegisterForms& forms);
std::string register_u64(int r, const RegisterForms& forms);
// Whether the register is known to hold a sign-extended word: r0, or a local in the word form.
bool sign_extended_word(int r, const RegisterForms& forms);
std::string register_f32(int r, const RegisterForms& forms); // an FPU register's bits
std::string set_register_s32(int r, const std::string& value, RegisterForms& forms);
std::string registers_to_context(const RegisterForms& forms);
std::string registers_from_context(RegisterForms& forms); // every local leaves the word form
// Statements that copy the locals in regs (those of them that forms holds) to the context, or load them
// (those in words as words).
std::string store_registers(const RegisterForms& forms, uint64_t regs);
std::string load_registers(uint64_t regs, uint32_t words);
// Statements that give the locals in regs their 64-bit form.
std::string widen_registers(uint32_t regs);

std::string hex32(uint32_t v);

} // namespace kiro
