// Pads: states and their merge, the slot table, the keyboard and gamepad conversion, the input script.
#include "host/devices/input/gamepad_manager.h"
#include "host/devices/input/input_script.h"
#include "host/devices/input/pad_slot_table.h"
#include "host/devices/input/pad_state.h"
#include "host/devices/input/process_list.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qor_host;

// Drives the input layer from plain values up to real SDL events and checks the resulting PadState
// byte by byte. Pad states are built from snapshots, merged, and published to or read from a slot
// table, first on one thread and then with a writer racing a reader. GamepadManager is then fed
// hand-made key events and a virtual SDL gamepad. The script tests parse text into sorted commands
// or error lines, then step an InputScriptPlayer through frame numbers and look at what each frame
// returns. Buttons are active low throughout: a pressed button is a 0 bit in a 16-bit mask.
TEST(PadStates, PortSlotMappingAndSlotTable) {
    EXPECT_EQ(pad_port_slot(3, 1).slot, 3u);
    EXPECT_TRUE(pad_port_slot(3, 1).valid);
    EXPECT_FALSE(pad_port_slot(2, 0).valid);
    EXPECT_EQ(pad_port_slot(1, 0).port, 1u);
    EXPECT_FALSE(pad_port_slot(-1, 1).valid);

    PadSlotTable t;
    // Port 0 gets four slots and port 1 keeps one, so (0, 3) and (1, 0) exist while (1, 1) does
    // not.
    t.init(2, 4);
    PadState s = pad_state_init(1);
    pad_set_button(s, kPadCross, true);
    s.axes[2] = 7;
    t.publish(1, 1, s); // port 1 of a multitap table has one slot: ignored
    PadState out = pad_state_empty();
    // A marker value: a read that fails must leave the caller's state as it was, so the 9 has to
    // survive.
    out.axes[0] = 9;
    EXPECT_FALSE(t.read(1, 1, out));
    EXPECT_EQ(out.axes[0], 9); // untouched
    t.publish(0, 3, s);
    ASSERT_TRUE(t.read(0, 3, out));
    // All 16 bits start as 1 (released), and pressing CROSS clears just its own bit. The same
    // pad_set_button call also raises the button's pressure byte, index 6, to 255.
    EXPECT_EQ(out.buttons, 0xFFFF & ~(1 << kPadCross));
    EXPECT_EQ(out.pressure[6], 255);
    EXPECT_EQ(out.axes[2], 7);
    // A slot that exists but was never published reads successfully as a disconnected pad. That
    // differs from a slot outside the table, where read returns false.
    EXPECT_TRUE(t.read(1, 0, out));
    EXPECT_EQ(out.connected, 0);
    // Vibration travels the other way, from the interface into the table, and is kept per port and
    // slot. The two levels come back separately, as small 1 and large 200.
    t.interface().set_vibration(t.interface().context, 0, 2, 1, 200);
    uint8_t small, large;
    pad_vibration_levels(t, 0, 2, small, large);
    EXPECT_EQ(small, 1);
    EXPECT_EQ(large, 200);
    // Port 1 has no slot 3, so both levels come back as 0. The outputs still held 1 and 200 from
    // the call before, so this also shows that they are overwritten.
    pad_vibration_levels(t, 1, 3, small, large);
    EXPECT_EQ(small + large, 0);
}

