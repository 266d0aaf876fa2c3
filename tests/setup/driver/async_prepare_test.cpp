// What the prepare worker adds to each report: the time left within a step and the progress trace.
#include "setup/driver/async_prepare.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
using namespace qor_setup;

constexpr int64_t kSecond = 1'000'000'000;

struct Report {
    int32_t step;
    double fraction;
    int64_t at_ns;
    double seconds_left; // expected; < -0.5 for -1
};

const Report kReports[] = {
    {kStepCopy, 0.0, 0, -1},
    {kStepCopy, 0.02, kSecond / 2, -1},
    {kStepCopy, 0.04, kSecond, -1},
    {kStepTranslate, 0.05, kSecond + 1, -1},
    {kStepBuild, 0.15, 2 * kSecond, -1},
    {kStepBuild, 0.575, 3 * kSecond, 1.0},
    {kStepBuild, 0.999, 3 * kSecond + 10, 0.001 * (kSecond + 10) / 1e9 / 0.849},
    {kStepBuild, 0.999, 4 * kSecond + 10, 0.001 * (2 * kSecond + 10) / 1e9 / 0.849},
};

std::string run_reports() {
    PrepareReportTimes times(0);
    testing::internal::CaptureStdout();
    for (const Report& r : kReports) {
        SCOPED_TRACE(r.at_ns);
        const Progress shown = times.with_time_left(make_progress(r.step, r.fraction, "text"), r.at_ns);
        if (r.seconds_left < -0.5)
            EXPECT_EQ(shown.seconds_left, -1);
        else
            EXPECT_NEAR(shown.seconds_left, r.seconds_left, 1e-9);
        EXPECT_EQ(shown.text, "text");
    }
    return testing::internal::GetCapturedStdout();
}

TEST(PrepareReportTimes, TimeLeftCountsFromTheStepsBeginningAndTheTraceThinsOut) {
    setenv("QOR_TRACE_SETUP", "1", 1);
    // A change of step always prints; within a step, at most one line a second; 0.999 is 99.
    EXPECT_EQ(run_reports(), "[qor] setup progress 0 copy\n[qor] setup progress 4 copy\n"
                             "[qor] setup progress 5 translate\n[qor] setup progress 15 build\n"
                             "[qor] setup progress 57 build\n[qor] setup progress 99 build\n");
    unsetenv("QOR_TRACE_SETUP");
    EXPECT_EQ(run_reports(), "");
}

} // namespace
