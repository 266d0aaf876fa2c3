// The pages' host services: the file patterns, the clipboard toast as the host answers, and a link opened
// on the CPU thread after leaving full-screen mode.
#include "tests/core/ImGui/fullscreen_state/fullscreen_ui_fixture.h"

#include "core/ImGui/fullscreen_state/FullscreenUIHostServices.h"

#include "core/ImGui/FullscreenNotifications.h"

#include <algorithm>

namespace Host {
// State of the test host, defined elsewhere. The tests set its answers here and read back what the
// interface asked of it.
extern bool g_clipboard_works;
extern std::string g_clipboard;
extern bool g_fullscreen;
extern std::string g_opened_url;
} // namespace Host

namespace {

using fsui_test::FullscreenUIFixture;

TEST(FullscreenHostServices, TheFilePatternListsAreFreshOnEveryCall) {
    std::vector<std::string> open = FullscreenUI::GetOpenFileFilters();
    ASSERT_EQ(open.size(), 14u);
    for (const char* p : {"*.gs", "*.gs.xz", "*.gs.zst", "*.elf", "*.cue"})
        EXPECT_NE(std::find(open.begin(), open.end(), p), open.end()) << p;
    // Emptying the returned list must not shrink the next one, so a caller may change its copy
    // freely.
    open.clear();
    EXPECT_EQ(FullscreenUI::GetOpenFileFilters().size(), 14u);
    EXPECT_EQ(FullscreenUI::GetDiscImageFilters().size(), 8u);
    EXPECT_EQ(FullscreenUI::GetAudioFileFilters(), std::vector<std::string>{"*.wav"});
    EXPECT_EQ(FullscreenUI::GetImageFileFilters(), (std::vector<std::string>{"*.png", "*.jpg", "*.jpeg", "*.bmp"}));
}

class FullscreenHostServicesOnGS : public FullscreenUIFixture {};

TEST_F(FullscreenHostServicesOnGS, TheClipboardToastFollowsTheHostsAnswer) {
    ASSERT_TRUE(initialize());
    struct Case {
        bool works;
        const char* message;
    };
    for (const Case c : {Case{true, "Game serial copied to clipboard."}, Case{false, "Failed to copy text to clipboard."}}) {
        Host::g_clipboard_works = c.works;
        // A known old value tells the two outcomes apart: a working host replaces it with the
        // empty text, a failing one leaves it.
        Host::g_clipboard = "old";
        // The caller passes only the success message; on failure the function shows its own text
        // instead.
        on_gs([] { FullscreenUI::CopyTextToClipboard("Game serial copied to clipboard.", ""); });
        // An empty text still goes to the host.
        EXPECT_EQ(Host::g_clipboard, c.works ? "" : "old");
        on_gs([&] {
            const ImGuiFullscreen::ToastInfo t = ImGuiFullscreen::GetToast();
            EXPECT_EQ(t.message, c.message);
            EXPECT_EQ(t.duration, 10.0f);
        });
    }
    // The flag outlives the test, so it is set back to refusing.
    Host::g_clipboard_works = false;
}

TEST_F(FullscreenHostServicesOnGS, ALinkOpensOnTheCPUThreadAfterLeavingFullScreen) {
    Host::g_fullscreen = true;
    Host::g_opened_url.clear();
    FullscreenUI::ExitFullscreenAndOpenURL("https://example.invalid/wiki");
    // Nothing may happen on the calling side yet. The one task that drain() then runs both leaves
    // full-screen mode and opens the link.
    EXPECT_EQ(Host::g_opened_url, "");
    EXPECT_EQ(drain(), 1u);
    EXPECT_FALSE(Host::g_fullscreen);
    EXPECT_EQ(Host::g_opened_url, "https://example.invalid/wiki");
}

} // namespace
