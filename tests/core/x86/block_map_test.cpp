// The block map: ordered records, lookups at the edges, links patched on New and Remove, growth.
#include <gtest/gtest.h>

#include "core/x86/blocks/BlockMap.h"

#include <cstring>

namespace {

s32 displacement(const s32& d) {
    s32 v;
    std::memcpy(&v, &d, sizeof v);
    return v;
}
// A displacement counts from the end of its own four-byte field, as in an x86 near jump: a field
// at 0x100 holding 0x1C leads to 0x120.
const u8* jump_target(const s32& d) {
    return reinterpret_cast<const u8*>(&d) + 4 + displacement(d);
}

// The buffers stand for generated code and are never run; only their addresses matter. Keeping
// them in one object with the links keeps the distances within an s32.
struct Code {
    u8 compile[16];
    u8 block_a[16];
    u8 block_b[16];
    s32 link1 = 0, link2 = 0;
};

TEST(BlockMap, LastIndexAndGetAtTheEdges) {
    BlockMap map;
    EXPECT_EQ(map.LastIndex(0x1000), -1);
    u8 code[4];
    map.New(0x2000, code)->size = 4;
    // One record: index 0 whatever the address, and Get checks the record.
    EXPECT_EQ(map.LastIndex(0x1000), 0);
    // The size counts four-byte words, so the block covers 0x2000 up to but not including 0x2010.
    EXPECT_EQ(map.Get(0x1000), nullptr);
    EXPECT_NE(map.Get(0x200C), nullptr);
    EXPECT_EQ(map.Get(0x2010), nullptr);
    // 0x3000 goes in before 0x2800, so the order checked below must come from the map.
    map.New(0x3000, code)->size = 1;
    map.New(0x2800, code)->size = 1;
    struct Case {
        u32 pc;
        s32 index;
    };
    // The index is that of the last record starting at or below the address, whatever its size:
    // 0x27FC is past the first block's end and still gives 0, as does 0x0FFF, below them all.
    for (const Case c : {Case{0x0FFF, 0}, Case{0x2000, 0}, Case{0x27FC, 0}, Case{0x2800, 1}, Case{0x2FFF, 1},
                         Case{0x3000, 2}, Case{0xFFFFFFFF, 2}})
        EXPECT_EQ(map.LastIndex(c.pc), c.index) << std::hex << c.pc;
    EXPECT_EQ(map[0]->startpc, 0x2000u);
    EXPECT_EQ(map[1]->startpc, 0x2800u);
    EXPECT_EQ(map[2]->startpc, 0x3000u);
    EXPECT_EQ(map[3], nullptr);
    EXPECT_EQ(map[-1], nullptr);
}

TEST(BlockMap, LinksFollowNewAndRemove) {
    BlockMap map;
    Code c;
    map.SetCompileTarget(c.compile);
    map.Link(0x4000, &c.link1);
    map.Link(0x4000, &c.link2);
    EXPECT_EQ(jump_target(c.link1), c.compile);
    map.New(0x4000, c.block_a)->size = 2;
    EXPECT_EQ(jump_target(c.link1), c.block_a);
    EXPECT_EQ(jump_target(c.link2), c.block_a);
    // A link made once the block exists points at it at once.
    s32 link3 = 0;
    map.Link(0x4000, &link3);
    EXPECT_EQ(jump_target(link3), c.block_a);
    // Both bounds are inclusive, so this removes one record. Its links stay known to the map,
    // which lets the later New patch link2 without another Link.
    map.Remove(0, 0);
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(jump_target(c.link1), c.compile);
    EXPECT_EQ(jump_target(link3), c.compile);
    map.New(0x4000, c.block_b);
    EXPECT_EQ(jump_target(c.link2), c.block_b);
}

TEST(BlockMap, GrowsPastItsInitialCapacityKeepingRecords) {
    BlockMap map;
    u8 code[1];
    for (s32 i = 0; i < BlockMap::kInitialCapacity - 1; i++) map.New(static_cast<u32>(i) * 8, code)->size = 2;
    EXPECT_EQ(map.Capacity(), BlockMap::kInitialCapacity);
    // This insertion brings the count up to the initial capacity, and that already triggers
    // growth.
    map.New(0xFFFF0000, code);
    EXPECT_EQ(map.Capacity(), BlockMap::kInitialCapacity + BlockMap::kGrowth);
    ASSERT_EQ(map.Count(), BlockMap::kInitialCapacity);
    for (s32 i = 0; i < BlockMap::kInitialCapacity - 1; i++) ASSERT_EQ(map[i]->startpc, static_cast<u32>(i) * 8);
    EXPECT_EQ(map.Get(0x1008)->startpc, 0x1008u);
}

} // namespace