// The writer gives every axis and pressure byte of one state the same value, so a mix of two
// publishes shows up as unequal bytes within a single read. The test only has a chance to catch a
// torn read while both threads run at once, hence the many rounds.
TEST(PadStates, ReadersNeverSeeAHalfWrittenPad) {
    PadSlotTable t;
    t.init(2, 1);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (uint32_t i = 0; !stop; ++i) {
            PadState s = pad_state_init(1);
            // Keeps the low byte of the counter, so the values wrap from 255 to 0 and neighbouring
            // publishes differ in every axis and pressure byte.
            const uint8_t v = static_cast<uint8_t>(i);
            for (auto& a : s.axes)
                a = v;
            for (auto& p : s.pressure)
                p = v;
            t.publish(0, 0, s);
        }
    });
    for (int i = 0; i < 200000; ++i) {
        PadState s;
        t.read(0, 0, s);
        for (auto a : s.axes)
            ASSERT_EQ(a, s.axes[0]);
        // Before the first publish the slot is still disconnected and its pressures are 0 whatever
        // the axes hold. Once connected, the pressures must match the axes of the same publish.
        for (auto p : s.pressure)
            ASSERT_EQ(p, s.connected ? s.axes[0] : 0);
    }
    // Ends the writer's loop. The join must come before t and stop go out of scope, because the
    // thread uses both by reference.
    stop = true;
    writer.join();
}

TEST(PadStates, KeyboardAndGamepadConversion) {
    // Builds a keyboard mask from bit numbers, so {14, 17} gives (1 << 14) | (1 << 17).
    auto mask = [](std::initializer_list<int> bits) {
        uint32_t m = 0;
        for (int b : bits)
            m |= 1u << b;
        return m;
    };
    // Bits 15 and 17 push the left stick in opposite horizontal directions, so they cancel out and
    // the axis rests at its centre, 128.
    PadState ad = pad_from_snapshot(keyboard_snapshot(mask({15, 17})));
    EXPECT_EQ(ad.axes[2], 128);
    // Two perpendicular directions give a diagonal of length 1, not a corner. Each part is about
    // 0.707, and 127.5 + 0.707 * 127.5 = 217.7 becomes 218 while 127.5 - 90.2 = 37.3 becomes 37.
    // Up is the low end of the vertical axis.
    PadState wd = pad_from_snapshot(keyboard_snapshot(mask({14, 17})));
    EXPECT_EQ(wd.axes[2], 218);
    EXPECT_EQ(wd.axes[3], 37);
    // Opposite direction buttons cancel as well: both bits stay 1, so the game sees neither UP nor
    // DOWN.
    PadState updown = pad_from_snapshot(keyboard_snapshot(mask({0, 1})));
    EXPECT_EQ(updown.buttons & (1 << kPadUp), 1 << kPadUp);
    EXPECT_EQ(updown.buttons & (1 << kPadDown), 1 << kPadDown);

    // Axes 0 and 1 hold the right stick and axes 2 and 3 the left one, x before y. Both sticks and
    // a trigger are set in one snapshot to show that they are converted independently.
    PadSnapshot g;
    g.left_x = 0.2f;
    g.right_x = 1.0f;
    g.right_y = -1.0f;
    g.l2 = 0.5f;
    PadState p = pad_from_snapshot(g);
    EXPECT_EQ(p.axes[2], 128); // inside the dead zone
    EXPECT_EQ(p.axes[0], 255); // (1,-1) scaled by (1.41 - 0.25) / 0.75 / 1.41 leaves the range and is clamped
    EXPECT_EQ(p.axes[1], 0);
    // A trigger pulled halfway already counts as a pressed button, while its pressure byte keeps
    // the amount: 0.5 * 255 = 127.5, rounded to 128.
    EXPECT_EQ(p.buttons & (1 << kPadL2), 0);
    EXPECT_EQ(p.pressure[10], 128);
    PadSnapshot full;
    full.left_x = 1.0f;
    // The ends of the range must be reached exactly: 1 gives 255 and -1 gives 0, so the dead zone
    // costs no travel at full deflection.
    EXPECT_EQ(pad_from_snapshot(full).axes[2], 255);
    full.left_x = -1.0f;
    EXPECT_EQ(pad_from_snapshot(full).axes[2], 0);

    // Keyboard and gamepad on pad 0: CROSS on either; the farther stick wins.
    PadSnapshot kb_s = keyboard_snapshot(mask({6, 17}));
    // Bit 6 is CROSS and bit 17 pushes the left stick fully right, so this state has a stick
    // length of 1.
    PadState kb = pad_from_snapshot(kb_s);
    PadSnapshot pad_s;
    // Half left shrinks to (0.5 - 0.25) / 0.75 = 0.33 after the dead zone. The keyboard's full
    // push right is farther from the centre, so the merged axis is 255 and not some average of the
    // two.
    pad_s.left_x = -0.5f;
    pad_s.pressed[kPadCircle] = true;
    PadState merged = pad_state_merge(kb, pad_from_snapshot(pad_s));
    // With active-low masks a button pressed on either source must end up 0. CROSS comes from the
    // keyboard and CIRCLE from the gamepad, and both survive the merge.
    EXPECT_EQ(merged.buttons & (1 << kPadCross), 0);
    EXPECT_EQ(merged.buttons & (1 << kPadCircle), 0);
    EXPECT_EQ(merged.axes[2], 255);
    // Merging must not invent a pad: two disconnected sources stay disconnected.
    EXPECT_EQ(pad_state_merge(pad_state_empty(), pad_state_empty()).connected, 0);
}

