// The recompiler's code cache of the VU1 library: where it is placed and how core offsets map onto it.

#include <gtest/gtest.h>

#include <cstring>

#include "vubridge/shim/qor_vu_shims.h"

namespace {

using namespace qor::vubridge;

// The anchor passed in is 0x12345 past a 1 MiB boundary, yet the expected hints count from the
// boundary itself. The first hint lies 16 MiB above it, the next 80 MiB below and the third 32 MiB
// above. The 80 leaves room for the 64 MiB cache to end 16 MiB short of the anchor.
TEST(Vu1CodeCache, HintsAlternateAboveAndBelowTheAnchor) {
    const uintptr_t anchor = uintptr_t(0x7F1234500000);
    const auto hints = vu1CodeCacheHints(anchor + 0x12345, kVu1CodeCacheSize);
    ASSERT_EQ(hints.size(), 62u);
    EXPECT_EQ(hints[0], anchor + 16 * 0x100000);
    EXPECT_EQ(hints[1], anchor - 80 * 0x100000);
    EXPECT_EQ(hints[2], anchor + 32 * 0x100000);
}

TEST(Vu1CodeCache, ReservedNearItsAnchorMappedByCoreOffsetAndReleased) {
    static int anchor_object;
    const auto anchor = reinterpret_cast<uintptr_t>(&anchor_object);
    std::string error;
    ASSERT_TRUE(vu1ReserveCodeCache(anchor, kVu1CodeCacheSize, &error)) << error;
    uint8_t* base = vu1CodeCacheBase();
    ASSERT_NE(base, nullptr);
    const intptr_t distance = intptr_t(reinterpret_cast<uintptr_t>(base) - anchor);
    // The distance is signed, so a cache on either side of the anchor passes if it is less than 1
    // GiB away.
    EXPECT_LT(std::abs(distance), intptr_t(0x40000000));
    EXPECT_TRUE(vu1ReserveCodeCache(anchor, kVu1CodeCacheSize, &error));
    EXPECT_EQ(vu1CodeCacheBase(), base) << "a second reservation keeps the cache";
    EXPECT_EQ(GetCodePtr(0xB000000), base);
    // 0xF000000 - 0xB000000 is 0x4000000, one past the last byte, so this pointer is only compared
    // and not written through.
    EXPECT_EQ(GetCodePtr(0xF000000), base + 0x4000000);
    std::memset(GetCodePtr(0xEFFFFFF), 0xC3, 1);  // writable to its last byte
    EXPECT_EQ(GetCodePtr(0x7000000), nullptr) << "only VU1 recompiler code memory is provided";
    vu1FreeCodeCache();
    EXPECT_EQ(vu1CodeCacheBase(), nullptr);
    ASSERT_TRUE(vu1ReserveCodeCache(anchor, kVu1CodeCacheSize, &error));
    vu1FreeCodeCache();
}

TEST(Vu1CodeCache, ProcessorProbeAgreesWithTheCompilersProbe) {
    const Vu1ProcessorProbe probe = vu1ProbeProcessor();
    __builtin_cpu_init();
    // Level 2 stands for AVX2 and level 1 for AVX alone, hence the equality here and the lower
    // bound for AVX.
    EXPECT_EQ(probe.vector_level == 2, bool(__builtin_cpu_supports("avx2")));
    EXPECT_EQ(probe.vector_level >= 1, bool(__builtin_cpu_supports("avx")));
    EXPECT_EQ(probe.bmi2, bool(__builtin_cpu_supports("bmi2")));
    EXPECT_EQ(probe.fma, bool(__builtin_cpu_supports("fma")));
}

}  // namespace
