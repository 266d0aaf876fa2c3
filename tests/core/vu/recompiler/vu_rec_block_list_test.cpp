// The block lists of one start pair: quick keys for states that read no flag, whole-state comparison
// (most recently found first) for those that do, and the status-flag option's wider quick match.

#include <gtest/gtest.h>

#include <memory>

#include "core/vu/recompiler/vu_rec_state.h"

namespace {

using namespace qor::vu::rec;

PipelineState state(u8 exact, u8 slots, u8 q = 0) {
    PipelineState s{};
    s.exactMatch = exact;
    s.flagSlots = slots;
    s.q = q;
    return s;
}

// The entry is a plain number cast to a pointer. It serves as a label to recognise the block by
// and is never called or read through.
BlockRecord record(const PipelineState& s, uintptr_t entry) {
    BlockRecord r{};
    r.pState = s;
    r.entry = reinterpret_cast<u8*>(entry);
    return r;
}

TEST(VuRecBlockList, QuickKeyCoversTheFirstEightBytes) {
    PipelineState s = state(0, 0x04, 3);
    s.r = 0x7F;
    // The key is the state's first eight bytes read as a little-endian number: exactMatch in byte
    // 0, flagSlots 0x04 in byte 1, q 3 in byte 2 and r 0x7F in the top byte.
    EXPECT_EQ(s.quickKey(), 0x7F00'0000'0003'0400ull);
}

TEST(VuRecBlockList, SearchAndAddCases) {
    struct Case {
        const char* name;
        PipelineState stored;
        PipelineState searched;
        bool hack;
        bool found;
    };
    PipelineState late_q = state(0, 0, 1);
    late_q.vf[3] = 0x0020;  // beyond the quick key: a quick search does not look at it
    PipelineState full_other = state(kExactStatus, 0);
    full_other.vi[4] = 2;
    // With the option on, the quick comparison ignores the status slot and the clip exact bit but
    // still compares the MAC slot. A searched state with an exact bit is compared as a whole
    // against the exact blocks only, so a quick block is not returned for it.
    const Case cases[] = {
        {"equal quick keys", state(0, 0x10), state(0, 0x10), false, true},
        {"other MAC slot", state(0, 0x10), state(0, 0x20), false, false},
        {"status slot differs, option off", state(0, 0x04), state(0, 0x08), false, false},
        {"status slot differs, option on", state(0, 0x04), state(0, 0x08), true, true},
        {"clip exact bit differs, option on", state(kExactClip, 0), state(0, 0), true, true},
        {"clip exact bit differs, option off", state(kExactClip, 0), state(0, 0), false, false},
        {"MAC slot differs, option on", state(0, 0x10), state(0, 0x20), true, false},
        {"quick search ignores the tail", state(0, 0, 1), late_q, false, true},
        {"exact search compares the tail", state(kExactStatus, 0), full_other, false, false},
        {"exact search, equal", full_other, full_other, true, true},
        {"exact state never in the quick lookup", state(0, 0), state(kExactMac, 0), true, false},
    };
    for (const Case& c : cases) {
        BlockList list;
        list.add(record(c.stored, 0x1000), c.hack);
        BlockRecord* found = list.search(c.searched, c.hack);
        EXPECT_EQ(found != nullptr, c.found) << c.name;
    }
}

TEST(VuRecBlockList, AddKeepsOneBlockPerStateAndCountsEachList) {
    BlockList list;
    BlockRecord* a = list.add(record(state(0, 0x10), 0x1000), false);
    // The state is already present, so the first block is returned and the new record is dropped:
    // the entry stays 0x1000 and no count grows.
    BlockRecord* again = list.add(record(state(0, 0x10), 0x2000), false);
    EXPECT_EQ(a, again);
    EXPECT_EQ(a->entry, reinterpret_cast<u8*>(0x1000));
    list.add(record(state(kExactClip, 0x40), 0x3000), false);
    list.add(record(state(0, 0x20), 0x4000), false);
    EXPECT_EQ(list.quickCount, 2);
    EXPECT_EQ(list.fullCount, 1);
    // The lookup holds a key for every block, exact ones too, in the order they were added. The
    // exact block came second, so its key is at index 1.
    ASSERT_EQ(list.lookup.size(), 3u);
    EXPECT_EQ(list.lookup[1].key, state(kExactClip, 0x40).quickKey());
}

TEST(VuRecBlockList, ExactFindMovesTheBlockToTheHead) {
    BlockList list;
    PipelineState s[3];
    for (int i = 0; i < 3; i++) {
        // The three states differ only in their MAC slot, 0x00, 0x10 and 0x20, which is enough for
        // whole-state comparison to keep them apart.
        s[i] = state(kExactMac, u8(i << 4));
        list.add(record(s[i], 0x1000 + i), false);
    }
    ASSERT_EQ(list.fullHead->block.entry, reinterpret_cast<u8*>(0x1000));
    // The order 0, 1, 2 becomes 2, 0, 1. Taking the block from the end means the tail must step
    // back to block 1.
    BlockRecord* last = list.search(s[2], false);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(&list.fullHead->block, last);
    EXPECT_EQ(list.fullTail->block.entry, reinterpret_cast<u8*>(0x1001));
    // Block 1 is the tail by now, so this find moves the tail again and leaves the order 1, 2, 0.
    BlockRecord* middle = list.search(s[1], false);
    EXPECT_EQ(middle, &list.fullHead->block);
    EXPECT_EQ(list.fullTail->block.entry, reinterpret_cast<u8*>(0x1000));
    // Walking from the head to null shows that relinking neither lost a block nor closed the list
    // into a ring.
    int links = 0;
    for (BlockLink* l = list.fullHead; l; l = l->next) links++;
    EXPECT_EQ(links, 3);
    // A state added after the moves goes to the tail.
    list.add(record(state(kExactMac, 0xC0), 0x2000), false);
    EXPECT_EQ(list.fullTail->block.entry, reinterpret_cast<u8*>(0x2000));
}

TEST(VuRecBlockList, PairsWrapAtTheEndOfMicroMemory) {
    auto s = std::make_unique<VuRecState>();
    s->microMemWords = 4096;
    s->microWordMask = 4095;
    // 4094 + 2 = 4096 wraps to word 0. In the next check 4096 + 6 wraps to word 6, which belongs
    // to pair 3.
    EXPECT_EQ(next_word(*s, 4094, 2), 0u);
    EXPECT_EQ(pair_of(*s, 4096 + 6), 3u);
}

}  // namespace
