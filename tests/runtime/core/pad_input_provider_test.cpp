// The pad provider contract and the guest's 32-byte pad block.
#include "runtime/core/pad_input_provider.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qor_runtime;

namespace {
// The port and slot of each query that reached the provider; an empty list proves a request was
// stopped before it.
struct Queries {
    std::vector<std::pair<int, int>> seen;
};
// Answers with values that can be found again in the block: one cleared button bit, one full axis
// and one full pressure.
void query(void* ctx, int port, int slot, PadInputState* out) {
    static_cast<Queries*>(ctx)->seen.emplace_back(port, slot);
    out->connected = 1;
    out->buttons = 0xBFFF;
    out->axes[2] = 0xFF;
    out->pressure_valid = 1;
    out->pressure[6] = 0xFF;
}
} // namespace

TEST(PadInputProvider, NoProviderGivesTheNeutralBlock) {
    PadInputProviderSlot slot;
    // Eight bytes longer than the pad block and filled with 0xCC, so a write past byte 31 would
    // show.
    uint8_t block[40];
    std::fill(std::begin(block), std::end(block), 0xCC);
    EXPECT_EQ(pad_read_block(slot, 0, 0, block, sizeof block), 0);
    const uint8_t expect[8] = {0x01, 0x73, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80};
    EXPECT_TRUE(std::equal(expect, expect + 8, block));
    for (int i = 8; i < 32; ++i)
        EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(block[32], 0xCC);
    // One byte too short: the call must leave the buffer alone instead of writing part of a block.
    uint8_t small[31] = {};
    EXPECT_EQ(pad_read_block(slot, 0, 0, small, 31), 0);
    EXPECT_EQ(small[0], 0);
}

TEST(PadInputProvider, CountsAreCutAndOutOfRangeSlotsStayNeutral) {
    Queries q;
    PadInputProvider rec;
    rec.context = &q;
    rec.ports = 3;
    // More than the limits allow: 3 ports are cut to 2, and 6 slots to 4.
    rec.slots[0] = 6;
    rec.slots[1] = 6;
    rec.query = query;
    PadInputProviderSlot slot;
    set_pad_input_provider(slot, &rec);
    EXPECT_TRUE(slot.enabled);
    EXPECT_EQ(slot.provider.ports, 2u);
    EXPECT_EQ(slot.provider.slots[1], 4u);
    PadInputState s;
    // Slot 4 is one past the last index after the cut, so the provider is not asked and the state
    // reads neutral.
    pad_input_query(slot, 1, 4, &s);
    EXPECT_TRUE(q.seen.empty());
    EXPECT_EQ(s.buttons, 0xFFFF);
    pad_input_query(slot, -1, 0, &s);
    EXPECT_TRUE(q.seen.empty());
    uint8_t block[32];
    EXPECT_EQ(pad_read_block(slot, 1, 3, block, 32), 1);
    EXPECT_EQ(q.seen.back(), std::make_pair(1, 3));
    // The buttons 0xBFFF lie with the high byte at 3, the axes start at byte 4 and the pressures
    // at 8, so axis 2 is byte 6 and pressure 6 is byte 14.
    EXPECT_EQ(block[3], 0xBF);
    EXPECT_EQ(block[6], 0xFF);
    EXPECT_EQ(block[8 + 6], 0xFF);
    // One port: port 1 has no slots.
    rec.ports = 1;
    set_pad_input_provider(slot, &rec);
    EXPECT_EQ(slot.provider.slots[1], 0u);
    // A provider without a query function counts as none.
    rec.query = nullptr;
    set_pad_input_provider(slot, &rec);
    EXPECT_FALSE(slot.enabled);
}
