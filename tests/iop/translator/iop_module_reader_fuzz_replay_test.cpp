// Replays the module reader's fuzz target on damaged copies of real modules, so every build exercises it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(IopModuleReaderFuzzReplay, DamagedModulesNeverCrash) {
    for (const char* name : {"reloc_probe.irx", "busy_loop.irx"}) {
        const std::string path = std::string(QOR_IOP_GUEST_DIR) + "/" + name;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "no IOP guest modules built";
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> original((std::istreambuf_iterator<char>(file)), {});
        ASSERT_FALSE(original.empty()) << name;
        std::mt19937 random(4321);
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> image = original;
            for (int k = 0; k < 1 + round % 8; ++k) {
                const size_t span = (round % 3) ? std::min<size_t>(image.size(), 0x200) : image.size();
                image[random() % span] = uint8_t(random());
            }
            if (round % 13 == 0) image.resize(random() % image.size());
            LLVMFuzzerTestOneInput(image.data(), image.size());
        }
    }
}

} // namespace
