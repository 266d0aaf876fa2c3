// The savestate hook: both units' last pipeline states go out and come back in unit order, and a
// savestate too short for them reports failure.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/vu/recompiler/vu_rec_freeze.h"

namespace {

using namespace qor::vu::rec;

void fill(PipelineState& p, u8 seed) {
    auto* bytes = reinterpret_cast<u8*>(&p);
    for (size_t i = 0; i < sizeof p; i++) bytes[i] = u8(seed + i * 7);
}

TEST(VuRecFreeze, PipelineStatesRoundTripInUnitOrder) {
    auto vu0 = std::make_unique<VuRecState>(), vu1 = std::make_unique<VuRecState>();
    fill(vu0->prog.lastState, 1);
    fill(vu1->prog.lastState, 100);
    std::vector<u8> bytes;
    memSavingState save(bytes);
    ASSERT_TRUE(freezePipelineStates(save, *vu0, *vu1));
    ASSERT_EQ(bytes.size(), 2 * sizeof(PipelineState));
    EXPECT_EQ(std::memcmp(bytes.data(), &vu0->prog.lastState, 96), 0) << "VU0 goes first";
    EXPECT_EQ(std::memcmp(bytes.data() + 96, &vu1->prog.lastState, 96), 0);

    auto in0 = std::make_unique<VuRecState>(), in1 = std::make_unique<VuRecState>();
    memLoadingState load(bytes);
    ASSERT_TRUE(freezePipelineStates(load, *in0, *in1));
    EXPECT_EQ(std::memcmp(&in0->prog.lastState, &vu0->prog.lastState, 96), 0);
    EXPECT_EQ(std::memcmp(&in1->prog.lastState, &vu1->prog.lastState, 96), 0);
}

TEST(VuRecFreeze, AShortSavestateFailsAndLeavesNoStaleState) {
    struct Case {
        const char* name;
        size_t bytes;
    };
    const Case cases[] = {{"empty", 0}, {"only VU0's", 96}, {"one byte short", 191}};
    for (const Case& c : cases) {
        auto vu0 = std::make_unique<VuRecState>(), vu1 = std::make_unique<VuRecState>();
        fill(vu0->prog.lastState, 3);
        fill(vu1->prog.lastState, 9);
        std::vector<u8> bytes(c.bytes, 0x5A);
        memLoadingState load(bytes);
        EXPECT_FALSE(freezePipelineStates(load, *vu0, *vu1)) << c.name;
        // What could not be read is zero, never the state of the run before the load.
        const PipelineState zero{};
        EXPECT_EQ(std::memcmp(&vu1->prog.lastState, &zero, 96), 0) << c.name;
    }
}

}  // namespace
