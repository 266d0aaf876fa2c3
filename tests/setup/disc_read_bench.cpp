// Sequential read throughput of each container, and our CHD reader against chdman's own extraction of
// the same image in the same run.
#include "tests/setup/disc_fixtures.h"

#include "setup/disc/disc_image.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

using namespace qor_test;

namespace {

// Builds one random-and-text tree and packs the same ISO into each container the benchmarks read,
// so their throughputs differ by container and not by content. `bytes` is the size of the plain
// ISO and serves as the common yardstick for the readers and for chdman.
struct BenchImages {
    TempDir dir;
    fs::path iso, gzip, zip, zip_stored, dvd_chd, cd_chd;
    uint64_t bytes = 0;
    BenchImages() {
        const fs::path tree = dir / "tree";
        // 96 MiB of game-like data: half incompressible, half text.
        for (int i = 0; i < 6; i++)
            write_file(tree / ("DATA" + std::to_string(i) + ".BIN"), fixture_bytes(16 << 20, i));
        iso = dir / "game.iso";
        gzip = dir / "game.iso.gz";
        zip = dir / "game.zip";
        zip_stored = dir / "stored.zip";
        dvd_chd = dir / "dvd.chd";
        cd_chd = dir / "cd.chd";
        const std::string d = quoted(dir.path());
        // The order matters: the ISO comes first because the later commands take it as input, and
        // `gzip -k` keeps it where plain gzip would delete it. The zips are made from inside the
        // folder so that the entry is called just game.iso, and `-0` stores it uncompressed. The
        // first failure stops the chain.
        if (!make_iso(tree, iso) || !run("gzip -k " + quoted(iso)) ||
            !run("cd " + d + " && zip -q game.zip game.iso") ||
            !run("cd " + d + " && zip -q -0 stored.zip game.iso") || !make_dvd_chd(iso, dvd_chd) ||
            !make_cd_chd(iso, cd_chd))
            throw std::runtime_error("bench images could not be made");
        bytes = fs::file_size(iso);
    }
};

BenchImages& images() {
    // Built on the first call. The benchmarks make that call while preparing their arguments,
    // before the timed loop starts, so making the images is not measured.
    static BenchImages instance;
    return instance;
}

// Reads the whole image in 1 MiB pieces; `size` 0 takes the size the image reports.
void read_sequentially(benchmark::State& state, const fs::path& path, uint64_t size) {
    auto buffer = std::make_unique<uint8_t[]>(1 << 20);
    uint64_t total = 0;
    for (auto _ : state) {
        // Opening is part of the measured pass, so a container's set-up cost counts as well as its
        // reads.
        qor_setup::DiscImage image;
        std::string error;
        if (!qor_setup::open_disc_image(image, path, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Runs in the first pass only; later passes reuse the size found here.
        if (size == 0) size = qor_setup::disc_image_size(image);
        for (uint64_t at = 0; at < size; at += 1 << 20) {
            // The last piece may be shorter: 2.5 MiB is read as 1, 1 and 0.5 MiB.
            const uint64_t n = std::min<uint64_t>(1 << 20, size - at);
            if (!qor_setup::read_disc_bytes(image, at, buffer.get(), n)) {
                state.SkipWithError("read failed");
                return;
            }
        }
        total += size;
    }
    state.SetBytesProcessed(int64_t(total));
}

void chdman_extract(benchmark::State& state, const std::string& command) {
    uint64_t total = 0;
    for (auto _ : state) {
        if (!run(command)) {
            state.SkipWithError("chdman failed");
            return;
        }
        // Counts the ISO's bytes, not what chdman writes, so the rate can be set beside that of
        // the readers.
        total += images().bytes;
    }
    state.SetBytesProcessed(int64_t(total));
}

void BM_ReadIso(benchmark::State& s) {
    read_sequentially(s, images().iso, images().bytes);
}
void BM_ReadZipStored(benchmark::State& s) {
    read_sequentially(s, images().zip_stored, images().bytes);
}
void BM_ReadZipDeflated(benchmark::State& s) {
    read_sequentially(s, images().zip, images().bytes);
}
void BM_ReadGzip(benchmark::State& s) {
    read_sequentially(s, images().gzip, images().bytes);
}
void BM_ReadChdDvd(benchmark::State& s) {
    read_sequentially(s, images().dvd_chd, images().bytes);
}
void BM_ReadChdCd(benchmark::State& s) {
    read_sequentially(s, images().cd_chd, images().bytes);
}
void BM_ChdmanExtractDvd(benchmark::State& s) {
    const BenchImages& b = images();
    // `-f` lets the second and third iterations overwrite the output of the one before.
    chdman_extract(s, "chdman extractraw -f -i " + quoted(b.dvd_chd) + " -o " + quoted(b.dir / "out.iso"));
}
void BM_ChdmanExtractCd(benchmark::State& s) {
    const BenchImages& b = images();
    chdman_extract(s, "chdman extractcd -f -i " + quoted(b.cd_chd) + " -o " + quoted(b.dir / "out.cue") +
                          " -ob " + quoted(b.dir / "out.bin"));
}

// Wall time is used because chdman works in a child process, whose processor time would not show
// up in this one. Three fixed iterations keep the run short.
BENCHMARK(BM_ReadIso)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadZipStored)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadZipDeflated)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadGzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadChdDvd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChdmanExtractDvd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadChdCd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChdmanExtractCd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// QOR_DISC_BENCH_IMAGE=FILE also reads an image of the user's choice (a game-sized one stays out of the
// test run).
const bool given_image_registered = [] {
    // Unset and empty both mean that no extra benchmark is registered.
    const char* path = std::getenv("QOR_DISC_BENCH_IMAGE");
    if (path && *path)
        benchmark::RegisterBenchmark("BM_ReadGivenImage",
                                     [p = fs::path(path)](benchmark::State& s) { read_sequentially(s, p, 0); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    // The value only gives the constant something to hold; the registration is a side effect of
    // initialising it, before main runs.
    return true;
}();

} // namespace
