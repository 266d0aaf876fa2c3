// r_joins' clamps with the ramp scaled far above the offsets in every round: the low way's zero moves in under a
// guard and both ways join in one block whose sums read the level, so only the zero's bound joined with the
// ramp's keeps those sums (the middle way's level less an offset 25 or more exponents below it) off the measured
// forms. Pass counts around the record's reach; each word in memory, the FPU registers and FCR31 after the loop
// must be what the loop's own copy gives through RDRAM's mirror.
#include "tests/tools/kiro_recomp/pass_words.h"

#include <gtest/gtest.h>

namespace {

using kiro_test::binade_word;

// Ramp inputs of [2^-2, 2^1) either sign; offsets of [2^-7, 2^-3), most of them positive.
uint32_t ramp_word(uint32_t slot, uint32_t, uint64_t v) {
    if (slot == 0) return binade_word(v, -2 + static_cast<int>((v >> 50) % 3), 4);
    const uint32_t w = binade_word(v, -7 + static_cast<int>((v >> 50) % 4), 4);
    return (v >> 56) % 8 ? w & 0x7FFFFFFFu : w | 0x80000000u;
}

TEST(FpuRotatedJoins, FarRampsThroughTheZerosJoinGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    // w, hi, top, step: hi within the step's reach, so that the middle way runs.
    const std::vector<const char*> forms = {"lanes_F", "lane_record_ahead(", "lane_within("};
    const kiro_test::PassCase cases[] = {
        {"r_joins", ", step 2^24", 2, 4, {0.5f, 0x1p24f, 0.75f, 0x1p24f}, forms, ramp_word},
        {"r_joins", ", step 2^26", 2, 4, {-0.25f, 0x1.8p26f, 1.5f, 0x1p26f}, forms, ramp_word},
        {"r_joins", ", step 2^28", 2, 4, {0.75f, 0x1p27f, -0.5f, 0x1p28f}, forms, ramp_word},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        kiro_test::expect_pass_rounds(module, cases[k], 0x9FB21C651E98DF25ull + k, {260, 130, 64, 97}, 12);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
