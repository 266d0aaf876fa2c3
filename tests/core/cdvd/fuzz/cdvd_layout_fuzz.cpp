// Hostile flat images: the layout probe and every sector format stay inside their buffers.
#include "tests/core/cdvd/fuzz/cdvd_fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cdvd_fuzz::read_image(data, size, "input.iso", 32, 5);
    return 0;
}
