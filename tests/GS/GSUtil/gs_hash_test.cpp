/*
 * Checks the hash routines of each vector build against the xxHash library's XXH3, called plain,
 * with a seed and with a secret. Builds the processor cannot run are left out of that comparison.
 * A second test compares the addresses of the routine tables to see which instruction sets share
 * one and which table the detected processor gets.
 */
#include "GS/GSUtil/GSHash.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <vector>

namespace {

// Each vector build must hash exactly as the reference library, across the short, mid and streamed lengths.
TEST(GSHash, EveryBuildMatchesTheReference) {
    struct Build {
        GSVectorISA isa;
        bool runs;
    };
    const Build builds[] = {{GSVectorISA::SSE4, __builtin_cpu_supports("sse4.1") != 0},
                            {GSVectorISA::AVX, __builtin_cpu_supports("avx") != 0},
                            {GSVectorISA::AVX2, __builtin_cpu_supports("avx2") != 0}};
    std::vector<u8> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i * 131 + (i >> 7));
    std::vector<u8> secret(192);
    for (size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<u8>(i * 7 + 3);
    for (const Build& b : builds) {
        if (!b.runs) continue;
        const GSHashRoutines& h = GSHashRoutinesFor(b.isa);
        // XXH3 changes its method after 16, 128 and 240 bytes, so lengths on both sides of each
        // limit are used; 4999 ends in a partial stripe.
        for (size_t len : {0, 1, 3, 16, 17, 128, 129, 240, 241, 1024, 4999}) {
            EXPECT_EQ(h.hash(data.data(), len), XXH3_64bits(data.data(), len)) << static_cast<int>(b.isa) << " " << len;
            EXPECT_EQ(h.hash_with_seed(data.data(), len, 77), XXH3_64bits_withSeed(data.data(), len, 77)) << len;
            EXPECT_EQ(h.hash_with_secret(data.data(), len, secret.data(), secret.size()),
                      XXH3_64bits_withSecret(data.data(), len, secret.data(), secret.size()))
                << len;
        }
    }
    EXPECT_EQ(GSHashRoutinesFor(GSVectorISA::SSE4).hash(nullptr, 0), 0x2D06800538D394C2ull);
}

TEST(GSHash, OnlyAvxAndAvx2HaveTheirOwnBuild) {
    const GSHashRoutines* sse4 = &GSHashRoutinesFor(GSVectorISA::SSE4);
    // A request for AVX512F is answered with the SSE4 table, not the AVX2 one.
    EXPECT_EQ(&GSHashRoutinesFor(GSVectorISA::AVX512F), sse4);
    EXPECT_NE(&GSHashRoutinesFor(GSVectorISA::AVX), sse4);
    EXPECT_NE(&GSHashRoutinesFor(GSVectorISA::AVX2), sse4);
    EXPECT_EQ(&GSHash(), &GSHashRoutinesFor(GSDetectProcessorFeatures().isa));
}

} // namespace
