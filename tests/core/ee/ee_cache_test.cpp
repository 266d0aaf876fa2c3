// The data cache model: replacement by the LRF bits with the write-back of a dirty victim, the CACHE
// operations, the lock rule, a page field planted from TagLo, and the vtlb's loads and stores of a
// cacheable range going through it.
#include "ee_core_fixture.h"

#include "core/ee/cache/Cache.h"
#include "core/ee/memory/EeMemory.h"

#include <cstring>

namespace {
using namespace ee_test;

constexpr u32 kA = 0x200000, kB = kA + 0x2000, kC = kA + 0x4000; // one set, 8 KiB apart

u32 ram(u32 a) {
    u32 v;
    std::memcpy(&v, eeMem.Main + a, 4);
    return v;
}
void set_ram(u32 a, u32 v) {
    std::memcpy(eeMem.Main + a, &v, 4);
}
u32 cache_read32(u32 a) {
    u32 v = 0;
    CacheRead(a, &v, 4, true);
    return v;
}
void cache_write32(u32 a, u32 v) {
    CacheWrite(a, &v, 4, true);
}

class EeCache : public EeCore {
protected:
    void SetUp() override {
        EeCore::SetUp();
        CacheClear();
    }
    void TearDown() override {
        CacheSetEnabled(false);
        CacheClear();
        EeCore::TearDown();
    }
};

TEST_F(EeCache, AThirdLineOfASetReplacesTheWayTheReplacementBitsChooseAfterWritingItBack) {
    set_ram(kA, 0xA);
    set_ram(kB, 0xB);
    set_ram(kC, 0xC);
    cache_write32(kA, 0x1111);
    EXPECT_EQ(ram(kA), 0xAu) << "the store stays in the line";
    EXPECT_EQ(cache_read32(kB), 0xBu);
    EXPECT_TRUE(eeCache[0].tag[0] & CacheTag::V);
    EXPECT_TRUE(eeCache[0].tag[1] & CacheTag::V) << "both ways filled";
    EXPECT_EQ(cache_read32(kC), 0xCu);
    EXPECT_EQ(ram(kA), 0x1111u) << "the dirty victim was written back";
    EXPECT_EQ(cache_read32(kB), 0xBu) << "the other way stayed";
}

TEST_F(EeCache, AWriteBackOfAllMakesMemoryShowTheStoreAndLeavesTheLineClean) {
    cache_write32(kA + 8, 0x2222);
    CacheWritebackAll();
    EXPECT_EQ(ram(kA + 8), 0x2222u);
    EXPECT_TRUE(eeCache[0].tag[0] & CacheTag::V);
    EXPECT_FALSE(eeCache[0].tag[0] & CacheTag::D);
}

TEST_F(EeCache, AnInvalidatedLineIsFilledAgainFromMemory) {
    set_ram(kA, 1);
    EXPECT_EQ(cache_read32(kA), 1u);
    set_ram(kA, 2);
    EXPECT_EQ(cache_read32(kA), 1u) << "the line, not memory";
    CacheOperation(22, kA); // index invalidate of set 0, way 0
    EXPECT_EQ(cache_read32(kA), 2u);
}

TEST_F(EeCache, AHitInALockedWayUsesItsPartner) {
    cache_read32(kA);
    eeCache[0].tag[0] |= CacheTag::L;
    int way = -1;
    CacheLookup(kA, true, &way);
    EXPECT_EQ(way, 1);
}

TEST_F(EeCache, APageFieldPlantedFromTagLoIsNeverWrittenTo) {
    cache_write32(kA, 0x3333);
    // Index store tag: the page field becomes TagLo's, which is no host page.
    cpuRegs.cp0[COP0_TagLo] = 0x7FFFF000 | (eeCache[0].tag[0] & 0x7FF);
    CacheOperation(18, kA);
    EXPECT_EQ(eeCache[0].tag[0] & ~u64{0xFFF}, 0x7FFFF000u);
    CacheWritebackAll(); // a dirty, filled line whose page is nowhere
    EXPECT_FALSE(eeCache[0].tag[0] & CacheTag::D);
    CacheOperation(16, kA);
    EXPECT_EQ(cpuRegs.cp0[COP0_TagLo], static_cast<u32>(eeCache[0].tag[0] & 0x7FF));
}

TEST_F(EeCache, TheVtlbSendsACacheableRangeThroughTheCache) {
    tlb.cached.count = 1;
    tlb.cached.mask[0] = 0xFFF;
    tlb.cached.evenBase[0] = kA;
    tlb.cached.evenFlag[0] = ~0u;
    CacheSetEnabled(true);
    VtlbWrite32(kA + 4, 0x4444);
    EXPECT_EQ(ram(kA + 4), 0x4444u) << "Config bit 16 clear: memory";
    cpuRegs.cp0[COP0_Config] |= 0x10000;
    VtlbWrite32(kA + 4, 0x5555);
    EXPECT_EQ(ram(kA + 4), 0x4444u) << "the store sits in the cache";
    EXPECT_EQ(VtlbRead32(kA + 4), 0x5555u);
    VtlbWrite32(kA + 0x1000, 0x6666);
    EXPECT_EQ(ram(kA + 0x1000), 0x6666u) << "outside the range: memory";
    // Leaving the interpreter's loop writes the lines back.
    run_code({kNop});
    EXPECT_EQ(ram(kA + 4), 0x5555u);
}

} // namespace
