// libFuzzer entry for the image loaders: the first byte picks the format, the rest is the file.

#include "image_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    static const char* const kNames[] = {"f.bmp", "f.png", "f.jpg", "f.webp"};
    if (size == 0) return 0;
    RunImageFuzzInput(kNames[data[0] % 4], data + 1, size - 1);
    return 0;
}
