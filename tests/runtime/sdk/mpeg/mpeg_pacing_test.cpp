// sceMpegGetPicture's pacing on a running scheduler: a guest thread (host functions in the function table)
// asks for the queued pictures one after another, may look away for some vblanks, and notes the vblank at
// which each picture came. Stamps are 90 kHz ticks; one vblank is 1501.5 of them at 59.94 Hz.
#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include "runtime/kernel/ee_scheduler.h"
#include "runtime/module/function_table.h"
#include "runtime/sdk/mpeg/mpeg_handlers.h"
#include "runtime/sdk/mpeg/mpeg_library.h"
#include "runtime/sdk/mpeg/mpeg_stream_events.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace ps2_stubs;
using namespace ee_ctx;

namespace {

constexpr uint32_t kStart = 0x004FFFF0, kAsk = 0x00500000, kGot = 0x00500010;
// The first picture is asked for at this vblank, so that a clock moved back stays above 0.
constexpr uint64_t kFirstVblank = 4;
constexpr uint32_t kRecord = 0x4000, kImage = 0x100000;
constexpr int64_t kWrap = int64_t{1} << 33;

struct Case {
    const char* name;
    std::vector<int64_t> pts;  // -1: a picture without a stamp
    uint64_t pause = 0;        // vblanks the thread looks away after the first picture
    std::vector<uint64_t> at;  // vblanks after the first picture at which each one came
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// What the guest thread's functions see; one run at a time.
struct Deliveries {
    size_t pictures = 0;
    uint64_t pause = 0;
    std::vector<uint64_t> vblanks;
    std::vector<uint32_t> frame_counts;
};
Deliveries* g_seen = nullptr;

void start(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    set_pc(*ctx, kAsk);
    runtime->eeScheduler()->ensureCurrentThread(ctx, rdram);
    runtime->eeScheduler()->blockOnHostEvent(kFirstVblank - 1, -1, nullptr);
}

void ask(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    set_pc(*ctx, kGot);
    set_gpr_u64(*ctx, kA0, kRecord);
    set_gpr_u64(*ctx, kA1, kImage);
    set_gpr_u64(*ctx, kA2, 0);
    sceMpegGetPicture(rdram, ctx, runtime); // blocks the thread until the picture is due
}

void got(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& s = *runtime->eeScheduler();
    uint32_t frame = 0;
    std::memcpy(&frame, rdram + kRecord + 8, 4);
    g_seen->vblanks.push_back(s.vblankCount());
    g_seen->frame_counts.push_back(frame);
    set_pc(*ctx, kAsk);
    if (g_seen->vblanks.size() == g_seen->pictures) {
        s.requestStop();
        return;
    }
    if (g_seen->vblanks.size() == 1 && g_seen->pause) {
        s.ensureCurrentThread(ctx, rdram);
        s.blockOnHostEvent(g_seen->vblanks[0] + g_seen->pause - 1, -1, nullptr);
    }
}

class MpegPacingTest : public SdkHandlerTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        SdkHandlerTest::SetUp();
        mpeg_reset_all();
        ASSERT_TRUE(replaceFunction(kStart, &start));
        ASSERT_TRUE(replaceFunction(kAsk, &ask));
        ASSERT_TRUE(replaceFunction(kGot, &got));
    }
    void TearDown() override {
        replaceFunction(kStart, nullptr);
        replaceFunction(kAsk, nullptr);
        replaceFunction(kGot, nullptr);
        mpeg_reset_all();
        g_seen = nullptr;
    }
};

TEST_P(MpegPacingTest, PicturesComeWhenTheirStampsAreDue) {
    const Case& c = GetParam();
    {
        MpegLibrary& l = mpeg_library();
        std::lock_guard<std::mutex> lock(l.mutex);
        MpegState& s = l.stateFor(kRecord); // 29.97 pictures a second: two vblanks each
        ASSERT_EQ(s.picture_period, 2 * kVblank);
        for (int64_t pts : c.pts) {
            MpegPicture p;
            p.width = p.height = 16;
            p.pts = pts;
            p.rgba.assign(16 * 16 * 4, 0x40);
            s.picture_queue.push_back(std::move(p));
        }
    }
    Deliveries seen;
    seen.pictures = c.pts.size();
    seen.pause = c.pause;
    g_seen = &seen;
    R5900Context main{};
    set_pc(main, kStart);
    set_gpr_u64(main, kSp, kStack);
    EeScheduler& s = *runtime->eeScheduler();
    s.reset(rdram, main);
    s.run();

    ASSERT_EQ(seen.vblanks.size(), c.pts.size());
    EXPECT_EQ(seen.vblanks[0], kFirstVblank);
    std::vector<uint64_t> at;
    for (uint64_t v : seen.vblanks) at.push_back(v - seen.vblanks[0]);
    EXPECT_EQ(at, c.at);
    for (uint32_t i = 0; i < seen.frame_counts.size(); ++i) EXPECT_EQ(seen.frame_counts[i], i);
    EXPECT_EQ(word(kImage), 0x80404040u) << "the last picture was written";
}

const Case kCases[] = {
    {"StampsThreeThousandAndThreeTicksApartAreTwoVblanksApart", {90000, 93003, 96006, 99009}, 0, {0, 2, 4, 6}},
    {"StampsWrapAtTwoToTheThirtyThree", {kWrap - 3003, 0, 3003}, 0, {0, 2, 4}},
    // 2^33 - 3003 past the base is 3003 before it: late by one picture, so at once, and the clock moves on.
    {"AStampJustBelowTheWrapIsEarlierThanTheBase", {1000, 1000 + kWrap - 3003, 4003}, 0, {0, 0, 4}},
    {"ALatePictureComesAtOnceAndMovesTheClock", {90000, 93003, 96006}, 8, {0, 8, 10}},
    {"LessThanOnePictureLateKeepsTheClock", {90000, 93003, 96006}, 3, {0, 3, 4}},
    {"PicturesWithoutStampsComeOnePeriodApart", {-1, -1, -1}, 0, {0, 2, 4}},
};

INSTANTIATE_TEST_SUITE_P(Mpeg, MpegPacingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
