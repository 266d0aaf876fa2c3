// What the disc-image fuzzers share: the host hooks of the library and one image file of their own.
#pragma once

#include "tests/support/temp_dir.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace cdvd_fuzz {

// The input written to a file of the given name in the fuzzer's own folder; its path.
std::string write_input(const uint8_t* data, size_t size, const std::string& name);
// Opens the input as an image of that name and reads its first sectors in every format up to `modes`.
void read_image(const uint8_t* data, size_t size, const std::string& name, uint32_t sectors, uint32_t modes);

} // namespace cdvd_fuzz
