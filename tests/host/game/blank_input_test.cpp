/*
 * Drives the hook that runs once per blank and turns host pads, a script and the movie skip into
 * the pads the game reads. Blanks owns the pad tables, script and player and hands the hook
 * pointers to them; the tests then call the hook with rising blank numbers and inspect the game's
 * pads, the requests made and the stderr lines.
 */
#include "host/game/blank_input.h"
#include "host/game/game_hooks.h"

#include <gtest/gtest.h>

using namespace qor_host;

namespace {

struct Blanks {
    PadSlotTable host_pads, game_pads;
    InputScript script;
    std::unique_ptr<InputScriptPlayer> player;
    std::vector<std::string> shots_asked;
    bool shot_result = false;
    int stops = 0;

    // The hook keeps pointers into this object and its callbacks capture this, so the Blanks must
    // outlive the hook and must not be moved.
    BlankInputHook make(const std::string& text, int multitap = 0, bool skip = false,
                        uint64_t skip_after = 240) {
        pad_slots_init(host_pads, 2, multitap ? 4 : 1);
        pad_slots_init(game_pads, 2, multitap ? 4 : 1);
        script = parse_input_script(text);
        EXPECT_TRUE(script.ok);
        // The player points at the script member, so the script has to be parsed first.
        player = std::make_unique<InputScriptPlayer>(&script);
        BlankInputHook::Setup s;
        s.multitap_mode = multitap;
        s.game_pads = &game_pads;
        s.host_pads = &host_pads;
        s.script = player.get();
        s.skip_enabled = skip;
        s.skip_after = skip_after;
        s.host_log = true;
        s.trace_vibration = true;
        s.request_stop = [this] { ++stops; };
        s.write_shot = [this](const std::string& name) {
            shots_asked.push_back(name);
            return shot_result;
        };
        return BlankInputHook(std::move(s));
    }
    PadState guest(uint32_t port, uint32_t slot = 0) const {
        PadState s;
        game_pads.read(port, slot, s);
        return s;
    }
};

bool g_movie = false;
// A plain function with a global flag lets a test switch the movie on and off while the hook is in
// use.
bool movie_on() {
    return g_movie;
}

TEST(BlankInput, ScriptPadsShotsAndQuit) {
    Blanks b;
    BlankInputHook hook = b.make("5 press CROSS\n10 shot title\n12 quit\n");
    publish_local_pads(b.host_pads, nullptr, 0);
    testing::internal::CaptureStderr();
    for (uint64_t blank = 1; blank <= 14; ++blank)
        hook(blank);
    const std::string err = testing::internal::GetCapturedStderr();
    const PadState p1 = b.guest(0);
    EXPECT_EQ(p1.connected, 1);
    // Button bits are active low: a cleared bit means pressed. CROSS goes down at blank 5 and is
    // still held at blank 14.
    EXPECT_EQ(p1.buttons & (1u << kPadCross), 0u);
    EXPECT_EQ(b.guest(1).connected, 0);
    EXPECT_EQ(b.shots_asked, std::vector<std::string>{"title"});
    // The callback reports failure, as shot_result is false, and the hook has to say so.
    EXPECT_NE(err.find("[qor] shot 'title': not written (no picture yet)\n"), std::string::npos);
    // The stop is asked on the quit blank and every later one; the line comes once.
    EXPECT_EQ(b.stops, 3);
    EXPECT_NE(err.find("[qor] input script: quit at frame 12\n"), std::string::npos);
    EXPECT_EQ(err.find("quit at frame 13"), std::string::npos);
}

TEST(BlankInput, MovieSkipPressesStartAndCircleAfterTheLimit) {
    Blanks b;
    set_movie_predicate(movie_on);
    BlankInputHook hook = b.make("", 0, true, 3);
    publish_local_pads(b.host_pads, nullptr, 0);
    const uint16_t skip_bits = (1u << kPadStart) | (1u << kPadCircle);
    g_movie = true;
    std::vector<bool> pressed;
    for (uint64_t blank = 1; blank <= 6; ++blank) {
        hook(blank);
        pressed.push_back((b.guest(0).buttons & skip_bits) == 0);
    }
    // With a limit of 3, the first three movie blanks pass untouched and the buttons go down from
    // the fourth on.
    EXPECT_EQ(pressed, (std::vector<bool>{false, false, false, true, true, true}));
    g_movie = false;
    hook(7);
    // Both bits are set again once the movie ends, so the skip does not leak into play.
    EXPECT_EQ(b.guest(0).buttons & skip_bits, skip_bits);
    // The predicate is global; clearing it keeps this test's flag out of later ones.
    set_movie_predicate(nullptr);
}

TEST(BlankInput, VibrationTraceWritesChangesOnly) {
    Blanks b;
    BlankInputHook hook = b.make("", 1);
    // Slot 2 of the multitap on port 0 is player 3, the number the trace prints.
    b.game_pads.set_vibration(0, 2, 1, 0x80);
    testing::internal::CaptureStderr();
    for (uint64_t blank = 1; blank <= 3; ++blank)
        hook(blank);
    b.game_pads.set_vibration(0, 2, 0, 0);
    hook(4);
    const std::string err = testing::internal::GetCapturedStderr();
    // Blanks 2 and 3 see the same values as blank 1 and write nothing. Going back to zero is a
    // change and gets its own line.
    EXPECT_EQ(err, "[qor] blank 1: vibration player 3 (port 0 slot 2): small 1 large 128\n"
                   "[qor] blank 4: vibration player 3 (port 0 slot 2): small 0 large 0\n");
}

TEST(BlankInput, FourPlayersShareTheMultitapOnPortZero) {
    Blanks b;
    BlankInputHook hook = b.make("1 P4: press TRIANGLE\n", 1);
    publish_local_pads(b.host_pads, nullptr, 1);
    hook(1);
    EXPECT_EQ(b.guest(0, 0).connected, 1);
    // With the multitap on, P4 in the script lands on port 0 slot 3.
    EXPECT_EQ(b.guest(0, 3).buttons & (1u << kPadTriangle), 0u);
    // Player 2 has neither a local pad nor a script line, so its slot stays disconnected.
    EXPECT_EQ(b.guest(0, 1).connected, 0);
}

} // namespace
