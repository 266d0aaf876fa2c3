/*
 * Aborts when a decoded image's width times height differs from its pixel count, or exceeds
 * kMaxImagePixels; refused input just returns.
 */
#include "image_fuzz_target.h"

#include "common/image/Image.h"

#include <cstdlib>

void RunImageFuzzInput(const char* name, const u8* data, size_t size) {
    RGBA8Image image;
    if (!ImageLoadFromBuffer(&image, name, data, size)) return;
    if (u64{image.GetWidth()} * image.GetHeight() != image.GetPixels().size()) std::abort();
    if (image.GetPixels().size() > kMaxImagePixels) std::abort();
}
