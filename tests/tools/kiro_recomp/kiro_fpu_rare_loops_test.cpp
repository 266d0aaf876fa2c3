// Loops whose passes run an inner loop only in a rare case keep the pass's registers in the inner loop too.
// With operands at the edges of the FPU's rules, pass counts around the group size, inputs or outputs past the
// end of RAM, outputs over the inputs, the host's timers due between passes and inside the inner loop, every
// checkpoint leaving and the host rounding down, each word in memory, the FPU registers and FCR31 after the
// loop are what the same data gives through RDRAM's mirror with the complete rules.
#include "tests/tools/kiro_recomp/probe_rounds.h"
#include "tools/kiro_recomp/text_format.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The locals that the way in at a loop head loads (the resume case of the head), from the function's text.
std::string loads_at(const std::string& text, uint32_t head) {
    const std::string label = kiro::textf("case 0x%08Xu:", head);
    const size_t at = text.find(label);
    if (at == std::string::npos) return "(no way in)";
    const std::string loads = text.substr(at + label.size(), text.find("goto", at) - at - label.size());
    std::set<std::string> named;
    for (size_t x = loads.find(" = "); x != std::string::npos; x = loads.find(" = ", x + 1))
        named.insert(loads.substr(loads.rfind(' ', x - 1) + 1, x - loads.rfind(' ', x - 1) - 1));
    std::string list;
    for (const std::string& n : named)
        list += n + " ";
    return list;
}

// Every loop of the function holds the same registers in locals: no way into one, from another, moves any.
::testing::AssertionResult one_set_of_locals(kiro_test::Probes& module, const char* name) {
    const kiro::GuestFunction* f = module.analysis.function_containing(module.h.symbol(name));
    if (!f) return ::testing::AssertionFailure() << "no function holds " << name;
    const std::string text = module.emitter.emit(*f).text;
    std::set<uint32_t> heads;
    for (uint32_t a = f->start; a < f->end; a += 4)
        if (const kiro::Instruction* in = module.analysis.instruction_at(a);
            in && in->flow == kiro::Flow::Branch && !in->link && in->target <= a && in->target >= f->start)
            heads.insert(in->target);
    if (heads.size() < 2) return ::testing::AssertionFailure() << name << " has no inner loop";
    const std::string first = loads_at(text, *heads.begin());
    for (uint32_t h : heads)
        if (loads_at(text, h) != first)
            return ::testing::AssertionFailure() << name << " loads at " << kiro::textf("0x%08X", h) << ": "
                                                 << loads_at(text, h) << "\nat the first head: " << first;
    return ::testing::AssertionSuccess();
}

TEST(FpuRareLoops, InnerLoopsOfARareCaseGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const auto small = kiro_test::small_parameter;
    const kiro_test::RoundProbe probes[] = {
        // Near-zero determinants fill their row by a loop of twelve passes; the count of the others at the end.
        {"rl_solve", [](uint32_t n) { return 4 * n; }, [](uint32_t n) { return 12 * n + 1; }, {small, small, small},
         {}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        ASSERT_TRUE(one_set_of_locals(module, probe.name));
        kiro_test::expect_probe_rounds(module, probe, 0x9E3779B97F4A7C15ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
