/*
 * Checks the lifetime of translated texts and the small services a host offers. A translation is
 * looked up by context and message, and its pointer is expected to stay readable even after the
 * cache has been cleared, so the tests compare both addresses and contents. The service tests look
 * at formatted error reports, the shape of the user agent and the answers given when no
 * achievements integration is present.
 */
#include "common/Host.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

// Defined outside this file and shared by the whole test program, so a test has to clear it before
// counting reports.
extern std::vector<std::pair<std::string, std::string>> g_reported_errors;

TEST(Translation, SameTextGivesTheSamePointer) {
    const char* a = Host::TranslateCStr("Unit", "Hello");
    const char* b = Host::TranslateCStr("Unit", "Hello");
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "Hello");
    const char* other = Host::TranslateCStr("OtherUnit", "Hello");
    // The context is part of the key: the same message under another context gets its own copy.
    EXPECT_NE(a, other);
    EXPECT_STREQ(other, "Hello");
    EXPECT_EQ(Host::TranslateView("Unit", "Hello"), "Hello");
    EXPECT_EQ(Host::TranslateStdString("Unit", "Hello"), "Hello");
}

TEST(Translation, EmptyMessageIsEmptyEverywhere) {
    EXPECT_STREQ(Host::TranslateCStr("Unit", ""), "");
    EXPECT_TRUE(Host::TranslateView("Unit", "").empty());
    EXPECT_EQ(Host::TranslateStdString("Unit", ""), "");
}

// Filling the cache starts a new buffer: texts handed out before stay readable and unchanged.
TEST(Translation, FillingTheCacheNeverOverwritesHandedOutTexts) {
    LogCapture log;
    const std::string first_text = "kept " + std::string(1000, 'k');
    const char* first = Host::TranslateCStr("Fill", first_text);
    std::vector<std::pair<const char*, std::string>> handed_out;
    for (int i = 0; i < 80; i++) {
        // The number in front keeps the messages distinct although the letters repeat after 26.
        // Together the 80 messages come to about 5 MiB, enough to make the cache clear itself at
        // least once.
        std::string message = std::to_string(i) + std::string(64 * 1024, static_cast<char>('a' + i % 26));
        handed_out.emplace_back(Host::TranslateCStr("Fill", message), message);
    }
    EXPECT_TRUE(log.contains("WARNING: Clearing translation string cache, it might need to be larger."));
    EXPECT_STREQ(first, first_text.c_str());
    for (const auto& [pointer, message] : handed_out)
        ASSERT_EQ(std::strcmp(pointer, message.c_str()), 0);
    // The cleared index is filled anew: a repeated lookup after the clearing gives a lasting pointer.
    const char* again = Host::TranslateCStr("Fill", first_text);
    EXPECT_STREQ(again, first_text.c_str());
    // Only the pointer after the clearing is compared with itself; it need not equal the one
    // handed out first.
    EXPECT_EQ(Host::TranslateCStr("Fill", first_text), again);
}

TEST(HostServices, ErrorReportsAndUserAgent) {
    g_reported_errors.clear();
    Host::ReportErrorAsyncFmt("Title", "value %d of %s", 3, "four");
    ASSERT_EQ(g_reported_errors.size(), 1u);
    EXPECT_EQ(g_reported_errors[0].first, "Title");
    EXPECT_EQ(g_reported_errors[0].second, "value 3 of four");
    const std::string agent = Host::GetHTTPUserAgent();
    // rfind with a start of 0 can only match at the beginning, which makes this a prefix test.
    EXPECT_EQ(agent.rfind("ZAMRIX ", 0), 0u);
    EXPECT_EQ(agent.back(), ')');
}

TEST(HostServices, AbsentAchievementsIntegration) {
    // Without an integration the calls still have to work and give neutral answers: no game, no
    // state and no hardcore mode, while a change is confirmed so that it can go ahead.
    EXPECT_EQ(AchievementsIntegration::LookUpGame("hash"), 0u);
    EXPECT_EQ(AchievementsIntegration::ConfirmChange(1), 1);
    EXPECT_EQ(AchievementsIntegration::CaptureState(nullptr, 0), 0u);
    EXPECT_EQ(AchievementsIntegration::IsHardcoreActive(), 0);
    AchievementsIntegration::DisableHardcore();
    AchievementsIntegration::FrameUpdate();
}
