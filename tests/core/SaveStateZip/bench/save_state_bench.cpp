// The cost of one vsync's work of the VM manager (metrics, the frame hook, the limiter's decision; a 60 Hz
// frame is 16.7 ms) and a
// save state of a 32 MiB machine written and loaded, beside gzip compressing the same bytes in the same run.
#include "core/PerformanceMetrics/PerformanceMetrics.h"
#include "core/SaveStateZip/SaveStateZip.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMSpeed.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "tests/core/SaveStateZip/state_machine.h"

#include "common/Config.h"
#include "common/Error.h"
#include "common/Timer.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

namespace {

// Bytes that compress about as a game's memory does: runs, small values and noise.
void fill_machine() {
    u32 x = 0x12345678;
    for (u32 i = 0; i < eeRamSize; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        eeMem.Main[i] = (i & 0x3000) ? static_cast<u8>(x & 0x0F) : static_cast<u8>(i >> 12);
    }
}

struct Machine {
    save_state_test::StateMachine machine;
    Machine() {
        machine.Start();
        fill_machine();
    }
};

void BM_VsyncWork(benchmark::State& state) {
    VMManager::SetState(VMState::Running);
    VMManager::UpdateTargetSpeed();
    for (auto _ : state) {
        PerformanceMetrics::Update(true, false, false);
        VMManager::OnVSyncFrame();
        // Always a frame or more late here: the decision without the sleep.
        VMManager::Internal::ResetFrameReference();
        benchmark::DoNotOptimize(VMManager::ShouldExitExecution());
    }
    VMManager::SetState(VMState::None);
}
BENCHMARK(BM_VsyncWork);

// ratio 0: deflate level 1, against gzip -1; ratio 1 (the default): level 5, against gzip -5.
void BM_SaveStateWriteAndLoad(benchmark::State& state) {
    Machine machine;
    EmuConfig.SavestateCompressionRatio = static_cast<u8>(state.range(0));
    qor_test::TempDir dir("qor-savestate-bench");
    const std::string path = dir.file("bench.qstate");
    for (auto _ : state) {
        Error error;
        if (!SaveState::WriteZip(SaveState::CaptureState(&error), nullptr, path.c_str(), &error) ||
            !SaveState::LoadZip(path, &error))
            state.SkipWithError(error.GetDescription().c_str());
    }
}
BENCHMARK(BM_SaveStateWriteAndLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GzipSameBytes(benchmark::State& state) {
    Machine machine;
    Error error;
    auto data = SaveState::CaptureState(&error);
    qor_test::TempDir dir("qor-savestate-bench");
    std::string bytes;
    for (const auto& e : data->entries)
        bytes.append(reinterpret_cast<const char*>(data->buffer.data() + e.offset), e.size);
    const auto raw = dir / "raw.bin";
    qor_test::write_file(raw, bytes);
    const std::string level = state.range(0) == 0 ? "-1" : "-5";
    // Compressed and read back, as the state is.
    const std::string cmd = "gzip " + level + " -c " + qor_test::quoted(raw) + " > " +
                            qor_test::quoted(dir / "raw.gz") + " && gzip -d -c " +
                            qor_test::quoted(dir / "raw.gz") + " > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("gzip failed");
}
BENCHMARK(BM_GzipSameBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
