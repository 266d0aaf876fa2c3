// A joiner's hashes go out again with every resend until the game has passed them by the hash window.
#include <gtest/gtest.h>

#include "net/session/netplay_impl.h"
#include "tests/net/support/netplay_peers.h"

namespace {

using namespace qor_net;
using namespace qor_net_test;

// Completes every frame in order after the one already confirmed, with neutral inputs for two
// players, so that the confirmed frame reaches the one given.
void confirm_up_to(FrameInputTable& table, uint32_t last) {
    std::vector<NetInput> inputs(2, neutral_input());
    for (uint32_t f = table.confirmedFrame() + 1; f <= last; ++f) table.complete(f, inputs.data());
}

// A hash is dropped once the confirmed frame reaches its own frame plus the window: with a window
// of 120, the hash of frame 120 stays at 239 and goes at 240.
TEST(PendingHashes, KeptUntilTheWindowHasPassedAndNeverMoreThanSixteen) {
    struct Case {
        int window;
        uint32_t confirmed;
        std::vector<uint32_t> submitted;
        std::vector<uint32_t> kept;
    };
    // Frames 120 to 2400. Under the huge window only the limit of sixteen applies, which drops the
    // four oldest and keeps 600 to 2400.
    std::vector<uint32_t> twenty;
    for (uint32_t i = 1; i <= 20; ++i) twenty.push_back(i * 120);
    const Case cases[] = {
        {120, 239, {120}, {120}},
        {120, 240, {120}, {}},
        {120, 240, {120, 240}, {240}},
        {0, 121, {120}, {}}, // a window of 0 counts as 1
        {0, 120, {120}, {120}},
        {100000, 1, twenty, std::vector<uint32_t>(twenty.begin() + 4, twenty.end())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.window << ", confirmed " << c.confirmed);
        NetplayConfig config = joiner_config(7877, 1);
        config.hash_window = c.window;
        Netplay::Impl s(config, loopback_transport());
        // No lobby runs here, so the frame table is put in place by hand before trimming reads the
        // confirmed frame.
        s.frames = std::make_unique<FrameInputTable>(2, 1, 1);
        confirm_up_to(*s.frames, c.confirmed);
        for (const uint32_t f : c.submitted) s.pending_hashes.push_back({f, f});
        s.trimPendingHashes();
        std::vector<uint32_t> kept;
        for (const PendingHash& h : s.pending_hashes) kept.push_back(h.frame);
        EXPECT_EQ(kept, c.kept);
    }
}

} // namespace
