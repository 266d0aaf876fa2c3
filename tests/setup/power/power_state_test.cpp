/*
 * Checks how a power_supply tree is turned into a battery state, and how a remaining time is
 * estimated from progress. Each table row writes its one-line records under a root folder of its
 * own and reads the state back from there, so neither the machine's real supplies nor an earlier
 * row can play a part. The estimate is checked with plain numbers and needs no files.
 */
#include "setup/power/power_state.h"

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace qor_setup {
namespace {

TEST(PowerState, ReadsTheSupplyRecords) {
    struct Supply {
        const char* folder;
        const char* file;
        const char* line;
    };
    struct Case {
        const char* name;
        std::vector<Supply> files;
        // A percent of -1 means no reading: there is no battery, or its capacity is a text such as
        // "x" that is no number.
        PowerState expected;
    };
    const Case cases[] = {
        {"desktop", {{"AC", "type", "Mains\n"}, {"AC", "online", "1\n"}}, {false, false, -1}},
        {"nothing", {}, {false, false, -1}},
        {"laptop on its charger",
         {{"BAT0", "type", "Battery\n"}, {"BAT0", "capacity", "80\n"}, {"BAT0", "status", "Charging\n"},
          {"AC", "type", "Mains\n"}, {"AC", "online", "1\n"}},
         {false, true, 80}},
        {"unplugged",
         {{"BAT0", "type", "Battery\n"}, {"BAT0", "capacity", "63\n"}, {"BAT0", "status", "Discharging\n"},
          {"AC", "type", "Mains\n"}, {"AC", "online", "0\n"}},
         {true, true, 63}},
        {"no mains record, discharging",
         {{"BAT1", "type", "Battery\n"}, {"BAT1", "capacity", "x\n"}, {"BAT1", "status", "Discharging\n"}},
         {true, true, -1}},
    };
    for (const Case& c : cases) {
        qor_test::TempDir root("qor-power");
        for (const Supply& f : c.files)
            qor_test::write_file(root.path() / "sys/class/power_supply" / f.folder / f.file, f.line);
        const PowerState s = read_power_state(root.path().string());
        EXPECT_EQ(s.on_battery, c.expected.on_battery) << c.name;
        EXPECT_EQ(s.has_battery, c.expected.has_battery) << c.name;
        EXPECT_EQ(s.percent, c.expected.percent) << c.name;
    }
}

// The gain so far sets the rate: from 0.2 to 0.6 in 10 seconds leaves 0.4 up to 1, hence 10 more.
// Without a gain, or with one no larger than 0.02, the answer is -1.
TEST(PowerState, EstimateSecondsLeft) {
    EXPECT_DOUBLE_EQ(estimate_seconds_left(0.5, 0, 60, 1, 0.02), 60);
    EXPECT_EQ(estimate_seconds_left(0.02, 0, 10, 1, 0.02), -1);
    EXPECT_EQ(estimate_seconds_left(0.3, 0.3, 10, 1, 0.02), -1);
    EXPECT_EQ(estimate_seconds_left(0.5, 1, 10, 1, 0.02), -1);
    EXPECT_DOUBLE_EQ(estimate_seconds_left(0.6, 0.2, 10, 1, 0.02), 10);
}

} // namespace
} // namespace qor_setup
