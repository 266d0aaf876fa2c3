/*
 * Checks the two ways of keeping the game in step with the audio queue: bending the playback rate,
 * or waiting for the queue to drain. FakeAudio replaces the device with a plain frame counter, so
 * each test sets a level, calls the pacer and reads back the rate, the drops or the remaining
 * queue. The last tests cover the target, the prebuffer and the choice of pacer by mode name.
 */
#include "host/game/audio_pacing.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace qor_host;

namespace {

struct FakeAudio : AudioLevel {
    uint64_t queued = 0;
    uint64_t dropped = 0;
    double rate = 0;
    uint64_t drain_per_read = 0;
    // Returns the level before draining, so a pacer that polls sees the queue shrink by
    // drain_per_read on each following read. With a drain of 0 the device appears stuck.
    uint64_t queued_frames() override {
        const uint64_t q = queued;
        queued -= std::min(queued, drain_per_read);
        return q;
    }
    uint64_t drop_frames(uint64_t n) override {
        const uint64_t d = std::min(n, queued);
        queued -= d;
        dropped += d;
        return d;
    }
    void set_rate(double r) override { rate = r; }
};

TEST(AudioPacing, RatePacerDropsOnlyBeyond400ms) {
    FakeAudio audio;
    AudioRatePacer pacer(audio, 4800);
    // 400 ms at 48 frames per millisecond is 19200, and exactly that much is still kept.
    audio.queued = 19'200;
    pacer();
    EXPECT_EQ(audio.dropped, 0u);
    audio.queued = 20'000;
    pacer();
    // Past the limit the queue is cut back to the target: 20000 - 4800 = 15200. The smoothed level
    // restarts at the target too, so the rate returns to 1.
    EXPECT_EQ(audio.dropped, 15'200u);
    EXPECT_DOUBLE_EQ(pacer.smoothed(), 4800.0);
    EXPECT_DOUBLE_EQ(audio.rate, 1.0);
}

TEST(AudioPacing, RatePacerBendsWithinHalfAPercent) {
    FakeAudio audio;
    AudioRatePacer pacer(audio, 4800);
    audio.queued = 9000;
    // The level is smoothed, so many calls are needed before the rate settles at its limit.
    for (int i = 0; i < 200; ++i) {
        audio.queued = 9000;
        pacer();
    }
    EXPECT_DOUBLE_EQ(audio.rate, 1.005);
    for (int i = 0; i < 400; ++i) {
        audio.queued = 0;
        pacer();
    }
    EXPECT_DOUBLE_EQ(audio.rate, 0.995);
    // A target of 0 leaves no level to steer by, and the rate stays neutral.
    AudioRatePacer no_target(audio, 0);
    audio.queued = 100;
    no_target();
    EXPECT_DOUBLE_EQ(audio.rate, 1.0);
}

TEST(AudioPacing, WaitPacerGivesUpAfterEightTimeouts) {
    FakeAudio audio;
    AudioWaitPacer pacer(audio, 100);
    audio.queued = 1000;
    audio.drain_per_read = 100;
    pacer(); // drains within the wait
    EXPECT_FALSE(pacer.given_up());
    audio.drain_per_read = 0;
    testing::internal::CaptureStderr();
    // Seven timeouts in a row are tolerated; the eighth, below, turns the pacing off.
    for (int i = 0; i < 7; ++i) {
        audio.queued = 1000;
        pacer();
    }
    EXPECT_FALSE(pacer.given_up());
    pacer();
    EXPECT_TRUE(pacer.given_up());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[qor-spu2] the audio device does not drain: the game is no longer paced by it\n");
}

TEST(AudioPacing, TargetAndPrebuffer) {
    struct Case {
        const char* env;
        uint32_t target, prebuffer;
    };
    // The prebuffer rows fit (target - 10) * 48 held between 48 and 2880: 69 gives 59 * 48 = 2832,
    // 70 reaches the cap and 10 gets the minimum. Values out of range or not numeric fall back to
    // 100 ms.
    const Case cases[] = {{"10", 10, 48},   {"100", 100, 2880},  {"70", 70, 2880}, {"69", 69, 2832},
                          {"5", 100, 2880}, {"2000", 100, 2880}, {"x", 100, 2880}};
    for (const auto& c : cases) {
        ::setenv("QOR_AUDIO_TARGET_MS", c.env, 1);
        EXPECT_EQ(audio_target_ms(), c.target) << c.env;
        EXPECT_EQ(audio_prebuffer_frames(audio_target_ms()), c.prebuffer) << c.env;
    }
    ::unsetenv("QOR_AUDIO_TARGET_MS");
}

} // namespace

TEST(AudioPacing, TheModeChoosesTheStep) {
    struct Case {
        const char* mode;
        bool any;
        bool steers; // sets the rate (rate pacing) rather than waiting for the drain
    } cases[] = {{"0", false, false}, {"wait", true, false}, {"rate", true, true}, {"", true, true},
                 {"other", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        FakeAudio audio;
        audio.queued = 1000;
        audio.drain_per_read = 100;
        const auto step = audio_pacing_step(audio, c.mode, 100);
        // Mode "0" returns an empty function, which must not be called.
        ASSERT_EQ(bool(step), c.any);
        if (!step) continue;
        step();
        // The fake's rate starts at 0, so any other value proves that set_rate was called.
        EXPECT_EQ(audio.rate != 0, c.steers);
        EXPECT_EQ(audio.queued <= 100, !c.steers) << "waiting lets the queue drain to the target";
    }
}
