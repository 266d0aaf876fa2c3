// Screenshots against committed reference pictures: the references are the shots at half size, and two
// pictures match when few of their pixels differ by more than a little.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qor_test {

struct Picture {
    std::vector<uint8_t> rgba;
    uint32_t width = 0, height = 0;
};

// The PNG's pixels; a failed read is a test failure and an empty picture.
Picture read_png_picture(const std::filesystem::path& path);

// Each pixel the mean of a 2x2 block.
Picture halved(const Picture& p);

// The share of pixels with a colour channel off by more than `channel_tolerance`.
double share_different(const Picture& a, const Picture& b, int channel_tolerance);

} // namespace qor_test
