// A game-list scan of 500 disc images (a rescan of each, and one scan of all) against reading each one's
// first 64 KiB in the same run; and the least any scan must do: open each image and read and sum its whole
// boot executable (256 KiB here), as the game's CRC needs.
#include "core/GameList/GameList.h"
#include "core/ee/elf/ElfObject.h"
#include "setup/disc/disc_image.h"
#include "setup/disc/iso9660.h"

#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

void BM_ReadAndSumTheBootFileOfEach(benchmark::State& state) {
    // Where the executable lies is the same in every copy: found once, outside the timing.
    u64 offset = 0, size = 0;
    {
        qor_setup::DiscImage image;
        std::string error;
        if (!qor_setup::open_disc_image(image, images().paths[0], error)) return state.SkipWithError(error.c_str());
        qor_setup::IsoPathLookup iso(image);
        const auto elf = iso.ok() ? iso.find("SLUS_209.46") : std::nullopt;
        if (!elf) return state.SkipWithError("no boot executable");
        offset = elf->lba * qor_setup::kDiscSectorBytes;
        size = elf->size;
    }
    std::vector<u8> piece(64 * 1024);
    u32 crc = 0;
    for (auto _ : state) {
        for (const std::string& p : images().paths) {
            qor_setup::DiscFile file;
            std::string error;
            if (!file.open(p, error)) return state.SkipWithError(error.c_str());
            for (u64 done = 0; done < size; done += piece.size()) {
                const u64 n = std::min<u64>(piece.size(), size - done);
                file.read_at(offset + done, piece.data(), n);
                crc ^= ElfObject::CrcOfWords(piece.data(), static_cast<size_t>(n));
            }
        }
    }
    benchmark::DoNotOptimize(crc);
}
BENCHMARK(BM_ReadAndSumTheBootFileOfEach)->Unit(benchmark::kMillisecond);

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
