// Loops of the function's own code whose sums and products form a chain through a value carried from pass to
// pass run them in host floats with the host rounding toward zero: a point pulled by the one before it as that one
// has just moved, its speed clamped, and a value scaled and added to that grows past every range or shrinks to the
// flush mid-loop, clamped short of the largest value. Over rounds of edge words, pass counts around the checkpoints' batch, words past the end of RAM
// or in RDRAM's mirror (every access through the runtime), every checkpoint leaving and the host rounding down,
// each word in memory, the FPU registers, FCR31 and the host's checkpoints after the run are what the same program
// made without the chain forms gives, and the host finds its own float mode at the end and at every checkpoint.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tools/kiro_recomp/code_emitter.h"
#include "tools/kiro_recomp/elf_image.h"
#include "tools/kiro_recomp/recomp_config.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

using kiro_test::EdgeWords;
using kiro_test::ModuleHarness;

struct ChainProbe {
    const char* name;
    uint32_t words; // a pass's words
    std::vector<float (*)(uint64_t)> calm;
};

// Scales that grow a value past any range within the passes, and that shrink it to the flush.
constexpr float kScales[] = {4.0f, -3.0f, 2.5f, 6.0f, 0.0625f, -0.125f, 0.75f, 1.0f};

float small(uint64_t v) {
    return static_cast<float>(static_cast<int>(v % 129) - 64) / 32.0f;
}

TEST(FpuChains, ChainsInHostFloatsGiveTheExactFormsResults) {
    kiro::ElfImage elf;
    std::string error;
    ASSERT_TRUE(elf.load_file(KIRO_CHAINS_ELF, error)) << error;
    const kiro::ProgramAnalysis analysis = kiro::analyze_program(elf, kiro::RecompConfig{});
    kiro::CodeEmitter emitter{analysis, std::vector<std::string>{}};
    ModuleHarness chain{KIRO_CHAINS_MODULE, KIRO_CHAINS_ELF}, exact{KIRO_CHAINS_EXACT_MODULE, KIRO_CHAINS_ELF};
    ASSERT_TRUE(chain.ok()) << chain.error();
    ASSERT_TRUE(exact.ok()) << exact.error();
    const ChainProbe probes[] = {
        {"ch_follow", 4,
         {[](uint64_t v) { return 0.0625f * static_cast<float>(1 + v % 4); }, [](uint64_t) { return -2.0f; },
          [](uint64_t) { return 2.0f; }, small}},
        {"ch_grow", 2,
         {small, [](uint64_t v) { return kScales[v % 8] * 0.5f; }, [](uint64_t) { return -3.0e38f; },
          [](uint64_t) { return 3.0e38f; }}},
    };
    const uint32_t counts[] = {64, 9, 130, 5, 33, 1, 258, 17};
    for (const ChainProbe& probe : probes) {
        SCOPED_TRACE(probe.name);
        const uint32_t entry = chain.symbol(probe.name);
        ASSERT_EQ(entry, exact.symbol(probe.name));
        const kiro::GuestFunction* f = analysis.function_containing(entry);
        ASSERT_NE(f, nullptr);
        const std::string text = emitter.emit(*f).text;
        EXPECT_NE(text.find("fpu_chain_mul"), std::string::npos);
        EXPECT_NE(text.find("chain_mxcsr = fpu_chain_enter();"), std::string::npos);
        EdgeWords draw{std::mt19937_64(0xBB67AE8584CAA73Bull ^ entry)};
        for (uint32_t round = 0; round < 48; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            const uint32_t passes = counts[round % 8], words = passes * probe.words;
            const bool calm = round % 4 != 3;
            draw.edges = calm ? (round % 3 ? 0 : 2) : 24;
            draw.spread = round % 2 ? 12 : 0;
            // Scales for the growing value, steps for the chain; edge words in the rough rounds.
            std::vector<uint32_t> params, nodes;
            for (auto calm_param : probe.calm)
                params.push_back(calm ? std::bit_cast<uint32_t>(calm_param(draw.next())) : draw.word());
            for (uint32_t i = 0; i < words; ++i) {
                const uint64_t v = draw.next();
                const bool scale = probe.words == 2 && i % 2 == 0;
                nodes.push_back(!calm || (v & 63) < draw.edges ? draw.word()
                                : scale                        ? std::bit_cast<uint32_t>(kScales[v % 8])
                                                               : std::bit_cast<uint32_t>(small(v >> 8)));
            }
            // Now and then a value of zero exponent scaled by large words: a host that read it as the denormal it
            // is to the host would find a product in range where the console's is zero.
            if (round % 8 == 5 && probe.words == 2) {
                params[0] = draw.next() % 2 ? 0x00400001u : 0x80000003u;
                for (uint32_t i = 0; i < words; i += 2)
                    nodes[i] = (draw.next() % 2 ? 0x71800000u : 0xF3000001u);
            }
            // In RAM, with the last passes past its end, or in its mirror.
            const uint32_t base = round % 5 == 4   ? ModuleHarness::kRamSize - 4 * probe.words * (passes > 1 ? 2 : 1)
                                  : round % 5 == 2 ? kiro_test::kLoopMirror + kiro_test::kLoopIn
                                                   : kiro_test::kLoopIn;
            const uint64_t deadline = round % 3 == 1 ? 0 : ~uint64_t(0);
            const bool down = round % 7 == 6;
            kiro_test::LoopWords got[2];
            ModuleHarness* hs[2] = {&exact, &chain};
            for (int i = 0; i < 2; ++i) {
                ModuleHarness& h = *hs[i];
                for (uint32_t j = 0; j < params.size(); ++j)
                    h.write32(kiro_test::kLoopParams + 4 * j, params[j]);
                for (uint32_t j = 0; j < words; ++j)
                    h.write32(base + 4 * j, nodes[j]);
                kiro_test::start_loop_run(h, kiro_test::round_fcr31(round), deadline, ~uint64_t(0));
                kiro_test::call_rounding(h, entry, {kiro_test::kLoopParams, base, passes}, down);
                got[i] = kiro_test::read_loop_words(h, kiro_test::kLoopParams, static_cast<uint32_t>(params.size()),
                                                    base, words, 0, 0);
                kiro_test::end_loop_run(h, false);
            }
            kiro_test::expect_same_loop_words(got[0], got[1], true);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
