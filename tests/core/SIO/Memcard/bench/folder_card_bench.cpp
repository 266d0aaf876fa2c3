// Folder cards against plain file reads in one run: building a card's image from a host folder of 100
// saves against reading those files once, and the write-back of one changed save (against one frame,
// 16.7 ms).
#include "core/SIO/Memcard/FolderMemoryCard.h"

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct SaveFolder {
    qor_test::TempDir dir{"qor-folder-card-bench"};
    std::string card;
    std::vector<std::string> files;

    SaveFolder() {
        card = dir.file("card");
        std::string sb(8192, '\xFF');
        std::memset(sb.data(), 0, 512);
        std::memcpy(sb.data(), "Sony PS2 Memory Card Format 1.2.0.0", 35);
        const auto put16 = [&](u32 o, u16 v) { std::memcpy(sb.data() + o, &v, 2); };
        const auto put32 = [&](u32 o, u32 v) { std::memcpy(sb.data() + o, &v, 4); };
        put16(40, 512), put16(42, 2), put16(44, 16);
        put32(48, 8192), put32(52, 41), put32(56, 8135), put32(60, 0), put32(64, 1023), put32(68, 1022), put32(80, 8);
        qor_test::write_file(fs::path(card) / "_zamrix_superblock", sb);
        // 100 saves of three files, 60 KiB each save: the card stays below its 7999 clusters.
        for (int s = 0; s < 100; s++)
            for (int f = 0; f < 3; f++) {
                const fs::path path = fs::path(card) / ("BESLUS-2" + std::to_string(1000 + s)) / ("file" + std::to_string(f));
                qor_test::write_file(path, std::string(20 * 1024, static_cast<char>('a' + f)));
                files.push_back(path.string());
            }
    }
};

SaveFolder& folder() {
    static SaveFolder f;
    return f;
}

void BM_ReadTheSavesOnce(benchmark::State& state) {
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state)
        for (const std::string& f : folder().files) {
            std::FILE* fp = std::fopen(f.c_str(), "rb");
            while (std::fread(buffer.data(), 1, buffer.size(), fp) > 0) {
            }
            std::fclose(fp);
        }
}
BENCHMARK(BM_ReadTheSavesOnce)->Unit(benchmark::kMillisecond);

void BM_BuildTheCardImage(benchmark::State& state) {
    FolderMemoryCard card;
    for (auto _ : state) {
        card.Open(folder().card, true, CardType::Folder, 0, false, "");
        benchmark::DoNotOptimize(card.IsFormatted());
    }
    card.Close(false);
}
BENCHMARK(BM_BuildTheCardImage)->Unit(benchmark::kMillisecond);

// One page of one save changed, then the write-back that the second quiet frame runs.
void BM_WriteBackOneChangedSave(benchmark::State& state) {
    FolderMemoryCard card;
    card.Open(folder().card, true, CardType::Folder, 0, false, "");
    std::vector<u8> page(512, 0x5A);
    // The first save's first file: root (cluster 0), its entry cluster, its "." cluster, its files' entry
    // clusters, then data from cluster 4 on.
    const u32 data_page = 2 * (41 + 4);
    for (auto _ : state) {
        page[0]++;
        card.Write(page.data(), data_page * 528, 512);
        card.Flush();
    }
    card.Close(false);
}
BENCHMARK(BM_WriteBackOneChangedSave)->Unit(benchmark::kMillisecond);

} // namespace
