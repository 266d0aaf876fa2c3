/*
 * Drives the emulated controllers byte by byte, as the serial port would, and compares their
 * replies, modes, acknowledge drops and motor levels with fixed values. The fixture installs hooks
 * that record into g_wire and a log sink that fills g_log, and both are reset before each test.
 * session() sends one whole command and returns the reply to each byte, while the pad keeps its
 * mode, lock and mappings from one session to the next. Tests therefore reach a state by running
 * the commands that lead to it, usually starting with enter_config(). The last tests save the
 * pads' state and load it into other pads.
 */
#include "core/SIO/Pad/PadDualshock2.h"
#include "core/SIO/Pad/PadModels.h"
#include "core/SIO/Pad/PadNotConnected.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Console.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the pad told the machine: acknowledge drops by byte index, and the last motor levels.
struct Wire {
    std::vector<u64> acks;
    // Set by session() before each byte goes out, counting from 1 for the command byte, so the
    // hook can note which byte it was called for.
    u64 byte = 0;
    // No motor level is negative, so -1 means that the hook has not run.
    float large = -1, small = -1;
} g_wire;

std::mutex g_log_mutex;
std::vector<std::string> g_log;

void log_sink(LogLevel, LogColour, std::string_view m) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log.emplace_back(m);
}

class PadProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        g_wire = {};
        g_log.clear();
        // The hook ignores its argument and records the index of the current byte on each call.
        SetPadHooks({[](bool) { g_wire.acks.push_back(g_wire.byte); },
                     [](u32, float large, float small) {
                         g_wire.large = large;
                         g_wire.small = small;
                     }});
        SetHostLogCallback(LogLevel::Info, log_sink);
    }
    void TearDown() override {
        // The hooks and the sink write to this file's globals, so they are removed before other
        // tests run.
        SetPadHooks({});
        SetHostLogCallback(LogLevel::None, nullptr);
    }
};

// One command after the serial port took the address byte: the replies to the command byte and on.
std::vector<u8> session(PadBase& pad, const std::vector<u8>& request) {
    pad.BeginCommand();
    // Cleared for each command, so a test sees the drops of its latest session only, not those of
    // the commands that prepared the pad.
    g_wire.acks.clear();
    std::vector<u8> reply;
    for (size_t i = 0; i < request.size(); ++i) {
        g_wire.byte = i + 1;
        reply.push_back(pad.SendCommandByte(request[i]));
    }
    return reply;
}

// A poll of the given length, with zeros after the command byte. The length covers the command
// byte too, so it equals the number of replies, and it must be at least 1.
std::vector<u8> poll(u32 bytes) {
    std::vector<u8> r(bytes, 0);
    r[0] = 0x42;
    return r;
}

struct Case {
    const char* name;
    // Empty for a case that starts from a new pad.
    std::function<void(PadDualshock2&)> before; // commands and input that set the stage
    std::vector<u8> request;
    std::vector<u8> reply;
    u8 mode_after;
    std::vector<u64> acks; // byte indices after which the acknowledge line dropped
};

// The third byte decides: 1 enters config mode, 0 leaves it. The reply to this command still
// carries the old mode, such as 0x41; from the next command on, the first reply byte is 0xF3.
void enter_config(PadBase& pad) {
    session(pad, {0x43, 0x00, 0x01, 0x00, 0x00});
}

