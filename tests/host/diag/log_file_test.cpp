/*
 * Checks how the log's tail reveals a previous start that never wrote its exit line, and what the
 * build id ends with. The check returns that start's time, or an empty string when there is
 * nothing to report.
 */
#include "host/diag/log_file.h"

#include <gtest/gtest.h>

using qor_host::unfinished_previous_start;

namespace {

const std::string kBanner =
    "\n===== Ombrelune started 2026-12-30 21:04:05 (pid 77, build abc-ffmpeg) =====\n";

TEST(LogFile, PreviousStartCheck) {
    struct Case {
        std::string tail;
        std::string expect;
    };
    const Case cases[] = {
        {"", ""},
        {kBanner + "[qor] exit: the game ended, code 0 (1.0s, 0 frames)\n", ""},
        {kBanner + "[qor] cmd qor\n[qor] user /x\n", "2026-12-30 21:04:05"},
        // Only the last banner counts.
        {kBanner + "[qor] cmd\n" + kBanner + "[qor] exit: stopped early, code 2\n", ""},
        {kBanner + "[qor] exit: signal, code 0\n" + kBanner + "[qor] cmd\n", "2026-12-30 21:04:05"},
        {std::string(300, 'x'), ""},
        {"===== Ombrelune started 2026-1x-02 03:04:05==", "2026-1-02 03:04:05"},
    };
    // In the last row the stray letter is left out of the returned time, and a cut-off banner
    // still counts.
    for (const auto& c : cases)
        EXPECT_EQ(unfinished_previous_start(c.tail), c.expect) << c.tail;
}

TEST(LogFile, BuildIdEndsWithTheDecoderMark) {
    const std::string id = qor_host::build_id();
    // At least one character must come before the mark. With fewer than seven in all, size() - 7
    // would wrap and substr would throw.
    EXPECT_GT(id.size(), 7u);
    EXPECT_EQ(id.substr(id.size() - 7), "-ffmpeg");
}

} // namespace
