#pragma once
// What a loop's run leaves for a differential test to compare: the words of its parameters, inputs and
// outputs, the FPU registers' bits and FCR31.
#include "tests/tools/kiro_recomp/module_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kiro_test {

struct LoopWords {
    std::vector<uint32_t> params, inputs, outputs;
    std::vector<uint32_t> f;
    uint32_t fcr31 = 0;
};

inline std::string loop_word_hex(uint32_t v) {
    char b[12];
    snprintf(b, sizeof b, "%08x", v);
    return b;
}

// The words at params, inputs and outputs (counts of each), and the registers, after a run.
inline LoopWords read_loop_words(ModuleHarness& h, uint32_t params, uint32_t np, uint32_t inputs, uint32_t ni,
                                 uint32_t outputs, uint32_t no) {
    LoopWords r;
    for (uint32_t i = 0; i < np; ++i) r.params.push_back(h.read32(params + 4 * i));
    for (uint32_t i = 0; i < ni; ++i) r.inputs.push_back(h.read32(inputs + 4 * i));
    for (uint32_t i = 0; i < no; ++i) r.outputs.push_back(h.read32(outputs + 4 * i));
    for (uint32_t i = 0; i < 32; ++i) {
        uint32_t bits;
        __builtin_memcpy(&bits, &h.ctx().f[i], 4);
        r.f.push_back(bits);
    }
    r.fcr31 = h.ctx().fcr31;
    return r;
}

inline void expect_same_loop_words(const LoopWords& expected, const LoopWords& got) {
    auto same = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const char* what) {
        ASSERT_EQ(a.size(), b.size()) << what;
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(loop_word_hex(a[i]), loop_word_hex(b[i])) << what << " word " << i;
    };
    same(expected.params, got.params, "parameter");
    same(expected.inputs, got.inputs, "input");
    same(expected.outputs, got.outputs, "output");
    same(expected.f, got.f, "FPU register");
    EXPECT_EQ(loop_word_hex(expected.fcr31), loop_word_hex(got.fcr31)) << "FCR31 after the loop";
}

} // namespace kiro_test