// Hand-made events go straight into handle_event, so neither a window nor an opened gamepad is
// needed. One SDL_Event is reused, and since it is a union, the type is changed together with the
// member that belongs to it.
TEST(PadStates, KeyEventsThroughTheManager) {
    GamepadManager m;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_k;
    m.handle_event(e);
    // The K key sets bit 6 of the keyboard mask, which arrives as CROSS on pad 0.
    EXPECT_EQ(read_pad(&m, 0).buttons & (1 << kPadCross), 0);
    e.key.repeat = 1;
    e.type = SDL_KEYUP;
    m.handle_event(e); // repeats are ignored
    EXPECT_EQ(m.keyboard_mask(), 1u << 6);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    m.handle_event(e);
    // Losing the focus drops every held key. The key-up events may go to another window, and
    // without this a key held at that moment would stay pressed.
    EXPECT_EQ(m.keyboard_mask(), 0u);
    // The keyboard feeds pad 0 alone. Pad 1 has no source, and index 4 also reads as a
    // disconnected pad.
    EXPECT_EQ(read_pad(&m, 1).connected, 0);
    EXPECT_EQ(read_pad(&m, 4).connected, 0);
}

TEST(PadStates, VirtualGamepadReachesPadZero) {
    // SDL drops joystick input while the program has no focused window, as in this test run. The
    // hint lifts that, and it is set before the manager opens the subsystem.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    GamepadManager m;
    // Capture starts before open() because the launcher line checked below has to be in the
    // captured text, along with the report on the new device.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(m.open());
    // Attached after open(), so the manager learns of the pad through the events polled below, as
    // it would with a pad plugged in during play.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Event e;
    while (SDL_PollEvent(&e))
        m.handle_event(e);
    const std::string log = testing::internal::GetCapturedStderr();
    // Exactly one pad must be open, so a real gamepad connected to the machine makes this test
    // fail too.
    ASSERT_EQ(m.open_count(), 1) << log;
    EXPECT_NE(log.find("[qor] input: game-launcher client running: no"), std::string::npos);
    EXPECT_NE(log.find("gamepad=yes"), std::string::npos) << log;
    // Attaching returns a device index, which is not the instance id. The lookup by instance id
    // finds only joysticks that are already open, so a result here also shows that the manager
    // holds this device.
    SDL_Joystick* js = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(js, nullptr);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // Virtual buttons and axes are only stored when set. The update carries them into the state
    // that the manager reads.
    SDL_JoystickUpdate();
    const PadState p = m.read_pad(0);
    EXPECT_EQ(p.connected, 1);
    EXPECT_EQ(p.buttons & (1 << kPadCross), 0);
    EXPECT_EQ(p.axes[2], 255);
    // No result is checked: the call just has to return for a pad that was attached without a
    // rumble callback.
    m.rumble(0, 1, 10);
    testing::internal::CaptureStderr();
    // The removal also arrives as an event, so the queue has to be drained before open_count() can
    // fall back to 0.
    SDL_JoystickDetachVirtual(index);
    while (SDL_PollEvent(&e))
        m.handle_event(e);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.open_count(), 0);
    m.close();
}

