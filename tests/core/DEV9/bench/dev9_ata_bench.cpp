// The DEV9 disk's sequential DMA reads of a 256 MiB image against dd of the same file, and HddCreate of a
// 40 GiB image against truncate, in one run (figures, not a test).
#include "core/DEV9/ata/HddCreate.h"
#include "common/Host.h"
#include "tests/core/DEV9/dev9_ata_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <filesystem>

// The benchmark is the host around the disk: its one host hook.
namespace Host {
void ReportErrorAsync(std::string_view title, std::string_view message) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(), static_cast<int>(message.size()),
                 message.data());
}
} // namespace Host

namespace {

using namespace dev9_test;
constexpr u64 kImageBytes = 256ull << 20;
constexpr u32 kSectorsPerCommand = 256; // 128 KiB, the most a 28-bit command moves

double seconds_of(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void AtaReadsAgainstDd(benchmark::State& state) {
    AtaDisk disk;
    if (!qor_test::run("( head -c " + std::to_string(kImageBytes) + " /dev/urandom > " + qor_test::quoted(disk.image) + " )") ||
        !disk.reopen()) {
        state.SkipWithError("no image");
        return;
    }
    // The page cache activates a page on its second read: without two reads first, whichever of the two
    // comes second pays every page's move to the active list, which is the kernel's cost, not the disk's.
    const std::string dd_command = "dd if=" + qor_test::quoted(disk.image) + " of=/dev/null bs=128k status=none";
    qor_test::run(dd_command);
    qor_test::run(dd_command);
    for (auto _ : state) {
        const double dd = seconds_of([&] { qor_test::run(dd_command); });
        const double ata = seconds_of([&] {
            for (u64 lba = 0; lba < kImageBytes / 512; lba += kSectorsPerCommand) dma_read(lba, kSectorsPerCommand, 0x40000);
        });
        state.counters["dd_MBps"] = kImageBytes / dd / 1e6;
        state.counters["ata_MBps"] = kImageBytes / ata / 1e6;
        state.counters["ratio"] = dd / ata;
    }
}
BENCHMARK(AtaReadsAgainstDd)->Iterations(1)->Unit(benchmark::kMillisecond);

void HddCreateAgainstTruncate(benchmark::State& state) {
    qor_test::TempDir dir("dev9-create-bench");
    for (auto _ : state) {
        const double truncate = seconds_of([&] { qor_test::run("truncate -s 40G " + qor_test::quoted(dir / "t.raw")); });
        HddCreate create;
        create.filePath = dir.file("c.raw");
        create.neededSize = 40ull << 30;
        const double made = seconds_of([&] { create.Run(); });
        state.counters["truncate_ms"] = truncate * 1e3;
        state.counters["create_ms"] = made * 1e3;
        std::filesystem::remove(dir / "t.raw");
        std::filesystem::remove(dir / "c.raw");
    }
}
BENCHMARK(HddCreateAgainstTruncate)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
