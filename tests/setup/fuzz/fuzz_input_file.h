#pragma once
// The fuzz input as a file, since the disc readers open paths.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace qor_fuzz {

inline std::filesystem::path input_file(const uint8_t* data, size_t size, const char* suffix = ".img") {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qor-fuzz-" + std::to_string(getpid()) + suffix);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

} // namespace qor_fuzz
