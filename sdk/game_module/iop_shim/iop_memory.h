// IOP memory as translated IOP code reaches it: loads straight from RAM, stores through the host so that it
// keeps its written-byte map, decode cache and code watch.
#pragma once

#include <game_module/module_records.h>

namespace qor_iop_module {

class IopMemory {
public:
    struct Ram {
        uint8_t* bytes;
        uint8_t* data() const { return bytes; }
    };

    explicit IopMemory(const IopMemoryView& view) : view_(view) {}
    Ram ram() const { return {view_.ram}; }
    void write32(uint32_t address, uint32_t value) { view_.stores->store32(view_.memory, address, value); }
    void write16(uint32_t address, uint16_t value) { view_.stores->store16(view_.memory, address, value); }
    void write8(uint32_t address, uint8_t value) { view_.stores->store8(view_.memory, address, value); }

private:
    const IopMemoryView& view_;
};

} // namespace qor_iop_module

namespace kiro::iop::detail {
using qor_iop_module::IopMemory;
}
