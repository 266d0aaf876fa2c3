// The IOP module as it lies in IOP RAM once loaded: its sections placed and relocated for the load address.
#pragma once

#include <cstdint>
#include <vector>

namespace kiro::iop {

constexpr uint32_t kIopModuleImageSize = 0x20000;

struct IopSection {
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t address = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t info = 0;
};

// The section header table, in table order; throws "module is truncated" when it does not lie in the module.
std::vector<IopSection> read_iop_module_sections(const std::vector<uint8_t>& module);
// Byte i of the result stands for IOP address base + i. Throws std::runtime_error with one line on a damaged
// module.
std::vector<uint8_t> read_iop_module_image(const std::vector<uint8_t>& module, uint32_t base);

} // namespace kiro::iop
