#pragma once
// Covers for the benchmarks: a 4 x 4 placeholder and one cover (512 x 512 unless asked), copied to every name
// asked for (decoding is the work, not the file system).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace imgui_bench {

// Makes the placeholder and the covers at the given paths; false without ImageMagick.
inline bool make_covers(const std::string& placeholder, const std::vector<std::string>& covers, int side = 512) {
    if (std::system(("convert -size 4x4 xc:red PNG32:" + placeholder).c_str()) != 0) return false;
    if (covers.empty()) return true;
    std::filesystem::create_directories(std::filesystem::path(covers[0]).parent_path());
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    if (std::system(("convert -size " + size + " plasma:fractal PNG32:" + covers[0] + " 2>/dev/null").c_str()) != 0)
        return false;
    for (size_t i = 1; i < covers.size(); ++i)
        std::filesystem::copy_file(covers[0], covers[i], std::filesystem::copy_options::overwrite_existing);
    return true;
}

} // namespace imgui_bench
