// libFuzzer target for the translator's module reader: any bytes become an image or one refusal line, and a
// read image translates without a crash.
#include "iop/translator/iop_module_image.h"
#include "iop/translator/iop_native_source.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> module(data, data + size);
    try {
        const std::vector<uint8_t> image = kiro::iop::read_iop_module_image(module, 0x6E000);
        // A small code range keeps each input fast; the analysis still reads the whole image's data.
        kiro::iop::write_iop_native_source(image, 0x6E000, 0x6E000, 0x6E400, nullptr);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
