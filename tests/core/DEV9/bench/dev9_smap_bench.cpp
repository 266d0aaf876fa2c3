// The SMAP controller's hand-over of received frames between two threads, with no adapter and no guest
// stack: a receive thread delivers full-sized frames through rx_process as the network's receive thread
// does (waiting for room while the receive side is full), and the guest's driver on the IOP thread takes
// them by DMA after each tick and frees them, as the stand-in guest does. The time per frame is what the
// locks, the count and the cache lines both sides write cost the pair, alone or with the receive thread
// making each frame between deliveries (figures, not a test).
#include "core/DEV9/smap/Smap.h"
#include "tests/core/DEV9/dev9_smap_fixture.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace dev9_test;

constexpr int kFrames = 400000;

// With `made`, the receive thread makes each frame before it delivers it, as an adapter does: copied out of
// a 64 KiB host read and summed, so the receive side is not only the hand-over.
void SmapReceiveHandOver(benchmark::State& state, bool made) {
    if (!reset_smap()) {
        state.SkipWithError("no IOP");
        return;
    }
    NetPacket packet;
    packet.size = 1514;
    for (int i = 0; i < packet.size; ++i)
        packet.buffer[i] = static_cast<u8>(i * 7);
    std::vector<u8> hostRead(64 * 1024);
    for (size_t i = 0; i < hostRead.size(); ++i)
        hostRead[i] = static_cast<u8>(i * 13 + (i >> 8));
    u32 bd = 0;
    for (auto _ : state) {
        std::thread receiver([&] {
            size_t at = 0;
            for (int i = 0; i < kFrames; ++i) {
                if (made) {
                    if (at + packet.size > hostRead.size()) at = 0;
                    std::memcpy(packet.buffer, hostRead.data() + at, static_cast<size_t>(packet.size));
                    at += static_cast<size_t>(packet.size);
                    benchmark::DoNotOptimize(
                        PacketReader::OnesComplementSum(packet.buffer + 34, packet.size - 34));
                }
                while (!rx_fifo_can_rx())
                    WaitForRxRoom(std::chrono::milliseconds(1));
                std::lock_guard delivery(rxDeliveryLock);
                rx_process(&packet);
            }
        });
        for (int got = 0; got < kFrames;) {
            DEV9Tick(1);
            while (receive_into_iop_ram(bd, 0x100000) != 0)
                ++got;
        }
        receiver.join();
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(kFrames) * state.iterations() / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(SmapReceiveHandOver, delivered, false)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SmapReceiveHandOver, made_and_delivered, true)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
