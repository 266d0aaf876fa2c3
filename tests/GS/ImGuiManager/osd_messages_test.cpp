// The message queue: keyed replacement with the age reset, the 512 limit, the hidden position and removals.
#include "GS/ImGuiManager/ImGuiManager.h"

#include "GS/GSState/GSConfig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ImGuiManager::GetActiveOSDMessages;

// Drives the message queue with no window or fonts. Posting and removal calls only queue a change;
// DrainOSDMessages applies it to the list that GetActiveOSDMessages returns, so tests post, drain,
// then look. The drain takes its time as an argument, which lets a test age a message without
// sleeping. The queue and GSConfig are shared by the whole process, so the fixture resets both
// before a test and empties the queue afterwards. The layout tests further down need no fixture
// because their inputs are all arguments.
struct OsdQueue : ::testing::Test {
    void SetUp() override {
        GSConfig = {};
        // The drain discards new messages at position 0, so these tests need another one.
        GSConfig.OsdMessagesPos = 1;
        ImGuiManager::ClearOSDMessages();
    }
    void TearDown() override { ImGuiManager::ClearOSDMessages(); }
    // Timer values count ticks, so seconds must be converted before they are added.
    static Timer::Value later(Timer::Value t, double s) { return t + Timer::SecondsToTicks(s); }
};

TEST_F(OsdQueue, SameKeyInOneFrameIsOneBoxWithTheSecondTextAndDuration) {
    ImGuiManager::QueueOSDMessageString("k", "first", 2.0f);
    ImGuiManager::QueueOSDMessageString("k", "second", 7.0f);
    ImGuiManager::AddOSDMessage("plain", 1.0f);
    ImGuiManager::DrainOSDMessages(Timer::GetCurrentValue());
    const auto& a = GetActiveOSDMessages();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].text, "second");
    EXPECT_EQ(a[0].duration, 7.0f);
    EXPECT_EQ(a[1].text, "plain");
    EXPECT_EQ(a[1].key, "");
}

TEST_F(OsdQueue, RefreshResetsTheAgeToTheFadeInAtMost) {
    struct Case {
        double refresh_after, age_after;
    };
    // A refresh late in life restarts at 0.1 s (fully faded in); an early one keeps fading in from where it was.
    for (const Case c : {Case{3.0, 0.1}, Case{0.05, 0.05}, Case{0.1, 0.1}}) {
        ImGuiManager::ClearOSDMessages();
        ImGuiManager::QueueOSDMessageString("k", "one", 5.0f);
        const Timer::Value t0 = Timer::GetCurrentValue();
        ImGuiManager::DrainOSDMessages(t0);
        const Timer::Value created = GetActiveOSDMessages().front().created;
        ImGuiManager::QueueOSDMessageString("k", "two", 5.0f);
        // Expected age is the smaller of refresh_after and 0.1: at 3.0 s the creation time moves
        // to now - 0.1 s, at 0.05 s it stays put. Measuring from the stored creation time rather
        // than t0 keeps the sums exact.
        const Timer::Value now = later(created, c.refresh_after);
        ImGuiManager::DrainOSDMessages(now);
        ASSERT_EQ(GetActiveOSDMessages().size(), 1u);
        const double age = Timer::TicksToSeconds(now - GetActiveOSDMessages().front().created);
        EXPECT_NEAR(age, c.age_after, 1e-6) << c.refresh_after;
        EXPECT_EQ(GetActiveOSDMessages().front().text, "two");
    }
}

TEST_F(OsdQueue, ABurstKeepsTheNewest512) {
    for (int i = 0; i < 600; ++i) ImGuiManager::AddOSDMessage("m" + std::to_string(i), 10.0f);
    ImGuiManager::DrainOSDMessages(Timer::GetCurrentValue());
    const auto& a = GetActiveOSDMessages();
    ASSERT_EQ(a.size(), 512u);
    // 600 posted less 512 kept means the oldest 88, m0 to m87, are gone.
    EXPECT_EQ(a.front().text, "m88");
    EXPECT_EQ(a.back().text, "m599");
}

TEST_F(OsdQueue, HiddenPositionDropsAtTheDrainButKeepsWhatIsShown) {
    ImGuiManager::AddOSDMessage("shown", 10.0f);
    ImGuiManager::DrainOSDMessages(Timer::GetCurrentValue());
    GSConfig.OsdMessagesPos = 0;
    ImGuiManager::AddOSDMessage("dropped", 10.0f);
    ImGuiManager::DrainOSDMessages(Timer::GetCurrentValue());
    ASSERT_EQ(GetActiveOSDMessages().size(), 1u);
    EXPECT_EQ(GetActiveOSDMessages().front().text, "shown");
}

