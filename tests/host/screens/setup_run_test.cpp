// What the setup window decides without drawing: its size from the environment, the frame's screen name, and
// how a script step reaches the screens.
#include "host/screens/setup_run.h"
#include "host/screens/setup_window.h"
#include "setup/browser/disc_browser.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qor_host {
namespace {
using namespace qor_setup;

TEST(SetupWindowSize, TakesTwoNumbersOfAtLeastOne) {
    struct Case {
        const char* value;
        int width, height;
    };
    // One bad number discards both: "-5x100" gives 1280x720, not 1280x100. Zero is refused like a
    // negative number, and "640" lacks its second half.
    const Case cases[] = {{"800x600", 800, 600}, {"1x1", 1, 1},   {"1280x0", 1280, 720},
                          {"abc", 1280, 720},    {"640", 1280, 720}, {"-5x100", 1280, 720}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("QOR_START_SCREEN_SIZE", c.value, 1);
        // Zeros beforehand show that the function fills in both values even when it falls back to
        // the default.
        int w = 0, h = 0;
        setup_window_size(w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    // Keeps the last case from setting the window size for tests that run later in this process.
    unsetenv("QOR_START_SCREEN_SIZE");
}

TEST(SetupFrameName, BaseNameThenCardOfferAndBrowser) {
    struct Case {
        int32_t screen;
        bool card;
        const char* first_row;
        bool browser;
        const char* name;
    };
    // The endings come in a fixed order: error, offer, browser. The offer is known by the exact
    // text of the first row, so one space too many loses it. Screen numbers without a name, such
    // as 7 and -1, become "screen".
    const Case cases[] = {
        {kScreenWelcome, false, "CHOOSE DISC IMAGE", false, "welcome"},
        {kScreenWelcome, false, "USE THIS DISC", false, "welcome-offer"},
        {kScreenWelcome, false, "USE THIS DISC ", false, "welcome"},
        {kScreenChecking, true, "TRY AGAIN", false, "checking-error"},
        {kScreenWelcome, true, "USE THIS DISC", true, "welcome-error-offer-browser"},
        {kScreenSettings, false, "", false, "settings"},
        {7, false, "", false, "screen"},
        {-1, false, "", true, "screen-browser"},
    };
    for (const Case& c : cases) {
        View view;
        view.screen = c.screen;
        view.card_open = c.card;
        // An empty text stands for no rows at all, so the name must also work without a first row.
        if (*c.first_row) view.rows.push_back({c.first_row, true, true, ""});
        EXPECT_EQ(setup_frame_name(view, c.browser), c.name);
    }
}

TEST(SetupScriptStep, DropsAFileOrNavigates) {
    SetupModel model;
    model.set_screen(kScreenWelcome);
    model.found_discs = {{"found.iso", "Japanese"}};
    model.refresh_focus();
    // The starting focus is the model's choice, so the test checks only the step from it.
    const int32_t first = model.focus;
    apply_script_step(model, {kStepNavigate, kNavDown, "", false});
    EXPECT_EQ(model.focus, first + 1);

    ScriptStep drop;
    drop.kind = kStepDrop;
    drop.path = "/discs/game.iso";
    apply_script_step(model, drop);
    // A drop does two things: it switches the screen at once and leaves a request to check the
    // image, which carries the path.
    EXPECT_EQ(model.screen, kScreenChecking);
    const std::vector<ActionRequest> requests = model.take_requests();
    ASSERT_FALSE(requests.empty());
    // Only the last request is checked; others may come before it.
    EXPECT_EQ(requests.back().kind, kActionCheckImage);
    EXPECT_EQ(requests.back().text, "/discs/game.iso");
}

} // namespace
} // namespace qor_host
