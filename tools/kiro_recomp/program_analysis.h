// Finding the functions of a program and the places where native code may be entered.
#pragma once

#include "elf_image.h"
#include "r5900_decoder.h"
#include "recomp_config.h"

#include <cstdint>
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

struct ProgramAnalysis {
    std::vector<CodeRange> code;
    // What the runtime watches as code: each executable segment's loaded bytes, whatever sections it holds.
    std::vector<CodeRange> code_regions;
    std::vector<Instruction> instructions; // every word of the code ranges, in address order
    std::vector<GuestFunction> functions;  // sorted by start, not overlapping

    const Instruction* instruction_at(uint32_t address) const;
    const GuestFunction* function_containing(uint32_t address) const;
    const GuestFunction* function_at(uint32_t start) const;
};

ProgramAnalysis analyze_program(const ElfImage& elf, const RecompConfig& config);

} // namespace kiro
