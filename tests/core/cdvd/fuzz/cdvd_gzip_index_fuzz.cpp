// Hostile gzip index files: refused before anything larger than the file is allocated, or taken only
// when their points rise through the image.
#include "core/cdvd/images/GzippedFileReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<u8> bytes(data, data + size);
    const auto index = GzipParseIndex(bytes, 1 << 24, "fuzz.index");
    if (index && index->list.empty()) __builtin_trap();
    return 0;
}
