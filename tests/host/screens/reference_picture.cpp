/*
 * Reads PNG files, shrinks pictures to half size and measures how far two of them differ. A shot
 * is read and halved first, then compared with a reference that is already that small.
 */
#include "tests/host/screens/reference_picture.h"

#include "host/devices/gs/png_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace qor_test {

Picture read_png_picture(const std::filesystem::path& path) {
    Picture p;
    std::string error;
    EXPECT_TRUE(qor_host::read_png_rgba(path.string(), p.rgba, p.width, p.height, error)) << error;
    return p;
}

Picture halved(const Picture& p) {
    Picture h;
    // An odd last column or row is dropped: 5 pixels become 2.
    h.width = p.width / 2;
    h.height = p.height / 2;
    h.rgba.resize(size_t(h.width) * h.height * 4);
    for (uint32_t y = 0; y < h.height; ++y)
        for (uint32_t x = 0; x < h.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += p.rgba[((size_t(2 * y + dy) * p.width) + 2 * x + dx) * 4 + c];
                // Adding 2 rounds to the nearest value: a sum of 10 gives 3, where plain division
                // would give 2.
                h.rgba[(size_t(y) * h.width + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
    return h;
}

double share_different(const Picture& a, const Picture& b, int channel_tolerance) {
    // Only the byte counts are compared, so callers check width and height themselves. Empty
    // pictures count as wholly different, so a failed read can't pass as a match.
    if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 1.0;
    size_t different = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int worst = 0;
        // Alpha is left out.
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        if (worst > channel_tolerance) ++different;
    }
    return double(different) / double(a.rgba.size() / 4);
}

} // namespace qor_test
