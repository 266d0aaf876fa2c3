// Hostile block dumps: no division by a bad block size, no read outside a record.
#include "tests/core/cdvd/fuzz/cdvd_fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cdvd_fuzz::read_image(data, size, "input.dump", 64, 1);
    return 0;
}
