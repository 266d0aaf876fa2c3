/*
 * Checks the decision whether a processor can run translated code, and the refusal when it cannot.
 * The feature words are made by hand, so the results do not depend on the machine that runs the
 * tests.
 */
#include <gtest/gtest.h>

#include "runtime/core/cpu_features.h"
#include "runtime/core/error_dialog.h"
#include "runtime/module/game_module_loader.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kLeaf1 = (1u << 12) | (1u << 27) | (1u << 28); // FMA, OSXSAVE, AVX
constexpr uint32_t kLeaf7 = (1u << 5) | (1u << 8);                // AVX2, BMI2

TEST(CpuFeatures, TranslatedCodeNeedsEveryFeature) {
    struct Case {
        const char* what;
        CpuFeatureWords words;
        bool ok;
    };
    // Each refused row differs from the first in one value. The words are the highest CPUID leaf,
    // leaf 1, leaf 7 and the state mask the system enables, where 0x3 lacks bit 2, the upper AVX
    // halves. The "no leaf 7" row keeps its leaf 7 bits set, so the 6 alone must refuse it.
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

// Keeps what would be shown as "title: text", so a test can compare the calls and their number.
struct RecordingDialog final : ErrorDialog {
    std::vector<std::string> shown;
    void show(const char* title, const char* text) override { shown.push_back(std::string(title) + ": " + text); }
};

// The host's window shows the refusal; the log line is written with or without one.
TEST(CpuFeatures, AMissingFeatureIsRefusedThroughTheHostsDialog) {
    const std::string text = "This game needs a processor with AVX2 (most processors made since 2013)";
    RecordingDialog dialog;
    EXPECT_EQ(require_translated_code_cpu({13, kLeaf1, kLeaf7, 0x7}, &dialog), 0);
    EXPECT_TRUE(dialog.shown.empty());
    testing::internal::CaptureStderr();
    EXPECT_EQ(require_translated_code_cpu({13, kLeaf1, 1u << 5, 0x7}, &dialog), 5);
    // Without a dialog the refusal still returns 5 and writes its line, hence two log lines but
    // one dialog below.
    EXPECT_EQ(require_translated_code_cpu({6, kLeaf1, kLeaf7, 0x7}, nullptr), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[qor] " + text + "\n[qor] " + text + "\n");
    EXPECT_EQ(dialog.shown, std::vector<std::string>{"Ombrelune: " + text});
}

} // namespace
