// Where the module's functions, import stubs and basic blocks are, found from the relocated image alone.
#pragma once

#include "iop/translator/iop_instruction.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kiro::iop {

struct IopBlock {
    uint32_t start = 0;
    // Ends with the control transfer and its delay slot when the block has one.
    std::vector<IopInstruction> instructions;
    uint32_t successor = 0; // where a block without a transfer or break goes on; 0 otherwise
    bool endsInBreak = false;
};

struct IopFunction {
    uint32_t start = 0;
    uint32_t end = 0; // exclusive
    std::optional<std::string> refusal;
    std::vector<IopBlock> blocks; // empty when refused
};

struct IopModuleAnalysis {
    std::vector<uint8_t> image;
    uint32_t base = 0;
    uint32_t codeLo = 0;
    uint32_t codeHi = 0;
    std::set<uint32_t> importStubs;
    std::set<uint32_t> functionStarts;
    std::set<uint32_t> leaders;
    std::vector<IopFunction> functions;

    IopModuleAnalysis(std::vector<uint8_t> image, uint32_t base, uint32_t codeLo, uint32_t codeHi);

    // The little-endian word at a, or 0xFFFFFFFF (which decodes as "bad") when it is not in the image.
    uint32_t word_at(uint32_t a) const;
    bool readable(uint32_t a) const;
};

bool is_plausible_function_start(const IopModuleAnalysis& analysis, uint32_t a);
std::vector<IopBlock> build_function_blocks(const IopModuleAnalysis& analysis, const IopFunction& function);

} // namespace kiro::iop
