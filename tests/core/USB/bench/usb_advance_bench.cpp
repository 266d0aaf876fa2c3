// One emulated second of the USB clock, advanced in the steps the IOP's 1 ms counter hands it, measured
// against real time: with no device attached (the usual case, which must cost nothing) and with the tests'
// device on a running bus whose lists are empty (a frame boundary every millisecond).
#include "tests/core/USB/usb_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using usb_test::kFrame;

void advance_one_second(benchmark::State& state) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (u32 done = 0; done < kUsbClockRate; done += kFrame) USBAdvance(kFrame);
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["times_real_time"] = double(state.iterations()) / seconds;
}

void UsbAdvanceNoDevice(benchmark::State& state) {
    if (!usb_test::open_usb(false)) {
        state.SkipWithError("USB did not open");
        return;
    }
    advance_one_second(state);
    usb_test::close_usb();
}

void UsbAdvanceIdleBus(benchmark::State& state) {
    if (!usb_test::open_usb(true)) {
        state.SkipWithError("USB did not open");
        return;
    }
    usb_test::start_bus();
    usb_test::reg(usb_test::HcControlHeadED, 0);
    // One second first, to show the frames really run: 1,000 of them.
    const u32 before = usb_test::reg(usb_test::HcFmNumber);
    for (u32 done = 0; done < kUsbClockRate; done += kFrame) USBAdvance(kFrame);
    if (((usb_test::reg(usb_test::HcFmNumber) - before) & 0xFFFF) != 1000) {
        state.SkipWithError("the bus did not run 1,000 frames in a second");
        usb_test::close_usb();
        return;
    }
    advance_one_second(state);
    usb_test::close_usb();
}

} // namespace

BENCHMARK(UsbAdvanceNoDevice)->Unit(benchmark::kMicrosecond);
BENCHMARK(UsbAdvanceIdleBus)->Unit(benchmark::kMicrosecond);
