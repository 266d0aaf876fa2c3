// Every script in scripts/ replayed on the fake device gives its expected print.
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Each .tc script found in the directory when the tests are registered becomes one test, which
// replays it and compares the whole print with the .expected file of the same stem. The names are
// sorted because directory_iterator promises no order.
std::vector<std::string> script_names() {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(QOR_TC_SCRIPT_DIR))
        if (e.path().extension() == ".tc") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string, so a missing .expected file fails any
// script that prints something.
std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TcScript : public ::testing::TestWithParam<std::string> {};

TEST_P(TcScript, GivesItsExpectedPrint) {
    const fs::path dir = QOR_TC_SCRIPT_DIR;
    std::ifstream script(dir / (GetParam() + ".tc"));
    ASSERT_TRUE(script) << GetParam();
    TcReplay replay;
    const std::string print = replay.Run(script);
    EXPECT_FALSE(replay.Failed()) << print;
    EXPECT_EQ(print, read_file(dir / (GetParam() + ".expected")));
}

// The stem becomes the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, TcScript, ::testing::ValuesIn(script_names()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

} // namespace
