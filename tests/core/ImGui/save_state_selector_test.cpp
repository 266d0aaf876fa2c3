// The save-state selector's texts and slot arithmetic, and its refusal to drop load and save requests
// silently where no CPU thread takes them.
#include "core/ImGui/SaveStateSelector.h"
#include "core/VMManager/VMHotkeyNeighbours.h"
#include "tests/core/ImGui/imgui_test_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace Host {
// Checks the selector's time texts under a fixed time zone, its slot arithmetic, and a load
// request made while the host refuses CPU-thread work. The flag declared here is that refusal: it
// is global, so the test that sets it clears it right after the request.
extern bool g_cpu_thread_refuses;
}

namespace {

class LocalTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // Copied, because setenv may invalidate the pointer that getenv returned.
        if (old) saved_ = old;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (had_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        // The C library keeps its own copy of the zone, so tzset must follow the change to TZ.
        tzset();
    }
    bool had_ = false;
    std::string saved_;
};

TEST_F(LocalTime, SavedTimeTexts) {
    // 2027-01-02 12:00:00 UTC.
    const s64 now = 1798891200;
    struct Case {
        s64 ago;
        const char* text;
    } cases[] = {
        {3, "Saved just now"},
        {4, "Saved just now"},
        {5, "Saved 5 seconds ago"},
        {90, "Saved 1 minutes ago at 11:58"},
        {3600 + 120, "Saved 1 hours, 2 minutes ago at 10:58"},
        {86400, "Saved 1 days ago at 12:00 on Fri 2027/01/01"},
        {-60, "Saved in the future at 12:01 on Sat 2027/01/02"},
    };
    // Units are cut, not rounded: 90 seconds is 1 minute, and 3720 is 1 hour and 2 minutes.
    for (const Case& c : cases) EXPECT_EQ(SaveStateSelectorUI::FormatSavedTimeAt(now - c.ago, now), c.text) << c.ago;
}

TEST(SaveStateSelector, SlotsWrapAndHintsNameEmptyBindings) {
    EXPECT_EQ(SaveStateSelectorUI::NextSlotIndex(9), 0);
    EXPECT_EQ(SaveStateSelectorUI::PreviousSlotIndex(0), 9);
    EXPECT_EQ(SaveStateSelectorUI::NextSlotIndex(3), 4);
    EXPECT_EQ(SaveStateSelectorUI::FormatHotkeyHint("", "Load"), "Empty - Load");
}

TEST(SaveStateSelector, RequestsWithoutACpuThreadAreReportedOnScreen) {
    imgui_test::OverlayContext overlay;
    ASSERT_TRUE(overlay.ok());
    ImGuiManager::ClearOSDMessages();
    SaveStateSelectorUI::InstallHandlers();
    Host::g_cpu_thread_refuses = true;
    SaveStateSelectorUI::LoadCurrentSlot();
    Host::g_cpu_thread_refuses = false;
    EXPECT_TRUE(ImGuiManager::GetOSDMessage("SaveStateSelectorUIUnavailable").has_value());
    EXPECT_FALSE(SaveStateSelectorUI::IsOpen());
    // The slot hotkeys move the selector's own selection.
    const s32 before = SaveStateSelectorUI::GetCurrentSlot();
    SaveStateSelectorUI::SelectNextSlot(false);
    // Slots shown to the user run from 1 to 10, so 10 wraps to 1, while the index functions above
    // wrap from 9 to 0.
    EXPECT_EQ(SaveStateSelectorUI::GetCurrentSlot(), before == 10 ? 1 : before + 1);
    SaveStateSelectorUI::RemoveHandlers();
    ImGuiManager::ClearOSDMessages();
}

} // namespace
