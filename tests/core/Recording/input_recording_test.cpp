// Input recording through the real pads and SIO2: pad input recorded frame by frame, the file's frame area
// compared with what the guest's polls read, the same polls replayed byte for byte into fresh pads, the
// rebases of save-state loads, the deferred mode changes and stops, and recording files that are damaged.
#include "core/Input/VMStateMirror.h"
#include "core/Recording/InputRecording.h"
#include "core/Recording/InputRecordingControls.h"
#include "core/Recording/InputRecordingStatus.h"
#include "core/Recording/RecordingLogs.h"
#include "core/SIO/Pad/PadDualshock2.h"
#include "core/VMManager/VMElf.h"
#include "tests/core/SIO/sio_fixture.h"

#include "common/Error.h"

#include <cstring>

namespace {

using namespace sio_test;
using Bytes = std::vector<u8>;
using DS2 = PadDualshock2;

constexpr u32 kRunning = 2, kPaused = 3;

u32 g_frames = 0;
u32 g_pauses = 0;

// The guest's side of a frame: a pressure-mode poll of port 1 (FF 79 5A and the 18 state bytes).
Bytes poll_port1() {
    Bytes request(21, 0);
    request[0] = 0x01;
    request[1] = 0x42;
    return sio2(0, request);
}

// The pad in port 1 switched to its pressure reply the way a game does it.
void pressure_mode() {
    sio2(0, {0x01, 0x43, 0x00, 0x01, 0x00, 0x00});
    sio2(0, {0x01, 0x4F, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00});
    sio2(0, {0x01, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
}

// One emulated frame as the VM manager's input hook runs it.
void frame() {
    g_frames++;
    VMManager::PollInputOnVSync();
}

u32 le32(const Bytes& file, size_t at) {
    u32 v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
}

std::optional<std::string> osd(const std::string& key) {
    if (auto m = ImGuiManager::GetOSDMessage(key)) return m->text;
    return std::nullopt;
}

class InputRecordingTest : public SioFixture {
protected:
    void SetUp() override {
        SioFixture::SetUp();
        g_frames = 0;
        g_pauses = 0;
        EmuConfig.EnableRecordingTools = true;
        InputRecording::SetMachine({&g_frames, [](bool paused) {
                                        g_pauses += paused;
                                        VMStateMirror::Set(paused ? kPaused : kRunning);
                                    }});
        RecordingLogs::Recording().enabled = true;
        RecordingLogs::Controller().enabled = false;
        VMStateMirror::Set(kRunning);
        InputRecordingControls::reset();
        Pad::CreatePadDevice(1, 1, 0);
        pressure_mode();
    }
    void TearDown() override {
        VMStateMirror::Set(kPaused);
        InputRecording::stop();
        InputRecording::runQueuedActions();
        InputRecordingControls::reset();
        InputRecording::SetMachine({});
        VMStateMirror::Set(0);
        SioFixture::TearDown();
    }
    std::string rec_path() const { return dir.file("run.p2m2"); }
    void open(bool create, InputRecording::StartType type = InputRecording::StartType::PowerOn) {
        Error error;
        ASSERT_TRUE(InputRecording::Open(rec_path(), create, type, &error)) << error.GetDescription();
    }
    void close_now() {
        VMStateMirror::Set(kPaused);
        InputRecording::stop();
        ASSERT_FALSE(InputRecording::IsActive());
        VMStateMirror::Set(kRunning);
    }
};

// What the player does in each frame, through the pad slots as bound host inputs reach them.
struct Input {
    u32 bind;
    float value;
};
const std::vector<std::vector<Input>> kScript = {
    {},
    {{DS2::PAD_CROSS, 1.0f}},
    {{DS2::PAD_CROSS, 0.0f}, {DS2::PAD_R2, 0.5f}, {DS2::PAD_L_RIGHT, 1.0f}},
    {{DS2::PAD_START, 1.0f}, {DS2::PAD_UP, 0.25f}, {DS2::PAD_R_DOWN, 0.5f}},
    {{DS2::PAD_START, 0.0f}, {DS2::PAD_L3, 1.0f}, {DS2::PAD_SQUARE, 0.75f}, {DS2::PAD_L1, 1.0f}},
    {{DS2::PAD_R2, 0.0f}, {DS2::PAD_UP, 0.0f}, {DS2::PAD_L_RIGHT, 0.0f}, {DS2::PAD_SELECT, 1.0f}},
};

TEST_F(InputRecordingTest, RecordedPollsReplayByteForByteIntoFreshPads) {
    open(true);
    EXPECT_TRUE(InputRecordingControls::isRecording());
    std::vector<Bytes> polls;
    for (const std::vector<Input>& inputs : kScript) {
        for (const Input& in : inputs) Pad::SetPadInput(0, in.bind, in.value);
        Pad::SetPadInput(1, DS2::PAD_CIRCLE, polls.size() % 2 ? 1.0f : 0.0f);
        frame();
        const Bytes reply = poll_port1();
        ASSERT_EQ(reply.size(), 21u);
        ASSERT_EQ(reply[1], 0x79) << "not in pressure mode";
        polls.push_back(reply);
    }
    EXPECT_EQ(InputRecording::GetFrameCounter(), kScript.size());
    close_now();

    const Bytes file = read_bytes(rec_path());
    ASSERT_EQ(file.size(), 570 + 36 * (kScript.size() + 1)) << "frames 1..N, each two ports of 18 bytes";
    EXPECT_EQ(file[0], 1) << "header version";
    EXPECT_EQ(le32(file, 561), kScript.size()) << "frame count";
    EXPECT_EQ(le32(file, 565), 0u) << "undo count";
    for (size_t f = 0; f < polls.size(); f++) {
        const Bytes port1(file.begin() + 570 + 36 * (f + 1), file.begin() + 570 + 36 * (f + 1) + 18);
        EXPECT_EQ(port1, Bytes(polls[f].begin() + 3, polls[f].end())) << "frame " << f + 1;
    }
    // A pad with nothing pressed: the released button bytes, centred sticks, no pressure.
    Bytes idle = {0xFF, 0xFF, 127, 127, 127, 127};
    idle.resize(18, 0);
    EXPECT_EQ(Bytes(file.begin() + 570 + 36, file.begin() + 570 + 36 + 18), idle);
    // Port 2 held Circle every other frame: byte 1 bit 5, pressure byte 11.
    EXPECT_EQ(file[570 + 36 * 2 + 18 + 1], 0xDF);
    EXPECT_EQ(file[570 + 36 * 2 + 18 + 11], 0xFF);
    EXPECT_EQ(file[570 + 36 * 3 + 18 + 1], 0xFF);

    // Fresh pads with other live input: the replay overrides it, and the guest reads what it read before.
    for (u32 slot = 0; slot < 2; slot++) Pad::CreatePadDevice(slot, 1, 0);
    pressure_mode();
    open(false);
    EXPECT_TRUE(InputRecordingControls::isReplaying());
    EXPECT_EQ(InputRecording::GetFile().getTotalFrames(), kScript.size());
    for (size_t f = 0; f < polls.size(); f++) {
        Pad::SetPadInput(0, DS2::PAD_TRIANGLE, 1.0f);
        Pad::SetPadInput(0, DS2::PAD_L_UP, 1.0f);
        frame();
        EXPECT_EQ(poll_port1(), polls[f]) << "frame " << f + 1;
        EXPECT_EQ(g_pauses, f + 1 == polls.size() ? 1u : 0u) << "the replay pauses at its last frame";
    }
    EXPECT_TRUE(InputRecordingControls::isRecording()) << "the end of the replay switches to record mode";
    EXPECT_EQ(read_bytes(rec_path()), file) << "the replay's last frame is not written over with the live pads";
    // Recording goes on after the replay's end, from the live pads.
    Pad::SetPadInput(0, DS2::PAD_TRIANGLE, 1.0f);
    frame();
    EXPECT_EQ(InputRecording::GetFile().getTotalFrames(), kScript.size() + 1);
    EXPECT_EQ(poll_port1()[4], polls.back()[4] & ~0x10) << "Triangle, live again, over the replayed buttons";
    EXPECT_EQ(osd("input_rec_log"), "\u21D4  Record Mode Enabled");
    EXPECT_EQ(log_count("Failed to read input data"), 0u);
}

TEST_F(InputRecordingTest, TheControllerLogDescribesEachPortEveryFrame) {
    RecordingLogs::Controller().enabled = true;
    Pad::SetPadInput(0, DS2::PAD_CROSS, 1.0f);
    Pad::SetPadInput(0, DS2::PAD_R2, 0.5f);
    Pad::SetPadInput(0, DS2::PAD_START, 1.0f);
    Pad::SetPadInput(0, DS2::PAD_L_LEFT, 1.0f);
    frame();
    EXPECT_FALSE(InputRecording::IsActive()) << "only the controller log hears of the pads without a recording";
    EXPECT_EQ(log_count("[PAD 0:0]"), 1u);
    EXPECT_EQ(log_count("[PAD 1:0]"), 1u);
    // The tabs are control characters, which the log's lines drop.
    EXPECT_EQ(log_count("[Buttons]:  Cross:255 R2:127 Start"), 1u) << log_lines("Buttons");
    EXPECT_EQ(log_count("[Analogs]: Left: [0, 127] | Right: [127, 127]"), 1u) << log_lines("Analogs");

    // With recording tools off the hook does nothing at all.
    EmuConfig.EnableRecordingTools = false;
    frame();
    EXPECT_EQ(log_count("[PAD 0:0]"), 1u);
}

TEST_F(InputRecordingTest, ModeChangesWaitForAFrameOfAnActiveRecordingUnlessPaused) {
    // No recording: the toggle stays queued.
    InputRecordingControls::toggleMode();
    frame();
    EXPECT_TRUE(InputRecordingControls::isReplaying());
    EXPECT_EQ(osd("input_rec_log"), std::nullopt);
    InputRecordingControls::reset();

    Bytes file(570 + 36 * 3, 0);
    file[0] = 1;
    file[561] = 2;
    qor_test::write_file(rec_path(), std::string(file.begin(), file.end()));
    open(false);
    ImGuiManager::ClearOSDMessages();
    InputRecordingControls::toggleMode();
    EXPECT_TRUE(InputRecordingControls::isReplaying()) << "nothing changes before the next frame";
    EXPECT_EQ(osd("input_rec_log"), std::nullopt);
    frame();
    EXPECT_TRUE(InputRecordingControls::isRecording());
    EXPECT_EQ(osd("input_rec_log"), "\u21D4  Record Mode Enabled");

    VMStateMirror::Set(kPaused);
    InputRecordingControls::toggleMode();
    EXPECT_TRUE(InputRecordingControls::isReplaying()) << "while paused at once";
    EXPECT_EQ(osd("input_rec_log"), "\u21D4  Replay Mode Enabled");

    // A stop while running waits for the next frame too.
    VMStateMirror::Set(kRunning);
    InputRecording::stop();
    EXPECT_TRUE(InputRecording::IsActive());
    frame();
    EXPECT_FALSE(InputRecording::IsActive());
    EXPECT_EQ(osd("input_rec_log"), "\u21D4  Input recording stopped");
    EXPECT_EQ(log_count("[REC]: Input recording stopped"), 1u);

    // A stop while the VM shuts down closes at once: no frame of it will run the queue again.
    open(false);
    VMStateMirror::Set(5);
    InputRecording::stop();
    EXPECT_FALSE(InputRecording::IsActive());
}

TEST_F(InputRecordingTest, StateLoadsRebaseASaveStateRecording) {
    g_frames = 500;
    open(true, InputRecording::StartType::SaveState);
    InputRecording::onStateLoaded(); // the start's own state
    EXPECT_EQ(InputRecording::GetStartFrame(), 500u);
    EXPECT_EQ(log_count("[REC]: Internal Starting Frame: 500"), 1u);
    for (int i = 0; i < 100; i++) frame();
    EXPECT_EQ(InputRecording::GetFile().getTotalFrames(), 100u);
    EXPECT_EQ(InputRecording::GetFrameTracker(), 100u);

    // A state from ten frames in: the recording ends there, and the next frame counts an undo.
    g_frames = 510;
    InputRecording::onStateLoaded();
    EXPECT_EQ(InputRecording::GetFrameCounter(), 10u);
    EXPECT_EQ(le32(read_bytes(rec_path()), 561), 10u);
    EXPECT_EQ(le32(read_bytes(rec_path()), 565), 0u);
    frame();
    EXPECT_EQ(le32(read_bytes(rec_path()), 561), 11u);
    EXPECT_EQ(le32(read_bytes(rec_path()), 565), 1u);
    EXPECT_EQ(InputRecording::GetFrameTracker(), 100u) << "one back for the rebase, one on for the frame";
    EXPECT_EQ(GetInputRecordingStatusOverlay().frame_text, "Frame: 11/11 (100)");
    EXPECT_EQ(GetInputRecordingStatusOverlay().undo_text, "Undo Count: 1");
    EXPECT_TRUE(GetInputRecordingStatusOverlay().recording);

    // Five frames before the start: both warnings, back to frame 0, replay mode deferred.
    g_frames = 495;
    InputRecording::onStateLoaded();
    EXPECT_EQ(log_count("to a point before the start of the original recording"), 1u);
    EXPECT_EQ(log_count("starting from the beginning in replay mode."), 1u);
    EXPECT_EQ(InputRecording::GetFrameCounter(), 0u);
    EXPECT_TRUE(InputRecordingControls::isRecording()) << "deferred to the next frame";
    InputRecordingControls::runQueuedActions();
    EXPECT_TRUE(InputRecordingControls::isReplaying());

    // Past the end: the recording's length, and record mode.
    g_frames = 500 + 11 + 40;
    InputRecording::onStateLoaded();
    EXPECT_EQ(log_count("to a point after the end of the original recording"), 1u);
    EXPECT_EQ(InputRecording::GetFrameCounter(), 11u);
    InputRecordingControls::runQueuedActions();
    EXPECT_TRUE(InputRecordingControls::isRecording());
}

TEST_F(InputRecordingTest, AResetRestartsAtFrameZeroInReplayMode) {
    open(true);
    for (int i = 0; i < 5; i++) frame();
    InputRecording::onVMReset(); // the boot's own reset marks the first load
    EXPECT_EQ(InputRecording::GetFrameCounter(), 5u);
    InputRecording::onVMReset();
    EXPECT_EQ(InputRecording::GetFrameCounter(), 0u);
    EXPECT_EQ(le32(read_bytes(rec_path()), 561), 0u);
    InputRecordingControls::runQueuedActions();
    EXPECT_TRUE(InputRecordingControls::isReplaying());
}

// The frame counter's end, in a sparse file that holds a frame for every count: the frame after the last
// one stops the recording with the message, at once while paused and at the next frame while running.
TEST_F(InputRecordingTest, TheLastFrameCountStopsTheRecording) {
    constexpr u32 kLast = 0xFFFFFFFF;
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        Bytes head(570, 0);
        head[0] = 1;
        for (int i = 0; i < 4; i++) head[561 + i] = static_cast<u8>(kLast >> (8 * i));
        qor_test::write_file(rec_path(), std::string(head.begin(), head.end()));
        std::error_code ec;
        std::filesystem::resize_file(rec_path(), 570 + 36 * (static_cast<u64>(kLast) + 1), ec);
        if (ec) GTEST_SKIP() << "this folder holds no sparse file of 144 GiB: " << ec.message();
        g_log.clear();
        VMStateMirror::Set(kRunning);
        open(false);
        EXPECT_EQ(InputRecording::GetFile().getTotalFrames(), kLast);
        g_frames = kLast - 1;
        // A power-on recording follows the state's frame count; the load ends the recording there.
        InputRecording::onStateLoaded();
        EXPECT_EQ(InputRecording::GetFrameCounter(), kLast - 1);
        EXPECT_EQ(InputRecording::GetFile().getTotalFrames(), kLast - 1);
        frame();
        EXPECT_TRUE(InputRecordingControls::isRecording()) << "past the replay's end";
        EXPECT_EQ(InputRecording::GetFrameCounter(), kLast);
        VMStateMirror::Set(paused ? kPaused : kRunning);
        frame();
        EXPECT_EQ(log_count("[REC]: Input recording has reached its frame limit and stops now."), 1u);
        EXPECT_EQ(InputRecording::GetFrameCounter(), kLast) << "the counter stays at its end";
        EXPECT_EQ(InputRecording::IsActive(), !paused);
        frame();
        EXPECT_FALSE(InputRecording::IsActive());
        EXPECT_EQ(log_count("[REC]: Input recording stopped"), 1u);
        InputRecordingControls::reset();
    }
}

// Recording files as they come from outside: each either refused with its reason or opened with a frame
// count the file can replay.
TEST_F(InputRecordingTest, DamagedFilesAreRefusedOrCutToTheFramesTheyHold) {
    struct Case {
        const char* name;
        size_t size;
        u8 version;
        u32 frame_count;
        const char* error; // null when it opens
        u32 frames;        // the frame count it opens with
    };
    const Case cases[] = {
        {"empty", 0, 1, 0, "too short to hold its header", 0},
        {"short header", 565, 1, 0, "too short to hold its header", 0},
        {"other version", 570, 7, 0, "unknown header version 7", 0},
        {"header only", 570, 1, 0, nullptr, 0},
        {"count beyond the file", 570 + 36 * 5 + 20, 1, 50, nullptr, 4},
        {"count at the file's end", 570 + 36 * 4, 1, 3, nullptr, 3},
        {"a frame short", 570 + 36 * 4 - 1, 1, 3, nullptr, 2},
        {"largest count", 570 + 36 * 2, 1, 0xFFFFFFFF, nullptr, 1},
        {"frame area without a frame", 570 + 36, 1, 1, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file(c.size, 0xA5);
        if (c.size > 0) file[0] = c.version;
        if (c.size >= 565)
            for (int i = 0; i < 4; i++) file[561 + i] = static_cast<u8>(c.frame_count >> (8 * i));
        if (c.size >= 569) std::memset(&file[565], 0, 4);
        qor_test::write_file(rec_path(), std::string(file.begin(), file.end()));
        Error error;
        const bool opened = InputRecording::Open(rec_path(), false, InputRecording::StartType::PowerOn, &error);
        if (c.error) {
            EXPECT_FALSE(opened);
            EXPECT_NE(error.GetDescription().find(c.error), std::string::npos) << error.GetDescription();
            EXPECT_FALSE(InputRecording::IsActive());
            continue;
        }
        ASSERT_TRUE(opened) << error.GetDescription();
        EXPECT_EQ(InputRecording::GetFile().getTotalFrames(), c.frames);
        // The replay reads only frames the file holds and ends there.
        g_pauses = 0;
        for (u32 f = 0; f < c.frames; f++) frame();
        EXPECT_EQ(g_pauses, c.frames ? 1u : 0u);
        EXPECT_EQ(log_count("Failed to read input data"), 0u);
        close_now();
        InputRecordingControls::reset();
    }
    EXPECT_EQ(log_count("[REC]: The recording's frame count 50 is beyond the 4 frames the file holds."), 1u);
}

} // namespace
