// libFuzzer target for the IRX reader: any bytes are placed and relocated, or refused, never a crash.
// Seeds (seeds/irx_loader_fuzzer): three of the guest modules this tree builds (a plain one, one with an
// export table, one with imports).
#include "iop/emulator/irx_loader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kiro::iop::IopMemory memory;
    memory.reset();
    const std::vector<uint8_t> image(data, data + size);
    kiro::iop::load_irx_image(image, memory, kiro::iop::kModuleArenaBegin);
    // The guest-memory reader takes the same bytes from IOP RAM.
    if (memory.writeBlock(0x1000, data, size < 0x100000 ? size : 0x100000)) {
        std::vector<uint8_t> copy;
        kiro::iop::read_iop_elf_image(memory, 0x1000, copy);
    }
    return 0;
}
