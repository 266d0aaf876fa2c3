// The simulated streaming drive: sectors produced per vblank at the read mode's rate, bounded by the ring
// and the file, delivered in whole banks; and the stream calls' own answers.
#include "runtime/sdk/cdvd/cd_handlers.h"
#include "runtime/sdk/cdvd/cd_stream_clock.h"
#include "runtime/kernel/ee_context.h"

#include <gtest/gtest.h>

using namespace ps2_stubs;
using namespace ee_ctx;

namespace {

// Checks the stream clock on hand-set states, then the stream calls through guest registers. The
// clock tests take a running state from started(), advance it to a given vblank number and compare
// the sectors produced and the fraction carried over. The vblank is an argument, so no real time
// passes and the sums are exact. The last test goes through call(), which gives each handler a
// fresh register context.
CdStreamState started(uint16_t rate) {
    CdStreamState s;
    s.started = true;
    s.rate = rate;
    return s;
}

TEST(CdStreamClock, ProductionPerVblankFollowsTheRateAndTheRing) {
    const CdDriveState open;
    CdStreamState s = started(2700);
    s.advance(1, open);
    // At 60000/1001 vblanks a second, 2700 * 1001 = 2702700 is 45 sectors of 60000 with 2700
    // carried over.
    EXPECT_EQ(s.produced, 45u);
    EXPECT_EQ(s.fraction, 2700u);
    // A second vblank would make 90 sectors; the count stops at 64 and the carry is dropped with
    // it.
    s.advance(2, open);
    EXPECT_EQ(s.produced, 64u); // the ring is full
    EXPECT_EQ(s.fraction, 0u);
    CdStreamState slow = started(675);
    slow.advance(1, open);
    EXPECT_EQ(slow.produced, 11u);
    EXPECT_EQ(slow.fraction, 675u * 1001 - 11 * 60000);
}

TEST(CdStreamClock, DeliveriesAreWholeBanksUnlessTheFileEnds) {
    const struct {
        const char* what;
        uint32_t windowEnd;
        uint32_t want;
    } cases[] = {
        {"the file goes on", 0x100000 + 100, 32},
        {"those sectors end the file", 0x100000 + 45, 45},
        {"no window", kCdNoEnd, 32},
    };
    for (const auto& c : cases) {
        CdDriveState drive;
        drive.readPosition = 0x100000;
        drive.windowEnd = c.windowEnd;
        CdStreamState s = started(2700);
        // One vblank gives 45 sectors, cut to 32 unless the window ends exactly there.
        EXPECT_EQ(s.deliverable(1, drive), c.want) << c.what;
    }
}

TEST(CdStreamClock, APausedDriveProducesNothingAndWakeTimesCoverTheNeed) {
    const CdDriveState open;
    CdStreamState s = started(2700);
    s.paused = true;
    s.advance(10, open);
    EXPECT_EQ(s.produced, 0u);
    s.paused = false;
    // Makes the next advance span one vblank, 10 to 11.
    s.lastVblank = 10;
    s.advance(11, open);
    EXPECT_EQ(s.produced, 45u);
    const CdStreamState fresh = started(2700);
    EXPECT_EQ(fresh.wakeVblank(5, 16), 6u);
    // One vblank yields 45, short of 64, so the wake is two vblanks after 5.
    EXPECT_EQ(fresh.wakeVblank(5, 64), 7u);
    EXPECT_EQ(fresh.wakeVblank(5, 0), 5u);
}

int64_t call(void (*f)(uint8_t*, R5900Context*, PS2Runtime*), std::initializer_list<uint32_t> args) {
    R5900Context ctx{};
    unsigned r = kA0;
    for (uint32_t a : args)
        set_gpr_u64(ctx, r++, a);
    // Guest memory and runtime are null here, so only calls that need neither can be tested this
    // way.
    f(nullptr, &ctx, nullptr);
    return static_cast<int64_t>(gpr_u64(ctx, kV0));
}

TEST(CdStreamCalls, InitRefusesMoreBanksThanSectors) {
    EXPECT_EQ(call(sceCdStInit, {4, 8, 0x80000}), 0);
    EXPECT_EQ(call(sceCdStInit, {10, 4, 0}), 0);
    EXPECT_EQ(call(sceCdStInit, {10, 4, 0x80000}), 1);
    EXPECT_EQ(call(sceCdStRead, {4, 0x1000, 0, 0}), 0); // not started
    EXPECT_EQ(call(sceCdStStat, {}), 0);
    EXPECT_EQ(call(sceCdStPause, {}), 1);
    EXPECT_EQ(call(sceCdStResume, {}), 1);
    EXPECT_EQ(call(sceCdStStop, {}), 1);
}

} // namespace
