// The setup script's keys: navigation, dropped files, "now:" and the keys that are reported and skipped.
#include "setup/driver/setup_script.h"

#include <gtest/gtest.h>

namespace {
using namespace qor_setup;

// Flattens the steps into one line, so a case compares order, action, path and the now flag at
// once. A drop step prints its path, another kind the number of its action: "now:back" comes out
// as "now:5".
std::string describe(const std::vector<ScriptStep>& steps) {
    std::string text;
    for (const ScriptStep& s : steps) {
        if (!text.empty()) text += " ";
        if (s.now) text += "now:";
        text += s.kind == kStepDrop ? "drop=" + s.path : std::to_string(int(s.action));
    }
    return text;
}

TEST(SetupScript, KeysBecomeStepsAndUnknownKeysAreReported) {
    struct Case {
        const char* script;
        const char* steps;
        const char* errors;
    };
    // Keys are matched exactly, without trimming or folding case. An empty key between two commas
    // is reported, while a trailing comma adds no key: "up," gives just "0". A reported key
    // doesn't stop the parse, so "up,,down" still yields both steps.
    const Case cases[] = {
        {"down,down,confirm", "1 1 4", ""},
        {"up,left,right,back", "0 2 3 5", ""},
        {"now:back", "now:5", ""},
        {"now:", "", "[qor] QOR_SETUP_SCRIPT: unknown key 'now:'\n"},
        {"drop:C:\\Games\\disc.iso", "drop=C:\\Games\\disc.iso", ""},
        {"now:drop:/a b.iso,confirm", "now:drop=/a b.iso 4", ""},
        {"drop:", "", "[qor] QOR_SETUP_SCRIPT: unknown key 'drop:'\n"},
        {"up,,down", "0 1", "[qor] QOR_SETUP_SCRIPT: unknown key ''\n"},
        {" up,Up", "", "[qor] QOR_SETUP_SCRIPT: unknown key ' up'\n[qor] QOR_SETUP_SCRIPT: unknown key 'Up'\n"},
        {"up,", "0", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The capture has to start before the parse, which writes its reports to stderr.
        testing::internal::CaptureStderr();
        const std::vector<ScriptStep> steps = parse_setup_script(c.script);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors);
        EXPECT_EQ(describe(steps), c.steps);
    }
    EXPECT_TRUE(parse_setup_script(nullptr).empty());
}

} // namespace
