// The translated module as one C++ source file: constants, entry table, and the run function that the IOP
// emulation calls in place of its interpreter while the module's code hashes to kCodeHash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiro::iop {

struct TranslationSummary {
    uint64_t functions = 0;
    uint64_t refused = 0;
    uint64_t blocks = 0;
    uint64_t instructions = 0;
    uint64_t entryPoints = 0;
};

// Throws std::runtime_error with one line when the module cannot be translated; summary may be null.
std::string write_iop_native_source(const std::vector<uint8_t>& image, uint32_t base, uint32_t codeLo,
                                    uint32_t codeHi, TranslationSummary* summary);
// The value through a printf format, at most 31 characters.
std::string format_u64(const char* format, uint64_t value);
// "12 functions (refused 1), 40 blocks, 160 instructions, 40 entry points"
std::string translation_summary_line(const TranslationSummary& summary);

} // namespace kiro::iop
