// A game-list scan of 500 disc images (a rescan of each, and one scan of all) against reading each one's
// first 64 KiB in the same run.
#include "core/GameList/GameList.h"

#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Images {
    qor_test::TempDir dir{"qor-game-list-bench"};
    std::vector<std::string> paths;
    Images() {
        static MemorySettingsInterface base;
        if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&base);
        const fs::path root = dir.path() / "root";
        fs::create_directories(root);
        fs::create_directories(dir.path() / "inis");
        fs::create_directories(dir.path() / "cache");
        EmuFolders::Settings = (dir.path() / "inis").string();
        EmuFolders::Cache = (dir.path() / "cache").string();
        std::ofstream(root / "SYSTEM.CNF") << "BOOT2 = cdrom0:\\SLUS_209.46;1\r\nVER = 1.00\r\n";
        std::ofstream(root / "SLUS_209.46") << std::string(256 * 1024, 'x');
        const std::string first = (dir.path() / "0.iso").string();
        std::system(("genisoimage -quiet -iso-level 1 -o " + first + " " + root.string()).c_str());
        for (int i = 0; i < 500; ++i) {
            const std::string p = (dir.path() / (std::to_string(i) + ".iso")).string();
            if (i) fs::copy_file(first, p);
            paths.push_back(p);
        }
    }
};

Images& images() {
    static Images i;
    return i;
}

void BM_Read64KiBOfEach(benchmark::State& state) {
    std::vector<char> buf(64 * 1024);
    for (auto _ : state) {
        for (const std::string& p : images().paths) {
            std::ifstream in(p, std::ios::binary);
            in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
            benchmark::DoNotOptimize(buf.data());
        }
    }
}
BENCHMARK(BM_Read64KiBOfEach)->Unit(benchmark::kMillisecond);

void BM_ScanEach(benchmark::State& state) {
    for (auto _ : state) {
        GameList::ClearEntries();
        for (const std::string& p : images().paths) GameList::RescanPath(p);
    }
    state.counters["entries"] = GameList::GetEntryCount();
}
BENCHMARK(BM_ScanEach)->Unit(benchmark::kMillisecond);

// The same files as one scan of many, the way a folder is scanned.
void BM_ScanAllAtOnce(benchmark::State& state) {
    for (auto _ : state) {
        GameList::ClearEntries();
        GameList::RescanPaths(images().paths);
    }
    state.counters["entries"] = GameList::GetEntryCount();
}
BENCHMARK(BM_ScanAllAtOnce)->Unit(benchmark::kMillisecond);

} // namespace