// --- input script ---

namespace {
// Parses a whole script and returns its errors as the user would read them, in the order they were
// found. A valid script gives an empty list.
std::vector<std::string> errors_of(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& e : parse_input_script(text).errors)
        out.push_back(format_input_script_error(e));
    return out;
}
} // namespace

TEST(ProcessList, FindsARunningExecutableByItsOwnNameWithoutCase) {
    EXPECT_STREQ(kLauncherClientExecutable, "steam"); // this platform's client, not another's executable name
    // A copy of sleep under a name of ours, in a private folder.
    namespace fs = std::filesystem;
    const qor_test::TempDir tmp;
    const fs::path& dir = tmp.path();
    const fs::path probe = dir / "qorprobesleep";
    fs::copy_file("/bin/sleep", probe, fs::copy_options::overwrite_existing);
    // Checked before the start, so that a leftover process of the same name cannot make the later
    // check pass.
    EXPECT_FALSE(process_running("qorprobesleep"));
    // posix_spawn takes an argv of writable char pointers ending in nullptr, hence the named
    // strings instead of literals. After 30 seconds the child ends by itself, should the test stop
    // before killing it.
    std::string path = probe.string(), seconds = "30";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    bool seen = false;
    // Waits up to 200 * 10 ms, about two seconds, and leaves the loop at the first sighting.
    for (int i = 0; i < 200 && !seen; ++i) { // until the child has replaced its image
        seen = process_running("QorProbeSleep");
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen);
    // Case is ignored but the rest of the name must match: an added ending makes it another
    // program.
    EXPECT_FALSE(process_running("qorprobesleep.exe"));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The child was killed and then reaped by waitpid. Without the reaping it would linger in the
    // process table as a zombie that could still be found by name.
    EXPECT_FALSE(process_running("qorprobesleep"));
}

