// The texture cache's scripts replayed on the Vulkan device give the print they give on the fake device,
// less the fake's own byte counters. Scripts that read the fake's call log or inject its failures stay
// fake-only.
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool uses_fake_only_commands(const std::string& script) {
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "log" || first == "fail") return true;
    }
    return false;
}

std::vector<std::string> device_neutral_scripts() {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(QOR_TC_SCRIPT_DIR))
        if (e.path().extension() == ".tc" && !uses_fake_only_commands(read_file(e.path())))
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TcScriptVulkan : public VulkanDeviceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(TcScriptVulkan, GivesTheFakeDevicesPrint) {
    const fs::path dir = QOR_TC_SCRIPT_DIR;
    std::ifstream script(dir / (GetParam() + ".tc"));
    ASSERT_TRUE(script) << GetParam();
    const std::string expected = std::regex_replace(read_file(dir / (GetParam() + ".expected")),
                                                    std::regex(" gpu held [0-9]+ live [0-9]+"), "");
    std::string print;
    {
        TcReplay replay(*dev());
        print = replay.Run(script);
        EXPECT_FALSE(replay.Failed()) << print;
    }
    EXPECT_EQ(print, expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, TcScriptVulkan, ::testing::ValuesIn(device_neutral_scripts()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

} // namespace
