// The texture cache's scripts replayed on the Vulkan device give the print they give on the fake device,
// less the fake's call log and byte counters, and leave local memory as the fake run leaves it. Scripts that
// inject the fake's failures stay fake-only.
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string first_word(const std::string& line) {
    std::istringstream words(line);
    std::string w;
    words >> w;
    return w;
}

bool injects_failures(const std::string& script) {
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);)
        if (first_word(line) == "fail") return true;
    return false;
}

// The print without the fake's call log (the lines right after a "log" echo that name a device call) and
// without its byte counters.
std::string device_neutral(const std::string& print) {
    static const char* const calls[] = {"copy", "create", "download", "map", "multi-stretch", "stretch",
                                        "to-indexed", "update"};
    std::istringstream in(print);
    std::string out;
    bool in_log = false;
    for (std::string line; std::getline(in, line);) {
        if (in_log && line.rfind("  ", 0) == 0 &&
            std::find(std::begin(calls), std::end(calls), first_word(line)) != std::end(calls))
            continue;
        in_log = line == "> log";
        out += line + "\n";
    }
    return std::regex_replace(out, std::regex(" gpu held [0-9]+ live [0-9]+"), "");
}

std::vector<std::string> device_neutral_scripts() {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(QOR_TC_SCRIPT_DIR))
        if (e.path().extension() == ".tc" && !injects_failures(read_file(e.path())))
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TcScriptVulkan : public VulkanDeviceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(TcScriptVulkan, GivesTheFakeDevicesPrintAndMemory) {
    const fs::path dir = QOR_TC_SCRIPT_DIR;
    const std::string script = read_file(dir / (GetParam() + ".tc"));
    ASSERT_FALSE(script.empty()) << GetParam();

    std::vector<u8> fake_memory(GSLocalMemory::kSize);
    {
        TcReplay fake;
        std::istringstream in(script);
        fake.Run(in);
        std::memcpy(fake_memory.data(), fake.Renderer().Memory().vm8(), fake_memory.size());
    }
    TcReplay replay(*dev());
    std::istringstream in(script);
    const std::string print = replay.Run(in);
    EXPECT_FALSE(replay.Failed()) << print;
    EXPECT_EQ(print, device_neutral(read_file(dir / (GetParam() + ".expected"))));
    const u8* vm = replay.Renderer().Memory().vm8();
    const auto diff = std::mismatch(fake_memory.begin(), fake_memory.end(), vm).first;
    EXPECT_TRUE(diff == fake_memory.end()) << "local memory differs from the fake run's at byte 0x" << std::hex
                                           << (diff - fake_memory.begin());
}

INSTANTIATE_TEST_SUITE_P(Scripts, TcScriptVulkan, ::testing::ValuesIn(device_neutral_scripts()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

} // namespace
