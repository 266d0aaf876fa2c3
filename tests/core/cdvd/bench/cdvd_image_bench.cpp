// Disc images through the core's readers against outside references, each pair in one run with a warm page
// cache: a flat image read sector by sector against dd (in place as the DVD drive takes sectors, and copied
// out), a CHD through the core and through the setup's reader (one decoder), random sectors of a gzip image
// through its index against the flat image.
// QOR_CDVD_BENCH_MIB sets the flat image's size (default 4096).
#include "core/cdvd/images/InputIsoFile.h"

#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "setup/disc/chd_image.h"
#include "tests/core/cdvd/cdvd_image_fixtures.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Images {
    qor_test::TempDir dir{"qor-cdvd-bench"};
    std::string flat, chd, gz, small_flat;
    u64 flat_bytes = 0;

    Images() {
        static MemorySettingsInterface base;
        if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&base);
        const char* mib = std::getenv("QOR_CDVD_BENCH_MIB");
        flat_bytes = u64(mib ? std::atoi(mib) : 4096) << 20;
        // The game ISO, then pseudo-random sectors: nothing for the page cache to share.
        const std::string iso = cdvd_test::make_game_iso(dir.path(), dir.path() / "game.iso");
        flat = dir.file("big.iso");
        {
            std::ofstream out(flat, std::ios::binary);
            out << iso;
            std::mt19937_64 random(1);
            std::vector<u64> block(1 << 17);
            for (u64 written = iso.size(); written < flat_bytes; written += block.size() * 8) {
                for (u64& v : block) v = random();
                out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
            }
        }
        // A 256 MiB image for the compressed formats.
        small_flat = dir.file("small.iso");
        qor_test::run("(head -c 268435456 " + qor_test::quoted(flat) + " > " + qor_test::quoted(small_flat) + ")");
        chd = dir.file("small.chd");
        qor_test::make_dvd_chd(small_flat, chd);
        gz = dir.file("small.iso.gz");
        qor_test::run("(gzip -1 -n -c " + qor_test::quoted(small_flat) + " > " + qor_test::quoted(gz) + ")");
    }
};
Images& images() {
    static Images i;
    return i;
}

// Every sector in order, copied out, or where the image holds it (as the DVD drive takes sectors: its DMA
// sends them on from there).
double read_sequential(const std::string& path, bool inPlace = false) {
    InputIsoFile file;
    if (!file.Open(path, nullptr)) return 0;
    u8 sector[2448];
    const auto start = Clock::now();
    for (u32 lsn = 0; lsn < file.GetBlockCount(); lsn++) {
        file.StartRead(lsn);
        const u8* data = sector;
        u32 length = 1;
        if (inPlace)
            file.FinishReadInPlace(sector, 3, data, length);
        else
            file.FinishRead(sector, 3);
        benchmark::DoNotOptimize(data[length - 1]);
    }
    return double(file.GetBlockCount()) * 2048 / seconds_since(start);
}

// The best of several passes of each, taken in turns: on a loaded machine one pass says little. `ratio` is
// the drive's way (sectors in place); `copy_ratio` copies each sector out, as the PS1 CD-ROM takes them.
void FlatSequentialAgainstDd(benchmark::State& state) {
    Images& i = images();
    for (auto _ : state) {
        qor_test::run("cat " + qor_test::quoted(i.flat) + " > /dev/null"); // warm the page cache
        double dd = 0, core = 0, copied = 0;
        for (int pass = 0; pass < 5; pass++) {
            auto start = Clock::now();
            qor_test::run("dd if=" + qor_test::quoted(i.flat) + " of=/dev/null bs=1M");
            dd = std::max(dd, double(i.flat_bytes) / seconds_since(start));
            core = std::max(core, read_sequential(i.flat, true));
            copied = std::max(copied, read_sequential(i.flat));
        }
        state.counters["core_MiB_s"] = core / (1 << 20);
        state.counters["copy_MiB_s"] = copied / (1 << 20);
        state.counters["dd_MiB_s"] = dd / (1 << 20);
        state.counters["ratio"] = core / dd;
        state.counters["copy_ratio"] = copied / dd;
    }
}

// The same CHD through qor-disc's reader, sector by sector; 0 when it does not open.
double read_sequential_setup(const std::string& path, std::string& error) {
    auto image = qor_setup::make_chd_image();
    if (!qor_setup::open_chd_image(*image, path, error)) return 0;
    std::vector<u8> sector(2048);
    bool out = false;
    const auto start = Clock::now();
    for (u64 s = 0; s < image->sector_count; s++) {
        qor_setup::read_chd_bytes(*image, s * 2048, sector.data(), 2048, out);
        benchmark::DoNotOptimize(sector[0]);
    }
    return double(image->sector_count) * 2048 / seconds_since(start);
}

// The best of several passes of each, taken in turns, as for the flat image.
void ChdCoreAgainstSetupReader(benchmark::State& state) {
    Images& i = images();
    for (auto _ : state) {
        double core = 0, setup = 0;
        std::string error;
        for (int pass = 0; pass < 5; pass++) {
            core = std::max(core, read_sequential(i.chd));
            setup = std::max(setup, read_sequential_setup(i.chd, error));
            if (!error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
        state.counters["core_MiB_s"] = core / (1 << 20);
        state.counters["setup_MiB_s"] = setup / (1 << 20);
        state.counters["ratio"] = core / setup;
    }
}

double read_random(const std::string& path, u32 reads) {
    InputIsoFile file;
    if (!file.Open(path, nullptr)) return 0;
    std::mt19937 random(4);
    u8 sector[2448];
    const auto start = Clock::now();
    for (u32 n = 0; n < reads; n++) {
        file.StartRead(random() % file.GetBlockCount());
        file.FinishRead(sector, 3);
        benchmark::DoNotOptimize(sector[0]);
    }
    return reads / seconds_since(start);
}

void GzipRandomAgainstFlat(benchmark::State& state) {
    Images& i = images();
    for (auto _ : state) {
        InputIsoFile warm;
        warm.Open(i.gz, nullptr); // builds the index once
        warm.Close();
        const double gz = read_random(i.gz, 400);
        const double flat = read_random(i.small_flat, 400);
        state.counters["gzip_reads_s"] = gz;
        state.counters["flat_reads_s"] = flat;
        state.counters["ratio"] = gz / flat;
        state.counters["span_MiB"] = 4;
    }
}

BENCHMARK(FlatSequentialAgainstDd)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ChdCoreAgainstSetupReader)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(GzipRandomAgainstFlat)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