// Replies open with the mode byte and 0x5A. Inside config mode the first byte is 0xF3, while
// GetCurrentMode() goes on reporting the underlying mode, which is why a case can expect 0xF3 in
// the reply and 0x41 afterwards.
TEST_F(PadProtocol, DualShock2Sessions) {
    const std::vector<Case> cases = {
        {"new pad digital poll",
         nullptr,
         poll(8),
         {0x41, 0x5A, 0xFF, 0xFF, 0x7F, 0x7F, 0x7F, 0x7F},
         0x41,
         {4, 8}},
        {"config enter", nullptr, {0x43, 0x00, 0x01, 0x00, 0x00}, {0x41, 0x5A, 0x00, 0x00, 0x00}, 0x41, {4}},
        {"poll inside config reads F3", enter_config, poll(5), {0xF3, 0x5A, 0xFF, 0xFF, 0x7F}, 0x41, {4}},
        {"config leave",
         enter_config,
         {0x43, 0x00, 0x00, 0x00, 0x00},
         {0xF3, 0x5A, 0x00, 0x00, 0x00},
         0x41,
         {}},
        {"0x45 with the light on",
         [](PadDualshock2& p) {
             enter_config(p);
             // The third byte turns the light on and the fourth locks it. The light shows up as
             // the 0x01 in the fifth reply byte below, and as mode 0x73.
             session(p, {0x44, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00});
         },
         {0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         {0xF3, 0x5A, 0x03, 0x02, 0x01, 0x02, 0x01, 0x00},
         0x73,
         {8}},
        {"0x4F to pressure mode",
         enter_config,
         {0x4F, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00},
         {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5A},
         0x79,
         {}},
        {"0x4F with 0x3F is analog",
         enter_config,
         {0x4F, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00},
         {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5A},
         0x73,
         {}},
        {"pressure-mode poll gives twelve pressure bytes",
         [](PadDualshock2& p) {
             // Config mode must be left again before the poll, or its reply would start with 0xF3.
             // Buttons are active low: Cross clears 0x40 and R2 clears 0x02, so 0xFF becomes 0xBD.
             // Of the twelve pressure bytes after the sticks, Cross gives 0xFF and R2 gives 0.5 *
             // 255 = 127.5, cut to 0x7F.
             enter_config(p);
             session(p, {0x4F, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00});
             session(p, {0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
             p.Set(PadDualshock2::PAD_CROSS, 1.0f);
             p.Set(PadDualshock2::PAD_R2, 0.5f);
         },
         poll(20),
         {0x79, 0x5A, 0xFF, 0xBD, 0x7F, 0x7F, 0x7F, 0x7F, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0x7F},
         0x79,
         {8}},
        {"0x4D answers the old maps",
         enter_config,
         {0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
         {0xF3, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x41,
         {8}},
        {"0x46 index 1",
         enter_config,
         {0x46, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
         {0xF3, 0x5A, 0x00, 0x00, 0x01, 0x01, 0x01, 0x14},
         0x41,
         {8}},
        {"0x4C index 0",
         enter_config,
         {0x4C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00},
         0x41,
         {8}},
        {"0x41 in digital mode",
         enter_config,
         {0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         0x41,
         {8}},
        {"a command outside 0x40-0x4F",
         nullptr,
         {0x30, 0x00, 0x11, 0x22},
         {0x41, 0x5A, 0x00, 0x00},
         0x41,
         {}},
    };
    for (const Case& c : cases) {
        PadDualshock2 pad(0, 0);
        // Calling an empty std::function throws, so cases without preparation skip it.
        if (c.before) c.before(pad);
        EXPECT_EQ(session(pad, c.request), c.reply) << c.name;
        EXPECT_EQ(pad.GetCurrentMode(), c.mode_after) << c.name;
        EXPECT_EQ(g_wire.acks, c.acks) << c.name;
    }
}

TEST_F(PadProtocol, ConfigOnlyCommandOutsideConfigIsLoggedAndAnswered) {
    PadDualshock2 pad(0, 0);
    // The command is answered as it would be inside config mode, here with 0x03 as the third byte,
    // but the mode byte stays 0x41 and a warning is logged.
    EXPECT_EQ(session(pad, {0x45, 0x00, 0x00}), (std::vector<u8>{0x41, 0x5A, 0x03}));
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log[0], "SendCommandByte(45) Config-only command was sent to a pad outside of config mode!");
}

TEST_F(PadProtocol, LeavingConfigLogsTheSummary) {
    // Pad 5 is the second slot of port 2, which the summary prints as P2/S2.
    PadDualshock2 pad(5, 0);
    enter_config(pad);
    session(pad, {0x4F, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00});
    g_log.clear();
    // Three bytes are enough, since the third is the one that leaves config mode. The mask bytes
    // FF FF 03 sent before are read lowest first, giving 0x0003FFFF.
    session(pad, {0x43, 0x00, 0x00});
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0],
              "Pad: DS2 Config Finished - P2/S2 - AL: On - AB: Usable - VS: Disabled - VL: Disabled - RB: "
              "D+A+P (0x0003FFFF)");
}

TEST_F(PadProtocol, VibrationMapDrivesTheMotors) {
    PadDualshock2 pad(0, 0);
    enter_config(pad);
    // The map ties the small motor to the first data byte of a poll and the large motor to the
    // second. In the poll below, 0x01 therefore runs the small motor at full level and 0xC0 sets
    // the large one to 192 / 255, about 0.75.
    session(pad, {0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    session(pad, {0x43, 0x00, 0x00, 0x00, 0x00});
    session(pad, {0x42, 0x00, 0x01, 0xC0});
    EXPECT_FLOAT_EQ(g_wire.small, 1.0f);
    EXPECT_FLOAT_EQ(g_wire.large, 0xC0 / 255.0f);
}

TEST_F(PadProtocol, PressureModifierScalesHeldButtons) {
    PadDualshock2 pad(0, 0);
    // With the modifier held, a full press counts half: 255 * 0.5 = 127.5, cut to 127. Releasing
    // it must bring Cross back to 255 without a new Set() for Cross, so the pad has to work out
    // held buttons again.
    pad.Set(PadDualshock2::PAD_PRESSURE, 1.0f);
    pad.Set(PadDualshock2::PAD_CROSS, 1.0f);
    EXPECT_EQ(pad.GetRawInput(PadDualshock2::PAD_CROSS), 127);
    pad.Set(PadDualshock2::PAD_PRESSURE, 0.0f);
    EXPECT_EQ(pad.GetRawInput(PadDualshock2::PAD_CROSS), 255);
}

TEST_F(PadProtocol, SticksSaturateAndTheCircularDeadZoneCentres) {
    PadDualshock2 pad(0, 0);
    // The first argument is the dead zone, the second the scale. A full push times 1.33 goes past
    // the range and has to stop at 255 instead of wrapping round.
    pad.SetAxisScale(0.0f, 1.33f);
    pad.Set(PadDualshock2::PAD_L_RIGHT, 1.0f);
    EXPECT_EQ(pad.GetRawInput(PadDualshock2::PAD_L_RIGHT), 255);
    EXPECT_EQ(std::get<0>(pad.GetRawLeftAnalog()), 255);
    // Both halves pushed: the increasing direction wins.
    pad.Set(PadDualshock2::PAD_L_LEFT, 1.0f);
    EXPECT_EQ(std::get<0>(pad.GetRawLeftAnalog()), 255);

    PadDualshock2 dz(0, 0);
    dz.SetAxisScale(0.2f, 1.0f);
    dz.Set(PadDualshock2::PAD_R_DOWN, 0.1f);
    EXPECT_EQ(dz.GetRawRightAnalog(), (std::tuple<u8, u8>{0x7F, 0x7F}));
    // Half a push lands halfway between the centre at 127 and 255: 127 + 64 = 191. The dead zone
    // cuts off small pushes but does not shift larger ones.
    dz.Set(PadDualshock2::PAD_R_DOWN, 0.5f);
    EXPECT_EQ(dz.GetRawRightAnalog(), (std::tuple<u8, u8>{0x7F, 191}));
    // Outside on the diagonal even though each component alone is below the dead zone's radius.
    dz.Set(PadDualshock2::PAD_R_DOWN, 0.18f);
    // The length of the two together is sqrt(0.18² + 0.18²), about 0.25, which is more than 0.2.
    dz.Set(PadDualshock2::PAD_R_RIGHT, 0.18f);
    EXPECT_NE(dz.GetRawRightAnalog(), (std::tuple<u8, u8>{0x7F, 0x7F}));
}

TEST_F(PadProtocol, AnalogButtonTogglesTheLightUnlessLocked) {
    ImGuiManager::ClearOSDMessages();
    PadDualshock2 pad(2, 0);
    pad.Set(PadDualshock2::PAD_ANALOG, 1.0f);
    EXPECT_TRUE(pad.IsAnalogLightOn());
    EXPECT_EQ(pad.GetCurrentMode(), 0x73);
    // The message key counts port and slot from 0, the text from 1: pad 2 is "01" in the key and
    // "port 1 / slot 2" on screen.
    const auto msg = ImGuiManager::GetOSDMessage("PadAnalogButtonChange01");
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->text, "Analog light is now on for port 1 / slot 2");
    pad.Set(PadDualshock2::PAD_ANALOG, 1.0f); // held: the latch keeps it from toggling again
    pad.Set(PadDualshock2::PAD_ANALOG, 0.0f);
    EXPECT_TRUE(pad.IsAnalogLightOn());

    PadDualshock2 locked(0, 0);
    enter_config(locked);
    // Light off and locked, so the press below must neither turn it on nor post a message.
    session(locked, {0x44, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00});
    ImGuiManager::ClearOSDMessages();
    locked.Set(PadDualshock2::PAD_ANALOG, 1.0f);
    EXPECT_FALSE(locked.IsAnalogLightOn());
    EXPECT_FALSE(ImGuiManager::GetOSDMessage("PadAnalogButtonChange00"));
}

TEST_F(PadProtocol, OtherModels) {
    PadGuitar guitar(0, 0);
    EXPECT_EQ(session(guitar, poll(8)), (std::vector<u8>{0x41, 0x5A, 0x7F, 0xFF, 0x7F, 0x7F, 0x7F, 0x7F}));
    enter_config(guitar);
    EXPECT_EQ(session(guitar, {0x45, 0x00, 0x00})[2], 0x01);
    // This covers the short 0x45 session just above, as session() clears the list each time.
    EXPECT_TRUE(g_wire.acks.empty());

    PadDialer dialer(0, 0);
    dialer.Set(PadDialer::DIAL_RIGHT, 0.5f);
    EXPECT_EQ(session(dialer, poll(8)), (std::vector<u8>{0xE3, 0x5A, 0xFF, 0xFF, 0x7F, 0x00, 0x01, 0x00}));
    // The first poll used up the dial's movement, so a second one without new input reads 0.
    EXPECT_EQ(session(dialer, poll(8))[6], 0x00);

    PadTwister twister(0, 0);
    EXPECT_EQ(session(twister, poll(8)), (std::vector<u8>{0x23, 0x5A, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}));
    twister.Set(PadTwister::TWIST_LEFT, 1.0f);
    EXPECT_EQ(std::get<1>(twister.GetRawRightAnalog()), 0);
    // Left is released before right is pushed, so each end of the range is measured alone.
    twister.Set(PadTwister::TWIST_LEFT, 0.0f);
    twister.Set(PadTwister::TWIST_RIGHT, 1.0f);
    EXPECT_EQ(std::get<1>(twister.GetRawRightAnalog()), 255);

    PadButtonPanel panel(0, 0);
    // The panel holds three button bits low at all times. In the poll they are the top bits of the
    // third byte, which reads 0x1F instead of 0xFF when nothing is pressed.
    EXPECT_EQ(panel.GetButtons() & 0xE000u, 0u);
    EXPECT_EQ(session(panel, poll(4)), (std::vector<u8>{0x41, 0x5A, 0x1F, 0xFF}));
    EXPECT_EQ(g_wire.acks, std::vector<u64>{4});

    PadNotConnected none(0);
    // An empty port answers 0xFF to every byte, the command byte included.
    EXPECT_EQ(session(none, poll(4)), (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF}));
}

// Writes a pad's state to memory. Loading has to use the same version number as the one given
// here.
std::vector<u8> freeze_bytes(PadBase& pad) {
    StateWrapper::VectorMemoryStream out;
    StateWrapper sw(&out, StateWrapper::Mode::Write, 0x9A590000);
    EXPECT_TRUE(pad.Freeze(sw));
    return out.GetBuffer();
}

TEST_F(PadProtocol, EachModelsFreezeRoundTrips) {
    const std::function<std::unique_ptr<PadBase>()> makers[] = {
        [] { return std::make_unique<PadDualshock2>(3, 0); },
        [] { return std::make_unique<PadGuitar>(3, 0); },
        [] { return std::make_unique<PadDialer>(3, 0); },
        [] { return std::make_unique<PadTwister>(3, 0); },
        [] { return std::make_unique<PadButtonPanel>(3, 0); },
        [] { return std::make_unique<PadNotConnected>(3); },
    };
    for (const auto& make : makers) {
        std::unique_ptr<PadBase> pad = make();
        // The commands move the pad away from its defaults, so a field that is not restored can
        // show up as a difference. The 0x4D command stops after three bytes, which leaves the pad
        // saved in the middle of a command.
        enter_config(*pad);
        session(*pad, {0x44, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00});
        session(*pad, {0x4D, 0x00, 0x01, 0x00});
        const std::vector<u8> saved = freeze_bytes(*pad);
        std::unique_ptr<PadBase> back = make();
        StateWrapper::ReadOnlyMemoryStream in(saved.data(), static_cast<u32>(saved.size()));
        StateWrapper sw(&in, StateWrapper::Mode::Read, 0x9A590000);
        EXPECT_TRUE(back->Freeze(sw)) << pad->GetInfo().name;
        // The restored pad is saved again and the bytes compared, which covers what Freeze()
        // writes without access to the pad's fields.
        EXPECT_EQ(freeze_bytes(*back), saved) << pad->GetInfo().name;
        EXPECT_EQ(back->IsAnalogLocked(), pad->IsAnalogLocked()) << pad->GetInfo().name;
    }
}

// A pad given another model's state reports failure through its return value and the log, but does
// not set the stream's error flag, so the caller can tell a wrong model from a broken stream.
TEST_F(PadProtocol, AModelMarkerMismatchFailsTheFreezeButNotTheStream) {
    PadDualshock2 ds2(0, 0);
    const std::vector<u8> saved = freeze_bytes(ds2);
    PadGuitar guitar(0, 0);
    StateWrapper::ReadOnlyMemoryStream in(saved.data(), static_cast<u32>(saved.size()));
    StateWrapper sw(&in, StateWrapper::Mode::Read, 0x9A590000);
    g_log.clear();
    EXPECT_FALSE(guitar.Freeze(sw));
    EXPECT_FALSE(sw.HasError());
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0], "Marker mismatch at offset 40: found 'PadDualshock2' expected 'PadGuitar'");
}

} // namespace
