#include <gtest/gtest.h>

#include "runtime/core/cpu_features.h"

namespace {

constexpr uint32_t kLeaf1 = (1u << 12) | (1u << 27) | (1u << 28); // FMA, OSXSAVE, AVX
constexpr uint32_t kLeaf7 = (1u << 5) | (1u << 8);                // AVX2, BMI2

TEST(CpuFeatures, TranslatedCodeNeedsEveryFeature) {
    struct Case {
        const char* what;
        CpuFeatureWords words;
        bool ok;
    };
    const Case cases[] = {
        {"all present", {13, kLeaf1, kLeaf7, 0x7}, true},
        {"AVX2 without BMI2", {13, kLeaf1, 1u << 5, 0x7}, false},
        {"no FMA", {13, kLeaf1 & ~(1u << 12), kLeaf7, 0x7}, false},
        {"system does not save AVX state", {13, kLeaf1, kLeaf7, 0x3}, false},
        {"system does not enable XSAVE", {13, kLeaf1 & ~(1u << 27), kLeaf7, 0x7}, false},
        {"no leaf 7", {6, kLeaf1, kLeaf7, 0x7}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cpu_runs_translated_code(c.words), c.ok) << c.what;
}

} // namespace
