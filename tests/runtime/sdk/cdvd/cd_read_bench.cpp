// CD sector reads through the virtual disc: 32 KiB reads in order over a 16 MiB file, from the unpacked
// folder, an ISO and a CHD of it.
#include "runtime/sdk/cdvd/cd_file_table.h"
#include "tests/runtime/sdk/cdvd/cd_disc_paths.h"
#include "tests/setup/disc_fixtures.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace fs = std::filesystem;
using namespace ps2_stubs;

namespace {

constexpr uint32_t kFileBytes = 16u << 20;
constexpr uint32_t kReadSectors = 16;

struct BenchDisc {
    qor_test::TempDir dir{"qor-cd-bench"};
    fs::path folder = dir / "disc", iso = dir / "disc.iso", chd = dir / "disc.chd";
    uint32_t isoLbn = 0;
    BenchDisc() {
        qor_test::write_file(folder / "BIG.BIN", qor_test::fixture_bytes(kFileBytes, 11));
        qor_test::run("xorriso -as mkisofs -quiet -o " + qor_test::quoted(iso) + " " + qor_test::quoted(folder));
        qor_test::make_dvd_chd(iso, chd, "zlib");
        // The file's extent in the ISO, found by its bytes: its first sector starts the file.
        const std::string image = qor_test::read_file(iso), head = qor_test::read_file(folder / "BIG.BIN").substr(0, 2048);
        for (size_t at = 0; at + 2048 <= image.size(); at += 2048)
            if (image.compare(at, 2048, head) == 0) {
                isoLbn = static_cast<uint32_t>(at / 2048);
                break;
            }
    }
};

BenchDisc& bench_disc() {
    static BenchDisc d;
    return d;
}

void read_all(benchmark::State& state, CdVirtualDisc& disc, uint32_t first) {
    std::vector<uint8_t> buffer(kReadSectors * 2048);
    for (auto _ : state) {
        for (uint32_t s = 0; s < kFileBytes / 2048; s += kReadSectors)
            if (!disc.readCdSectors(first + s, kReadSectors, buffer.data(), buffer.size()))
                state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}

void BM_CdReadFolder(benchmark::State& state) {
    BenchDisc& d = bench_disc();
    CdDiscPaths paths(d.folder, "");
    CdVirtualDisc disc;
    CdMappedFile f;
    if (!disc.resolveCdFile("BIG.BIN", f)) return state.SkipWithError("no file");
    read_all(state, disc, f.lbn);
}

void BM_CdReadImage(benchmark::State& state, bool chd) {
    BenchDisc& d = bench_disc();
    CdDiscPaths paths(d.dir / "empty", chd ? d.chd : d.iso);
    CdVirtualDisc disc;
    if (d.isoLbn == 0) return state.SkipWithError("file not found in the image");
    read_all(state, disc, d.isoLbn);
}

// Wall-clock time: a CHD's hunks are decoded on worker threads and file reads wait on the disk, neither of
// which the calling thread's processor time sees.
BENCHMARK(BM_CdReadFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CdReadImage, iso, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CdReadImage, chd, true)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