TEST(InputScriptParse, ErrorsWithTheirLines) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"x tap cross 1",
         "line 1: expected a frame number (such as 600, or +30 for 30 frames after the previous "
         "command), got 'x'"},
        {"+ quit",
         "line 1: expected a frame number (such as 600, or +30 for 30 frames after the previous command), "
         "got '+'"},
        {"99999999999999999999 quit",
         "line 1: expected a frame number (such as 600, or +30 for 30 frames after the "
         "previous command), got '99999999999999999999'"},
        {"10", "line 1: missing command after the frame"},
        {"10 P5: tap cross 1", "line 1: unknown player prefix 'P5:' (only P1: to P4:)"},
        {"10 P12:tap cross 1", "line 1: unknown player prefix 'P12:' (only P1: to P4:)"},
        {"10 P1:", "line 1: missing command after the player prefix"},
        {"10 START", "line 1: unknown command 'START' (tap press release stick shot quit)"},
        {"10 tap cross", "line 1: 'tap' needs a button and a number of frames"},
        {"10 quit now", "line 1: unexpected extra argument 'now' after 'quit '"},
        {"10 press cross x", "line 1: unexpected extra argument 'x' after 'press a button'"},
        {"10 tap jump 1",
         "line 1: unknown button 'jump' (UP DOWN LEFT RIGHT CROSS CIRCLE SQUARE TRIANGLE L1 L2 R1 R2 "
         "START SELECT L3 R3)"},
        {"10 tap cross 0",
         "line 1: the number of frames of 'tap' must be a whole number of at least 1, got '0'"},
        {"10 tap cross 4294967296",
         "line 1: the number of frames of 'tap' must be a whole number of at least 1, got '4294967296'"},
        {"10 stick up 0 0", "line 1: the first argument of 'stick' must be LEFT or RIGHT, got 'up'"},
        {"10 stick left 0.5 2",
         "line 1: the position of 'stick' must be two numbers between -1 and 1, got '0.5 2'"},
        {"10 stick left 0x1 0",
         "line 1: the position of 'stick' must be two numbers between -1 and 1, got '0x1 0'"},
        {"10 P1:shot a", "line 1: 'shot' is not per player: remove the player prefix"},
        {"10 shot .hidden",
         "line 1: invalid shot name '.hidden' (letters, digits, '_', '-' and '.', not starting "
         "with '.', at most 200 characters)"},
        {"10 P2: quit", "line 1: 'quit' is not per player: remove the player prefix"},
        {"10 gsdump a", "line 1: 'gsdump' needs a name and a number of frames"},
        {"10 P1:gsdump a 1", "line 1: 'gsdump' is not per player: remove the player prefix"},
        {"10 gsdump ../a 1",
         "line 1: invalid dump name '../a' (letters, digits, '_', '-' and '.', not starting with '.', at most "
         "200 characters)"},
        {"10 gsdump a 0",
         "line 1: the number of frames of 'gsdump' must be a whole number from 1 to 3600, got '0'"},
        {"10 gsdump a 3601",
         "line 1: the number of frames of 'gsdump' must be a whole number from 1 to 3600, got '3601'"},
        {"10 capture a", "line 1: 'capture' needs a name and a number of frames"},
        {"10 P2:capture a 1", "line 1: 'capture' is not per player: remove the player prefix"},
        {"10 capture a/b 1",
         "line 1: invalid capture name 'a/b' (letters, digits, '_', '-' and '.', not starting with '.', at "
         "most 200 characters)"},
        {"10 capture a 36001",
         "line 1: the number of frames of 'capture' must be a whole number from 1 to 36000, got '36001'"},
        {"10 osd k 3", "line 1: 'osd' needs a key, a number of seconds and a text"},
        {"10 P1:osd k 3 hi", "line 1: 'osd' is not per player: remove the player prefix"},
        {"10 osd k 0 hi", "line 1: the seconds of 'osd' must be a number above 0 and at most 3600, got '0'"},
        {"10 osd k 2x hi", "line 1: the seconds of 'osd' must be a number above 0 and at most 3600, got '2x'"},
        {"10 osd k nan hi", "line 1: the seconds of 'osd' must be a number above 0 and at most 3600, got 'nan'"},
    };
    // A name the file system could not hold with its ending is refused here, not when the shot is due.
    const std::string long_name(201, 'a');
    // The limit is inclusive: 201 characters are refused here, and the next check accepts 200.
    EXPECT_EQ(errors_of("10 shot " + long_name),
              std::vector<std::string>{"line 1: invalid shot name '" + long_name +
                                       "' (letters, digits, '_', '-' and '.', not starting with '.', at most 200 "
                                       "characters)"});
    EXPECT_TRUE(parse_input_script("10 shot " + std::string(200, 'a')).ok);
    for (const Case& c : cases) {
        const InputScript s = parse_input_script(c.line);
        EXPECT_FALSE(s.ok) << c.line;
        EXPECT_TRUE(s.commands.empty());
        // Comparing whole lists also proves that one bad line gives exactly one error, not a chain
        // of follow-up errors.
        ASSERT_EQ(errors_of(c.line), std::vector<std::string>{c.error}) << c.line;
    }
    // Every line is checked; a relative frame after an error keeps the last accepted base.
    EXPECT_EQ(errors_of("600 tap cross 1\n+30 START\n+10 quit extra\n"),
              (std::vector<std::string>{"line 2: unknown command 'START' (tap press release stick shot quit)",
                                        "line 3: unexpected extra argument 'extra' after 'quit '"}));
    // A file that cannot be read gives an error about the file as a whole, so the message has no
    // line number in front.
    EXPECT_EQ(format_input_script_error(load_input_script("/nonexistent/script.txt").errors.at(0)),
              "cannot read the input script '/nonexistent/script.txt'");
}

