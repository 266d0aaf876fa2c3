#pragma once
// The fuzz input as a file, since the disc readers open paths; one file in a private folder that goes at exit.
#include "tests/support/temp_dir.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace qor_fuzz {

inline std::filesystem::path input_file(const uint8_t* data, size_t size, const char* suffix = ".img") {
    static const qor_test::TempDir folder("qor-fuzz");
    const std::filesystem::path path = folder / (std::string("input") + suffix);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

} // namespace qor_fuzz
