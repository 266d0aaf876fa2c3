// The committed GS demo picture as the tests that draw the demo compare against it.
#pragma once

#include "host/devices/gs/png_file.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A picture of the reference's size whose every byte equals the reference.
inline void expect_gs_demo_reference(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    std::vector<uint8_t> ref;
    uint32_t w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(qor_host::read_png_rgba(QOR_GS_DEMO_REFERENCE, ref, w, h, err)) << err;
    ASSERT_EQ(width, w);
    ASSERT_EQ(height, h);
    ASSERT_EQ(rgba.size(), ref.size());
    size_t differing = 0;
    for (size_t i = 0; i < ref.size(); ++i)
        differing += ref[i] != rgba[i];
    EXPECT_EQ(differing, 0u) << "bytes differ from " << QOR_GS_DEMO_REFERENCE;
}
