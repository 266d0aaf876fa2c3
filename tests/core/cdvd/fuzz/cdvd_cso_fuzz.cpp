// Hostile CSO and ZSO files: the open refuses or the reader reads every sector within its buffers.
#include "tests/core/cdvd/fuzz/cdvd_fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cdvd_fuzz::read_image(data, size, "input.cso", 64, 1);
    return 0;
}
