// The SMAP controller's hand-over of received frames between two threads, with no adapter and no guest
// stack: a receive thread delivers full-sized frames through rx_process as the network's receive thread
// does (waiting for room while the receive side is full), and the guest's driver on the IOP thread takes
// them by DMA after each tick and frees them, as the stand-in guest does. The time per frame is what the
// locks, the count and the cache lines both sides write cost the pair (figures, not a test).
#include "core/DEV9/smap/Smap.h"
#include "tests/core/DEV9/dev9_smap_fixture.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using namespace dev9_test;

constexpr int kFrames = 400000;

void SmapReceiveHandOver(benchmark::State& state) {
    if (!reset_smap()) {
        state.SkipWithError("no IOP");
        return;
    }
    NetPacket packet;
    packet.size = 1514;
    for (int i = 0; i < packet.size; ++i) packet.buffer[i] = static_cast<u8>(i * 7);
    u32 bd = 0;
    for (auto _ : state) {
        std::thread receiver([&] {
            for (int i = 0; i < kFrames; ++i) {
                while (!rx_fifo_can_rx()) WaitForRxRoom(std::chrono::milliseconds(1));
                std::lock_guard delivery(rxDeliveryLock);
                rx_process(&packet);
            }
        });
        for (int got = 0; got < kFrames;) {
            DEV9Tick(1);
            while (receive_into_iop_ram(bd, 0x100000) != 0) ++got;
        }
        receiver.join();
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(kFrames) * state.iterations() / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SmapReceiveHandOver)->Iterations(1)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
