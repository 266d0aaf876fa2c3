// Finding the functions of a program and the places where native code may be entered.
#pragma once

#include "tools/kiro_recomp/elf_image.h"
#include "common/r5900/r5900_decoder.h"
#include "tools/kiro_recomp/recomp_config.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kiro {

struct CodeRange {
    uint32_t begin = 0;
    uint32_t end = 0; // exclusive
};

enum class FunctionKind : uint8_t { Translated, Stub, Skipped };

struct GuestFunction {
    uint32_t start = 0;
    uint32_t end = 0;         // exclusive
    std::string name;         // symbol or configured name; empty when unknown
    bool shared_name = false; // a global symbol's or a configured name: it may be an SDK function's
    FunctionKind kind = FunctionKind::Translated;
    std::vector<uint32_t> entries; // further entry addresses inside [start, end), sorted
    // The entries that only the function's own backward branches make: the native code enters them only to
    // resume a loop that left at its head.
    std::vector<uint32_t> loop_heads;
};

struct ReadOnlyWords {
    uint32_t addr = 0;
    std::vector<uint32_t> words;
};

struct ProgramAnalysis {
    std::vector<CodeRange> code;
    // What the runtime watches as code: each executable segment's loaded bytes, whatever sections it holds.
    std::vector<CodeRange> code_regions;
    std::vector<Instruction> instructions; // every word of the code ranges, in address order
    std::vector<GuestFunction> functions;  // sorted by start, not overlapping
    // Where a branch in a slot whose place is known only as the program runs may send an instruction through
    // the step table, beyond the functions' starts and entries (sorted).
    std::vector<uint32_t> steps;
    // The bits that an LWC1 of read-only data, or an MTC1 of a constant that the straight code before it
    // builds, writes, by the instruction's address (the value another way in brings may differ).
    std::map<uint32_t, uint32_t> fpu_constant_writes;
    // The words of the data sections no part of the file may write.
    std::vector<ReadOnlyWords> read_only;
    bool chain_forms = true; // as the configuration says

    const Instruction* instruction_at(uint32_t address) const;
    const GuestFunction* function_containing(uint32_t address) const;
    const GuestFunction* function_at(uint32_t start) const;
};

ProgramAnalysis analyze_program(const ElfImage& elf, const RecompConfig& config);

// The value the straight code before the instruction at address builds in reg (lui, addiu, ori, moves), looked
// for up to reach instructions back; another way in may bring another value.
std::optional<uint32_t> built_constant(const ProgramAnalysis& analysis, uint32_t address, uint8_t reg, size_t reach);
// The word of read-only data at address.
std::optional<uint32_t> read_only_data_word(const ProgramAnalysis& analysis, uint32_t address);

// A branch in the delay slot of a branch with a fixed target, as the console runs the two when the first is
// taken: the second runs with its own slot at the first target; when the instruction there is a branch too,
// it runs with its slot at the second target, and so on. A level whose branch jumps by register ends the
// chain (its target, and so the next slot, is known only as it runs).
struct SlotChainLevel {
    const Instruction* branch;
    uint32_t slot_at; // where the instruction in this branch's slot is
};
struct SlotChain {
    std::vector<SlotChainLevel> levels; // empty when the first branch's slot holds no branch
    // The level that the chain comes back to past its last one (the same branch with its slot at the same
    // place: from there on it repeats), or -1.
    int loops_to = -1;
};
SlotChain slot_chain(const ProgramAnalysis& analysis, const Instruction& first);

// A taken COP1 branch lets the branch in its delay slot go on as a branch of its own: its slot is the
// instruction after it, and where it is not taken the COP1 branch's target follows. Where the instruction
// after that branch is a branch (or an ERET) too, the two run as any chain does.
bool is_cop1_branch(const Instruction& in);
bool goes_on_as_own_branch(const ProgramAnalysis& analysis, const Instruction& branch);

} // namespace kiro
