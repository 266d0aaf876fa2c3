// The index list under the texture pool and the texture caches: indices survive growth and erasure.
#include "GS/Renderers/Common/GSFastList.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Tests a doubly ended list whose elements live in numbered slots. InsertFront returns the slot
// index, callers keep that index as their handle, and it must stay valid while the list grows or
// other elements are erased. Index 0 is never given to an element and signals a refused insertion.
// The tests therefore mirror the list in a map from index to value and compare the two after
// growth, clearing, erasure and unordered walks.
TEST(GSFastList, GrowsToItsLimitKeepingEveryIndex) {
    GSFastList<u32> list;
    EXPECT_EQ(list.capacity(), 4);
    std::map<u16, u32> stored;
    std::vector<u16> capacities{list.capacity()};
    // One slot is not available to elements, so the full capacity of 65535 holds 65534.
    for (u32 v = 0; v < 65534; ++v) {
        const u16 index = list.InsertFront(v);
        ASSERT_NE(index, 0) << v;
        ASSERT_TRUE(stored.emplace(index, v).second) << "index handed out twice: " << index;
        if (list.capacity() != capacities.back()) capacities.push_back(list.capacity());
    }
    // Capacity doubles up to 32768; the next doubling, 65536, does not fit in a u16, so the last
    // step stops at 65535.
    const std::vector<u16> expected{4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65535};
    EXPECT_EQ(capacities, expected);
    EXPECT_EQ(list.size(), 65534);
    for (const auto& [index, v] : stored) ASSERT_EQ(list.At(index), v) << index;
    EXPECT_EQ(list.Front(), 65533u);
    EXPECT_EQ(list.Back(), 0u);

    // One more is refused with one error line; the list and the process go on.
    LogCapture log;
    EXPECT_EQ(list.InsertFront(99), 0);
    EXPECT_EQ(list.size(), 65534);
    EXPECT_EQ(list.Front(), 65533u);
    const std::vector<std::string> lines = log.texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("FastList size maxed out"), std::string::npos) << lines[0];
    // A refusal is not final: a single erased slot is enough for the next insertion.
    list.EraseIndex(list.FrontIndex());
    EXPECT_NE(list.InsertFront(100), 0) << "room again after an erasure";
}

// Emptied keeping its room, a list takes as many again without growing, and holds only the new elements.
TEST(GSFastList, ListClearedKeepingItsRoomRefillsWithoutGrowing) {
    GSFastList<u32> list;
    // 300 elements and the unavailable slot need 301, so doubling from 4 ends at 512.
    for (u32 v = 0; v < 300; ++v) ASSERT_NE(list.InsertFront(v), 0);
    const u16 grown = list.capacity();
    ASSERT_EQ(grown, 512);
    list.ClearKeepingRoom();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), grown);
    EXPECT_FALSE(list.begin() != list.end());
    int met = 0;
    list.ForEachUnordered([&](u16, u32) { ++met; });
    EXPECT_EQ(met, 0);
    std::map<u16, u32> stored;
    // 512 slots take 511 elements, one short of the point where the list would grow. The last
    // value is then 1000 + 512 - 2 = 1510.
    for (u32 v = 1000; v < 1000 + grown - 1; ++v) {
        const u16 index = list.InsertFront(v);
        ASSERT_NE(index, 0) << v;
        ASSERT_TRUE(stored.emplace(index, v).second) << "index handed out twice: " << index;
    }
    EXPECT_EQ(list.capacity(), grown) << "refilled to its old size without growing";
    for (const auto& [index, v] : stored) ASSERT_EQ(list.At(index), v) << index;
    EXPECT_EQ(list.Front(), 1000u + grown - 2);
    EXPECT_EQ(list.Back(), 1000u);
    std::vector<u32> walked;
    for (u32 v : list) walked.push_back(v);
    EXPECT_EQ(walked.size(), stored.size());
}

TEST(GSFastList, ErasedIndicesComeBackAndOrderIsNewestFirst) {
    GSFastList<u32> list;
    const u16 a = list.InsertFront(1), b = list.InsertFront(2), c = list.InsertFront(3);
    list.EraseIndex(b);
    std::vector<u32> walk;
    for (u32 v : list) walk.push_back(v);
    EXPECT_EQ(walk, (std::vector<u32>{3, 1}));
    EXPECT_EQ(list.InsertFront(4), b) << "the freed index is the next one used";
    list.EraseIndex(a);
    list.EraseIndex(c);
    // Value 4 is the only one left, so it is now the back although it was inserted at the front.
    EXPECT_EQ(list.Back(), 4u);
    list.Clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), 4);
    EXPECT_EQ(list.begin().Index(), list.end().Index());
}

// The walk in slot order meets every element once and no erased one, across growth, and the element it is at
// may be erased.
TEST(GSFastList, TheUnorderedWalkMeetsEveryElementOnce) {
    GSFastList<u32> list;
    std::map<u16, u32> live;
    for (u32 v = 0; v < 300; ++v) live.emplace(list.InsertFront(v), v);
    // Erasing every third value leaves 100 holes among the slots, which the walk must pass over.
    for (u32 v = 0; v < 300; v += 3) {
        const auto it = std::find_if(live.begin(), live.end(), [&](const auto& e) { return e.second == v; });
        list.EraseIndex(it->first);
        live.erase(it);
    }
    std::map<u16, u32> met;
    list.ForEachUnordered([&](u16 index, u32 v) {
        EXPECT_TRUE(met.emplace(index, v).second) << "met twice: " << index;
        // The erased element is the one the walk is at. Only the list loses it; live keeps its
        // even values, so met must still equal live.
        if (v % 2 == 0) list.EraseIndex(index);
    });
    EXPECT_EQ(met, live);
    std::vector<u32> rest;
    for (u32 v : list) rest.push_back(v);
    for (u32 v : rest) EXPECT_EQ(v % 2, 1u) << v;
    // Of the 150 odd values, the 50 multiples of 3 were erased earlier, so 100 should remain in
    // both the ordered walk and the size.
    size_t odd = 0;
    for (const auto& [index, v] : live) odd += v % 2;
    EXPECT_EQ(rest.size(), odd);
    EXPECT_EQ(list.size(), odd);
}

} // namespace