TEST(InputScriptParse, CommandsSortedWithPlayersMask) {
    // The lines are out of frame order, end in CRLF and mix upper and lower case. "+0" counts from
    // the command on the line before it, so the release lands on frame 100.
    const InputScript s =
        parse_input_script("# demo\r\n600 P1:tap cross 5 # jump\r\n500 quit\r\n400 P3: stick RIGHT "
                           "-1 +1\r\n100 press r1\r\n+0 release R1\r\n450 shot title_1.x\r\n\r\n");
    ASSERT_TRUE(s.ok) << (s.errors.empty() ? "" : s.errors[0].message);
    ASSERT_EQ(s.commands.size(), 6u);
    // Sorted by frame, the order is press 100, release 100, stick 400, shot 450, quit 500, tap
    // 600. Press and release share a frame and keep their order in the text; swapped, R1 would
    // stay held.
    EXPECT_EQ(s.commands[0].type, InputScriptCommand::kPress);
    EXPECT_EQ(s.commands[1].type, InputScriptCommand::kRelease);
    EXPECT_EQ(s.commands[1].frame, 100u);
    EXPECT_EQ(s.commands[2].type, InputScriptCommand::kStick);
    EXPECT_EQ(s.commands[4].type, InputScriptCommand::kQuit);
    EXPECT_EQ(s.commands[5].frame, 600u);
    // Line numbers count comment lines too, and the sort does not change them: the tap stands on
    // the second line of the text.
    EXPECT_EQ(s.commands[5].line, 2);
    // Bit 0 stands for P1 and bit 2 for P3, the players this script controls.
    EXPECT_EQ(s.players_mask, 0b101);
    // The last frame is the one where the last command starts: the five frames of the tap at 600
    // are not added.
    EXPECT_EQ(input_script_last_frame(s), 600u);
}

TEST(InputScriptParse, AByteOrderMarkIsNotPartOfTheFirstLine) {
    // The literal is split because a hex escape takes every hex digit that follows it, so "\xBF10"
    // would be read as one oversized character.
    const InputScript s = parse_input_script("\xEF\xBB\xBF" "10 tap cross 1\n20 quit\n");
    // The streamed part is evaluated only when the assertion fails, so at(0) is not reached on the
    // empty error list of a good script.
    ASSERT_TRUE(s.ok) << format_input_script_error(s.errors.at(0));
    ASSERT_EQ(s.commands.size(), 2u);
    EXPECT_EQ(s.commands[0].frame, 10u);
    // Only at the start: elsewhere the bytes are what they are.
    EXPECT_FALSE(parse_input_script("10 quit\n\xEF\xBB\xBF" "20 quit\n").ok);
}

TEST(InputScriptPlay, TapHeldOverItsFramesAndSticks) {
    const InputScript s =
        parse_input_script("600 P1:tap cross 5\n610 P1:stick right -1 1\n612 shot a\n620 quit\n");
    ASSERT_TRUE(s.ok);
    // The player gets the script by address, so the script has to outlive it.
    InputScriptPlayer player(&s);
    auto cross_held = [](const InputScriptFrame& f) { return (f.pads[0].buttons & (1 << kPadCross)) == 0; };
    EXPECT_FALSE(cross_held(player.step(599)));
    // A tap of 5 frames from 600 holds the button on 600, 601, 602, 603 and 604, and frame 605 is
    // the first one released.
    for (uint64_t f = 600; f <= 604; ++f)
        EXPECT_TRUE(cross_held(player.step(f))) << f;
    EXPECT_FALSE(cross_held(player.step(605)));
    EXPECT_TRUE(player.step(300).pads[0].connected); // does not move backwards
    const InputScriptFrame f610 = player.step(610);
    // "right -1 1" moves the right stick to the low end of x and the high end of y, while the
    // untouched left stick stays centred at 128.
    EXPECT_EQ(f610.pads[0].axes[0], 0);
    EXPECT_EQ(f610.pads[0].axes[1], 255);
    EXPECT_EQ(f610.pads[0].axes[2], 128);
    // A player the script never names stays disconnected, so the script does not add a pad for it.
    EXPECT_EQ(f610.pads[1].connected, 0);
    // A shot is reported by the step that reaches its frame and not repeated on the next one,
    // unlike quit, which stays set from frame 620 on.
    EXPECT_EQ(player.step(612).shots, std::vector<std::string>{"a"});
    EXPECT_TRUE(player.step(613).shots.empty());
    EXPECT_FALSE(player.step(619).quit);
    EXPECT_TRUE(player.step(620).quit);
    EXPECT_TRUE(player.step(621).quit);
}

