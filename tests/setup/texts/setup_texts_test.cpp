#include "setup/texts/setup_texts.h"

#include <gtest/gtest.h>

namespace qor_setup {
namespace {

TEST(SetupTexts, TimeLeft) {
    struct Case {
        double seconds;
        bool lower;
        const char* text;
    };
    const Case cases[] = {
        {-1, false, "Estimating time left\xE2\x80\xA6"},
        {0, false, "Less than a minute left"},
        {59.9, false, "Less than a minute left"},
        {89, false, "About 1 min left"},
        {90, false, "About 2 min left"}, // 1.5 rounds away from zero
        {5400, false, "About 90 min left"},
        {5430, false, "About 1 h 31 min left"},
        {7200, false, "About 2 h left"},
        {7500, true, "about 2 h 5 min left"},
        {360, true, "about 6 min left"},
    };
    for (const Case& c : cases) EXPECT_EQ(time_left_text(c.seconds, c.lower), c.text) << c.seconds;
}

TEST(SetupTexts, Estimates) {
    EXPECT_EQ(estimate_text(60), "less than a minute");
    EXPECT_EQ(estimate_text(61), "about 2 min");
    EXPECT_EQ(estimate_text(120), "about 2 min");
    EXPECT_EQ(estimate_range_text(100, 0.5), "about 1-3 min");
    EXPECT_EQ(estimate_range_text(600, 0.1), "about 10 min");
    EXPECT_EQ(estimate_range_text(600, 0.3), "about 7-13 min");
    EXPECT_EQ(estimate_range_text(50, 0.9), "less than a minute");
    EXPECT_EQ(estimate_range_text(61, 2.0), "about 1-4 min"); // lo below 1 is raised to 1
}

TEST(SetupTexts, SizesAndCounts) {
    EXPECT_EQ(tenths_text(15), "1.5");
    EXPECT_EQ(tenths_text(3), "0.3");
    EXPECT_EQ(gb_up(7250000000ULL), "7.3");
    EXPECT_EQ(gb_down(6990000000ULL), "6.9");
    EXPECT_EQ(gb_up(1), "0.1");
    EXPECT_EQ(gb_up(0), "0.0");
    EXPECT_EQ(gb_down(99999999), "0.0");
    EXPECT_EQ(gb_up(UINT64_MAX), "18446744073.8"); // no wrap at the top
    EXPECT_EQ(group_thousands(1876), "1,876");
    EXPECT_EQ(group_thousands(3000), "3,000");
    EXPECT_EQ(group_thousands(999), "999");
    EXPECT_EQ(group_thousands(0), "0");
    EXPECT_EQ(group_thousands(-1234567), "-1,234,567");
    EXPECT_EQ(group_thousands(INT64_MIN), "-9,223,372,036,854,775,808");
}

TEST(SetupTexts, SanitizeKeepsValidUtf8AndReplacesTheRest) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"disc.iso", "disc.iso"},
        {"caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x8E\xAE", "caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x8E\xAE"},
        {"a\tb", "a" + r + "b"},
        {std::string("a\0b", 3), "a" + r + "b"},
        {"x\x7F", "x" + r},
        {"end\xC3", "end" + r},                      // cut off by the end
        {"\xC0\xAF", r + r},                         // overlong
        {"\xE0\x80\xAF", r + r + r},                 // overlong three-byte
        {"\xED\xA0\x80", r + r + r},                 // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},         // past U+10FFFF
        {"\xFF" "ok", r + "ok"},
        {"\xE2\x80" "A", r + r + "A"},               // broken sequence, scan goes on with the next byte
    };
    for (const Case& c : cases) EXPECT_EQ(sanitize_text(c.in), c.out) << c.in;
}

TEST(SetupTexts, FileNameOf) {
    EXPECT_EQ(file_name_of("D:\\games\\disc.iso"), "disc.iso");
    EXPECT_EQ(file_name_of("/home/a/disc.iso"), "disc.iso");
    EXPECT_EQ(file_name_of("disc.iso"), "disc.iso");
    EXPECT_EQ(file_name_of("/home/a/"), "");
    EXPECT_EQ(file_name_of(""), "");
    EXPECT_EQ(file_name_of("/a/b\x01.iso"), "b\xEF\xBF\xBD.iso");
}

} // namespace
} // namespace qor_setup
