// Fields per second of the graphics library's software renderer drawing the guest GS demo: its GIF
// traffic captured once from the demo's own lists, then replayed field after field into GSRendererSW (job
// building, page tracking, texture cache, rasterizers, merge and the output picture) on the calling
// thread and on 1, 4 and 8 workers.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"
#include "runtime/gs_link/gs_sink_port.h"
#include "runtime/memory/guest_memory.h"
#include "tests/guest/ee/programs/gs_demo/gs_demo_lists.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The demo's packets and its privileged registers, as the runtime produced them.
struct DemoTraffic {
    std::vector<std::vector<u8>> packets;
    std::vector<u8> priv = std::vector<u8>(0x2000);

    DemoTraffic() {
        PS2Memory mem;
        qor_runtime::GsSinkPort port;
        if (!mem.initialize(kRdramSize)) return;
        qor_runtime::gs_sink_init(port.sink(), nullptr, nullptr);
        port.sink().packet_function = [this](const u8* d, u32 n) { packets.emplace_back(d, d + n); };
        mem.setGsPacketPort(&port);
        const gs_demo_io io{&mem, [](void* u, u32 a, u32 v) { static_cast<PS2Memory*>(u)->write32(a, v); },
                            [](void* u, u32 a, u64 v) { static_cast<PS2Memory*>(u)->write64(a, v); },
                            [](void*, u32) {}};
        constexpr u32 kGuest = 0x00200000;
        gs_demo_run(mem.rdram() + kGuest, kGuest, &io);
        const u64* regs = mem.gsPrivilegedRegisters();
        // PMODE .. BGCOLOR, one slot each in the mirror, at 16-byte steps in the GS block.
        for (int i = 0; i < 15; ++i) std::memcpy(priv.data() + 16 * i, &regs[i], 8);
    }
};

void BM_SoftwareRendererDemoField(benchmark::State& state) {
    static const DemoTraffic traffic;
    GSConfig = ZamrixConfig::GSOptions();
    g_gs_device = std::make_unique<GSDevice>();
    g_gs_device->Create(0, false);
    std::vector<u8> priv = traffic.priv;
    GSRendererSW r(static_cast<int>(state.range(0)));
    r.SetRegsMem(priv.data());
    std::vector<GSAlignedBytes> aligned;
    for (const auto& p : traffic.packets) {
        aligned.push_back(GSAllocateAligned(p.size() + 16));
        std::memcpy(aligned.back().get(), p.data(), p.size());
    }
    for (auto _ : state) {
        for (size_t i = 0; i < aligned.size(); ++i)
            r.Transfer(aligned[i].get(), static_cast<u32>(traffic.packets[i].size() / 16));
        r.UpdatePCRTC();
        r.m_pcrtc.CheckSameSource();
        r.Flush(GSFlushVSync);
        r.VSync(0, true, false);
    }
    state.counters["fields/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    r.Destroy();
    g_gs_device.reset();
}
BENCHMARK(BM_SoftwareRendererDemoField)->Arg(0)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