TEST(InputScriptPlay, CapturesStartAtTheirFramesFrameZeroAtTheFirstBlank) {
    const InputScript s = parse_input_script("0 capture intro 120\n600 CAPTURE level.one 36000\n");
    ASSERT_TRUE(s.ok) << (s.errors.empty() ? "" : s.errors[0].message);
    EXPECT_TRUE(input_script_dumps_at_start(s).empty()) << "the library starts a capture once it is open";
    InputScriptPlayer player(&s);
    // Blanks are counted from 1, so a command for frame 0 falls due at the first step.
    const InputScriptFrame first = player.step(1);
    ASSERT_EQ(first.captures.size(), 1u);
    EXPECT_EQ(first.captures[0].name, "intro");
    EXPECT_EQ(first.captures[0].frames, 120u);
    // Steps may skip frames. Jumping from 1 to 599 neither repeats the first capture nor brings
    // the second forward.
    EXPECT_TRUE(player.step(599).captures.empty());
    const InputScriptFrame later = player.step(600);
    ASSERT_EQ(later.captures.size(), 1u);
    EXPECT_EQ(later.captures[0].name, "level.one");
    EXPECT_EQ(later.captures[0].frames, 36000u);
    EXPECT_TRUE(later.gs_dumps.empty());
}

TEST(InputScriptPlay, MessagesCarryTheRestOfTheLine) {
    const InputScript s = parse_input_script("30 osd save 2.5 Saved  to slot 1\n");
    ASSERT_TRUE(s.ok) << (s.errors.empty() ? "" : s.errors[0].message);
    InputScriptPlayer player(&s);
    EXPECT_TRUE(player.step(29).messages.empty());
    const InputScriptFrame f = player.step(30);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages[0].key, "save");
    // The text is put together again from its words with one space between them, so the double
    // space in the script is lost.
    EXPECT_EQ(f.messages[0].text, "Saved to slot 1");
    // 2.5 has an exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(f.messages[0].seconds, 2.5f);
}

TEST(InputScriptPlay, GsDumpsAtTheirFramesAndThoseOfFrameZeroAtStart) {
    const InputScript s = parse_input_script("0 gsdump start 3\n30 GSDUMP late 2\n+0 shot late\n");
    ASSERT_TRUE(s.ok) << (s.errors.empty() ? "" : s.errors[0].message);
    // The result holds pointers to commands, not copies, so the script must stay alive while they
    // are used.
    const auto at_start = input_script_dumps_at_start(s);
    ASSERT_EQ(at_start.size(), 1u);
    EXPECT_EQ(at_start[0]->name, "start");
    EXPECT_EQ(at_start[0]->frames, 3u);
    // Dumps and shots belong to no player, so a script made of them alone claims no pad.
    EXPECT_EQ(s.players_mask, 0);
    InputScriptPlayer player(&s);
    // The frame-0 dump was asked for at start: the first blank does not ask again.
    EXPECT_TRUE(player.step(1).gs_dumps.empty());
    EXPECT_TRUE(player.step(29).gs_dumps.empty());
    // "+0" puts the shot on the same frame as the dump. One step delivers both, in separate lists,
    // and they may share a name.
    const InputScriptFrame f = player.step(30);
    ASSERT_EQ(f.gs_dumps.size(), 1u);
    EXPECT_EQ(f.gs_dumps[0].name, "late");
    EXPECT_EQ(f.gs_dumps[0].frames, 2u);
    EXPECT_EQ(f.shots, std::vector<std::string>{"late"});
    EXPECT_TRUE(player.step(31).gs_dumps.empty());
}
