// Frames per second of the software renderer replaying a recorded GS dump (QOR_BENCH_GS_DUMP, such as one
// that qor records with an input script's "0 gsdump NAME 40"; by default data/gs_demo_from_start.gs.zst,
// the guest GS demo recorded so from its start, movie included): the dump's state is loaded once, then each
// pass sends every recorded packet and vsync again, on the calling thread (0) and on 1, 4 and 8 workers;
// and the same packets through the host's own CPU back end, its picture read out at every vsync.
#include "GS/GS/GS.h"
#include "GS/GSDump/GSDumpFile.h"
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"
#include "runtime/gscpu/gs_cpu_backend.h"
#include "runtime/gscpu/gs_frontend.h"
#include "runtime/hw/guest_memory_map.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct RecordedDump {
    std::unique_ptr<GSDumpFile> file;
    std::string error;

    RecordedDump() {
        const char* path = std::getenv("QOR_BENCH_GS_DUMP");
        if (!path || !*path) path = QOR_BENCH_DEFAULT_DUMP;
        Error e;
        file = GSDumpFile::OpenGSDump(path, &e);
        if (!file || !file->ReadFile(&e)) {
            error = std::string(path) + ": " + e.GetDescription();
            file.reset();
        }
    }
};

void BM_ReplayRecordedDump(benchmark::State& state) {
    static const RecordedDump dump;
    if (!dump.file) {
        state.SkipWithError(dump.error.c_str());
        return;
    }
    GSConfig = ZamrixConfig::GSOptions();
    g_gs_device = std::make_unique<GSDevice>();
    g_gs_device->Create(0, false);
    GSAlignedBytes regs = GSAllocateAligned(kGSDumpRegsSize);
    std::memcpy(regs.get(), dump.file->GetRegsData().data(), std::min<size_t>(kGSDumpRegsSize, dump.file->GetRegsData().size()));
    g_gs_renderer = std::make_unique<GSRendererSW>(static_cast<int>(state.range(0)));
    g_gs_renderer->SetRegsMem(regs.get());
    const std::vector<u8>& blob = dump.file->GetStateData();
    const GSFreezeData fd{static_cast<s32>(blob.size()), const_cast<u8*>(blob.data())};
    GSAlignedBytes staging = GSAllocateAligned(16);
    size_t staging_size = 16;
    u64 fields = 0, bytes = 0;
    // The state once; then every pass sends the recorded packets again over what the last one drew.
    g_gs_renderer->Defrost(&fd);
    for (auto _ : state) {
        for (const GSDumpPacket& p : dump.file->GetPackets()) {
            switch (p.id) {
            case GSDumpPacketType::Transfer:
                if (p.length < 16) break;
                if (p.length > staging_size) {
                    staging = GSAllocateAligned(p.length);
                    staging_size = p.length;
                }
                std::memcpy(staging.get(), p.data, p.length);
                g_gs_renderer->Transfer(staging.get(), p.length / 16);
                bytes += p.length;
                break;
            case GSDumpPacketType::VSync:
                GSvsync((p.data ? p.data[0] : 0) & 1, true);
                ++fields;
                break;
            case GSDumpPacketType::Registers:
                std::memcpy(regs.get(), p.data, std::min<size_t>(kGSDumpRegsSize, p.length));
                break;
            default: break;
            }
        }
    }
    state.counters["passes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["fields/s"] = benchmark::Counter(static_cast<double>(fields), benchmark::Counter::kIsRate);
    state.counters["GIF MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
    g_gs_renderer->Destroy();
    g_gs_renderer.reset();
    g_gs_device.reset();
}
BENCHMARK(BM_ReplayRecordedDump)->Arg(0)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The CPU back end cannot load the library's state blob: only a dump recorded from the game's start (its
// state still empty) gives the same frames there.
void BM_ReplayRecordedDumpOnTheCpuBackEnd(benchmark::State& state) {
    static const RecordedDump dump;
    if (!dump.file) {
        state.SkipWithError(dump.error.c_str());
        return;
    }
    std::vector<uint8_t> mem(kGsLocalMemorySize), rgba;
    uint64_t priv[kGsPrivilegedSlots] = {};
    qor_host::GSFrontend fe;
    fe.bind_memory(mem.data(), kGsLocalMemorySize, priv);
    // PMODE .. BGCOLOR sit 16 bytes apart in the dump's register block, CSR at 0x1000.
    const auto take_regs = [&](const u8* block, size_t size) {
        for (u32 i = 0; i < 15 && i * 16 + 8 <= size; ++i) std::memcpy(&priv[i], block + i * 16, 8);
        if (size >= 0x1008) std::memcpy(&priv[kGsCsr], block + 0x1000, 8);
    };
    take_regs(dump.file->GetRegsData().data(), dump.file->GetRegsData().size());
    u64 fields = 0;
    uint32_t w = 0, h = 0;
    for (auto _ : state) {
        for (const GSDumpPacket& p : dump.file->GetPackets()) {
            if (p.id == GSDumpPacketType::Transfer && p.length >= 16) fe.process_gif_packet(p.data, p.length);
            else if (p.id == GSDumpPacketType::Registers) take_regs(p.data, p.length);
            else if (p.id == GSDumpPacketType::VSync) {
                qor_host::gs_cpu_snapshot_rgba(mem.data(), priv, rgba, w, h);
                ++fields;
            }
        }
    }
    state.counters["passes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["fields/s"] = benchmark::Counter(static_cast<double>(fields), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayRecordedDumpOnTheCpuBackEnd)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