TEST_F(OsdQueue, RemovalEndsTheKeyedMessageAndAnUnmatchedOneEndsAtOnce) {
    ImGuiManager::QueueOSDMessageString("a", "text", 10.0f);
    ImGuiManager::DrainOSDMessages(Timer::GetCurrentValue());
    ImGuiManager::RemoveKeyedOSDMessage("a");
    ImGuiManager::RemoveKeyedOSDMessage("nobody");
    ImGuiManager::DrainOSDMessages(Timer::GetCurrentValue());
    const auto& a = GetActiveOSDMessages();
    ASSERT_EQ(a.size(), 2u);
    // Removal sets the duration to 0 and leaves the entry in the list, so a size check alone does
    // not show that a message has ended.
    EXPECT_EQ(a[0].duration, 0.0f);
    EXPECT_EQ(a[1].key, "nobody");
    EXPECT_EQ(a[1].duration, 0.0f);
    EXPECT_FALSE(ImGuiManager::GetOSDMessage("a"));
}

TEST_F(OsdQueue, IconAndTwoSpacesLeadTheText) {
    ImGuiManager::QueueOSDMessage("VKDriverUnsupported", "\xef\x89\xac", "no device", 10.0f);
    // No drain has run yet, so GetOSDMessage must also find messages that are still queued.
    EXPECT_EQ(ImGuiManager::GetOSDMessage("VKDriverUnsupported")->text, "\xef\x89\xac  no device");
}

TEST(OsdLayout, OpacityFadesInAndOut) {
    struct Case {
        float age, duration;
        u32 opacity;
    };
    // Fading in takes 0.1 s, so 0.05 s gives 127.5, cut to 127. With 0.2 s left the value is 127
    // again, as in a linear fade-out of 0.4 s. The 0.3 s message is shorter than that fade-out,
    // yet at 0.05 s the fade-in still decides.
    for (const Case c : {Case{0.0f, 5.0f, 0}, Case{0.05f, 5.0f, 127}, Case{0.1f, 5.0f, 255}, Case{2.0f, 5.0f, 255},
                         Case{4.8f, 5.0f, 127}, Case{5.0f, 5.0f, 0}, Case{0.05f, 0.3f, 127}})
        EXPECT_EQ(ImGuiManager::OSDMessageOpacity(c.age, c.duration), c.opacity) << c.age << " of " << c.duration;
}

TEST(OsdLayout, BoxLeftFollowsThePosition) {
    struct Case {
        u8 pos;
        float left;
    };
    // margin 10, box 100, window 640
    for (const Case c : {Case{1, 10}, Case{4, 10}, Case{7, 10}, Case{2, 270}, Case{5, 270}, Case{8, 270}, Case{3, 530},
                         Case{6, 530}, Case{9, 530}, Case{0, 0}})
        EXPECT_EQ(ImGuiManager::CalcOSDMessagePosition(c.pos, 10.0f, 100.0f, 640.0f), c.left) << int(c.pos);
    float x = 0, y = 0;
    // Position 0 with a margin of -10 still lands inside the right edge, 640 - 100 - 10 = 530, and
    // the 33 comes back as y.
    ImGuiManager::CalcOSDOverlayPosition(0, -10.0f, 100.0f, 20.0f, 640.0f, 33.0f, &x, &y);
    EXPECT_EQ(x, 530.0f);
    EXPECT_EQ(y, 33.0f);
}

TEST(OsdLayout, ScaleHasAFloorOfOneHalf) {
    // 25% of 1.0 would be 0.25 and is raised to 0.5; 150% of a window scale of 2 gives 3.
    EXPECT_EQ(ImGuiManager::ComputeGlobalScale(25.0f, 1.0f), 0.5f);
    EXPECT_EQ(ImGuiManager::ComputeGlobalScale(100.0f, 1.0f), 1.0f);
    EXPECT_EQ(ImGuiManager::ComputeGlobalScale(150.0f, 2.0f), 3.0f);
}

TEST(OsdLayout, IconCharactersAreStripped) {
    // The literals are split because b and c are hex digits and would otherwise be read as part of
    // the escape before them. The last four-byte character stays while another four-byte one goes,
    // so sequence length is not what decides.
    EXPECT_EQ(ImGuiManager::StripIconCharacters("a\xef\x80\x80" "b\xf3\xa0\x80\x81" "c\xf0\x9f\x98\x80"), "abc\xf0\x9f\x98\x80");
}

} // namespace
