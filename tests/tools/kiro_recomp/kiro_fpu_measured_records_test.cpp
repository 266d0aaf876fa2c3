// Straight measured groups: a batch's first group records each load's words, and the later groups take forms
// without the sums' distance test and the products' short test while their words lie within the record. Here
// later words past the record that the loop's way in still lets through (every word within 2^-8 to 2^8): far
// above or below it, so that a sum's operands lie more than 24 exponents apart, or with mantissa bit 1 set where
// the record's words left it clear, so that a product by a power of two is one unit short. Each word in memory,
// the FPU registers and FCR31 after the loop must be what the loop's own copy gives through RDRAM's mirror.
#include "tests/tools/kiro_recomp/pass_words.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kiro_test::binade_word;
using kiro_test::float_word;

// A pass's words past the record: in each batch's later passes (32 a batch), never in its first group.
bool past_record(uint32_t pass) {
    return pass % 32 >= 8 && pass % 4 == 1;
}

// m_morph: (wa * a + p) + wb * b by component, with wa 2^7 and wb 2^-8; its words p0-p3, a0-a3, b0-b3.
// Far above: the record's sums are near enough for the measured forms (p and a in [2^-2, 2^-1), b +-2^-3),
// but an a of [2^7, 2^8) makes wa * a 25 exponents above wb * b. Far below: p and a in [4, 8) and even b, but a
// b of a finer grid near 2^-8 puts wb * b 25 exponents below.
uint32_t morph_above(uint32_t slot, uint32_t pass, uint64_t v) {
    if (slot % 4 == 3) return binade_word(v, 0, 4);
    if (slot < 4) return binade_word(v, -2, 4);
    if (slot < 8) return binade_word(v, past_record(pass) ? 7 : -2, 4);
    return float_word((v >> 40) & 1 ? -0.125f : 0.125f);
}
uint32_t morph_below(uint32_t slot, uint32_t pass, uint64_t v) {
    if (slot % 4 == 3) return binade_word(v, 0, 4);
    if (slot < 8) return binade_word(v, 2, 4);
    if (past_record(pass)) return float_word(std::ldexp((v >> 40) & 1 ? -1.25f : 1.75f, -8));
    return float_word(static_cast<float>(2 * (1 + (v >> 8) % 15)) * ((v >> 40) & 1 ? -1.0f : 1.0f));
}
// m_product: in0 * in1 (in1 as ft) by a power of two; in1 of a full mantissa with bit 1 clear, or set past
// the record.
uint32_t product_bit1(uint32_t slot, uint32_t pass, uint64_t v) {
    const uint32_t sign = static_cast<uint32_t>(v >> 63) << 31;
    if (slot == 0) return sign | static_cast<uint32_t>(126 + (v >> 8) % 3) << 23;
    if (slot == 2) return sign | 0x3F800000u | (static_cast<uint32_t>(v >> 20) & 0x7FFFFF);
    const uint32_t m = (static_cast<uint32_t>(v >> 20) & 0x7FFFFC) | 1u;
    return sign | 0x3F800000u | m | (past_record(pass) ? 2u : 0u);
}
// The same at the record's reach: in1 of [1, 2) a multiple of 2^-16 (the bound widened to multiples of 2^-19
// below 2^4, 23 exponents, where the products rest on bit 1), past the record of [8, 16) with bit 1 set.
uint32_t product_bit1_reach(uint32_t slot, uint32_t pass, uint64_t v) {
    if (slot != 1) return product_bit1(slot, pass, v);
    const uint32_t sign = static_cast<uint32_t>(v >> 63) << 31;
    if (past_record(pass)) return sign | 0x41000000u | (static_cast<uint32_t>(v >> 20) & 0x7FFFFC) | 2u;
    return sign | 0x3F800000u | (static_cast<uint32_t>(v >> 20) & 0x7FFF80) | 0x80u;
}
// The same where the grid alone proves the products never short: in1 of [1, 2) with its 2^-15 bit set (the
// bound widened to multiples of 2^-18 below 2^4, 22 exponents: no test of bit 1), past the record of [1, 2) with
// bit 1 set, a finer grid than the bound's that only each load's grid test catches.
uint32_t product_grid_reach(uint32_t slot, uint32_t pass, uint64_t v) {
    if (slot != 1) return product_bit1(slot, pass, v);
    const uint32_t sign = static_cast<uint32_t>(v >> 63) << 31;
    const uint32_t m = (static_cast<uint32_t>(v >> 20) & 0x7FFE00) | 0x100u;
    return sign | 0x3F800000u | m | (past_record(pass) ? 2u : 0u);
}

TEST(FpuMeasuredRecords, LaterGroupsWordsPastTheRecordGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const std::vector<const char*> measured = {"lane_record(", "lane_within("};
    const kiro_test::PassCase cases[] = {
        {"m_morph", ", far above", 12, 4, {0x1p7f, 0x1p-8f, 1.0f, 0.5f}, measured, morph_above},
        {"m_morph", ", far below", 12, 4, {0x1p7f, 0x1p-8f, 1.0f, 0.5f}, measured, morph_below},
        {"m_product", ", bit 1", 3, 2, {1.0f, 1.0f, 1.0f, 1.0f}, measured, product_bit1},
        {"m_product", ", bit 1 at the reach", 3, 2, {1.0f, 1.0f, 1.0f, 1.0f}, measured, product_bit1_reach},
        {"m_product", ", the grid at the reach", 3, 2, {1.0f, 1.0f, 1.0f, 1.0f}, measured, product_grid_reach},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        kiro_test::expect_pass_rounds(module, cases[k], 0x2545F4914F6CDD1Dull + k, {64, 130, 260, 96}, 16);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
