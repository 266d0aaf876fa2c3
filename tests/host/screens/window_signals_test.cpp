// The window title, flash and chime, with an audio output of the test's own.
#include "host/screens/window_signals.h"

#include <gtest/gtest.h>

namespace qor_host {
namespace {

class FakeChime : public ChimeAudio {
public:
    bool is_initialized() override { return up; }
    bool init_audio() override { return up = ++inits, true; }
    void quit_audio() override { up = false, ++quits; }
    bool open_stream() override { return ++opens, true; }
    void close_stream() override { ++closes; }
    bool queue_samples(const std::vector<int16_t>& s) override { return queued += int32_t(s.size() * 2), true; }
    int32_t queued_bytes() override { return queued; }
    bool up = false;
    int inits = 0, quits = 0, opens = 0, closes = 0;
    int32_t queued = 0;
};

qor_setup::View view(qor_setup::SetupScreen screen, const char* title) {
    qor_setup::View v;
    v.screen = screen;
    v.window_title = title;
    return v;
}

TEST(WindowSignals, ChimeTone) {
    const std::vector<int16_t> tone = make_chime_tone(48000);
    ASSERT_EQ(tone.size(), 31680u);
    int peak = 0;
    for (int16_t s : tone) peak = std::max(peak, std::abs(int(s)));
    EXPECT_EQ(peak, 6553);
    EXPECT_EQ(tone[0], 0);
    EXPECT_EQ(make_chime_tone(5).size(), 1u); // the short notes are left out
}

TEST(WindowSignals, FlashesAndChimesOnceWhenPreparingEnds) {
    FakeChime chime;
    set_chime_audio(&chime);
    set_window_title(nullptr, view(qor_setup::kScreenReady, "Ombrelune")); // starting on ready: no chime
    EXPECT_EQ(chime.opens, 0);
    set_window_title(nullptr, view(qor_setup::kScreenPreparing, "5 % \xC2\xB7 Preparing \xE2\x80\x94 Ombrelune"));
    set_window_title(nullptr, view(qor_setup::kScreenReady, "Ombrelune"));
    EXPECT_EQ(chime.opens, 1);
    EXPECT_EQ(chime.inits, 1);
    EXPECT_EQ(chime.queued, 31680 * 2);
    set_window_title(nullptr, view(qor_setup::kScreenReady, "Ombrelune"));
    EXPECT_EQ(chime.opens, 1);
    chime.queued = 0; // drained: the stream closes and the audio the chime started stops
    update_chime();
    EXPECT_EQ(chime.closes, 1);
    EXPECT_EQ(chime.quits, 1);
    stop_chime();
    EXPECT_EQ(chime.closes, 1);

    // Audio that was up before the chime stays up.
    chime.up = true;
    set_window_title(nullptr, view(qor_setup::kScreenPreparing, "9 % \xC2\xB7 Preparing \xE2\x80\x94 Ombrelune"));
    set_window_title(nullptr, view(qor_setup::kScreenReady, "Ombrelune"));
    stop_chime();
    EXPECT_EQ(chime.closes, 2);
    EXPECT_EQ(chime.quits, 1);
    EXPECT_TRUE(chime.up);
    set_chime_audio(nullptr);
}

} // namespace
} // namespace qor_host
