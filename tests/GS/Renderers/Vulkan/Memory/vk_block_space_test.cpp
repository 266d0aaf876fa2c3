/*
 * Checks the block allocator's placement twice: against a table of hand-worked sequences, and
 * against a map of live ranges under random load. Both tests drive Allocate and Free on a fresh
 * VKBlockSpace and judge the returned offsets and the number of free ranges left. The rules at
 * stake are alignment, merging of neighbouring free ranges, and keeping linear and optimal
 * resources off a shared granularity page.
 */
#include "GS/Renderers/Vulkan/Memory/VKBlockSpace.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

constexpr auto L = VKResourceTiling::Linear;
constexpr auto O = VKResourceTiling::Optimal;

struct Step {
    bool free; // else allocate
    // A free step puts the offset here, and its other fields are ignored.
    VKBlockSpace::Size size_or_offset, alignment;
    VKResourceTiling tiling;
    std::optional<VKBlockSpace::Size> want; // the offset placed
};

} // namespace

TEST(VulkanBlockSpace, PlacesResourcesByAlignmentGranularityAndMergedFreeRanges) {
    struct Case {
        const char* what;
        VKBlockSpace::Size block, granularity;
        std::vector<Step> steps;
        std::size_t free_ranges_after;
    } cases[] = {
        {"first fit packs in order", 1024, 1, {{false, 100, 1, L, 0}, {false, 100, 1, L, 100}, {false, 824, 1, L, 200}}, 0},
        {"alignment leaves a gap that later fits", 1024, 1,
         {{false, 10, 1, L, 0}, {false, 64, 256, L, 256}, {false, 200, 8, L, 16}}, 3},
        {"a full block refuses", 256, 1, {{false, 256, 1, L, 0}, {false, 1, 1, L, std::nullopt}}, 0},
        {"too large refuses", 256, 1, {{false, 257, 1, L, std::nullopt}}, 1},
        {"optimal after linear moves to the next page", 4096, 1024,
         {{false, 100, 4, L, 0}, {false, 100, 4, O, 1024}, {false, 100, 4, O, 1124}}, 2},
        {"same tiling shares a page", 4096, 1024, {{false, 100, 4, O, 0}, {false, 100, 4, O, 100}}, 1},
        {"linear may not end on the page of the optimal image after it", 4096, 1024,
         {{false, 1024, 1, O, 0}, {false, 100, 1, O, 1024}, {false, 100, 1, O, 1124}, {true, 1024, 0, L, 0},
          {false, 50, 1, L, 2048}}, 3},
        {"freeing the middle merges both sides", 300, 1,
         {{false, 100, 1, L, 0}, {false, 100, 1, L, 100}, {false, 100, 1, L, 200}, {true, 0, 0, L, 0},
          {true, 200, 0, L, 0}, {true, 100, 0, L, 0}, {false, 300, 1, L, 0}}, 0},
        {"a freed range is reused", 300, 1,
         {{false, 100, 1, L, 0}, {false, 100, 1, L, 100}, {true, 0, 0, L, 0}, {false, 50, 1, L, 0}}, 2},
    };
    // In the alignment case, 10 bytes at 0 and 64 at 256 leave a gap from 10; aligned to 8 it
    // starts at 16, and 200 bytes end at 216. The free ranges are then 10-16, 216-256 and
    // 320-1024, hence 3.
    for (const Case& c : cases) {
        VKBlockSpace space(c.block, c.granularity);
        for (const Step& s : c.steps) {
            if (s.free) {
                space.Free(s.size_or_offset);
                continue;
            }
            EXPECT_EQ(space.Allocate(s.size_or_offset, s.alignment, s.tiling), s.want) << c.what;
        }
        EXPECT_EQ(space.free_ranges(), c.free_ranges_after) << c.what;
    }
}

TEST(VulkanBlockSpace, RandomSequencesNeverOverlapKeepAlignmentAndReturnEverything) {
    constexpr VKBlockSpace::Size kBlock = 1 << 20, kPage = 4096;
    std::mt19937 rng(28);
    for (int round = 0; round < 20; ++round) {
        VKBlockSpace space(kBlock, kPage);
        struct Live {
            VKBlockSpace::Size size;
            VKResourceTiling tiling;
        };
        // Ordered by offset, so the walk below meets neighbours in memory order.
        std::map<VKBlockSpace::Size, Live> live;
        for (int step = 0; step < 2000; ++step) {
            if (!live.empty() && rng() % 3 == 0) {
                auto it = live.begin();
                std::advance(it, rng() % live.size());
                space.Free(it->first);
                live.erase(it);
                continue;
            }
            const VKBlockSpace::Size size = 1 + rng() % 20000;
            const VKBlockSpace::Size alignment = VKBlockSpace::Size(1) << (rng() % 10);
            const VKResourceTiling tiling = rng() % 2 ? L : O;
            const auto at = space.Allocate(size, alignment, tiling);
            // A refusal is a legal answer from a full or fragmented block.
            if (!at) continue;
            ASSERT_EQ(*at % alignment, 0u);
            ASSERT_LE(*at + size, kBlock);
            live.emplace(*at, Live{size, tiling});
        }
        VKBlockSpace::Size used = 0, end = 0;
        const Live* prev = nullptr;
        for (const auto& [offset, l] : live) {
            ASSERT_GE(offset, end) << "ranges overlap";
            // Checking neighbours is enough: if two distant resources of different tiling shared a
            // page, some adjacent pair between them would too. The last byte counts, so an end of
            // 4096 is still page 0.
            if (prev && prev->tiling != l.tiling) {
                ASSERT_NE((end - 1) / kPage, offset / kPage) << "page shared";
            }
            end = offset + l.size;
            used += l.size;
            prev = &l;
        }
        EXPECT_EQ(space.used(), used);
        for (const auto& [offset, l] : live) space.Free(offset);
        EXPECT_TRUE(space.empty());
        EXPECT_EQ(space.used(), 0u);
        ASSERT_EQ(space.free_ranges(), 1u);
        // This succeeds only if the freed pieces merged back into one range.
        EXPECT_EQ(space.Allocate(kBlock, 1, L), VKBlockSpace::Size(0)) << "the whole block is free again";
    }
}
