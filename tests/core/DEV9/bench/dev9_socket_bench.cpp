// A 256 MiB HTTP download by the guest's own stack through the SMAP controller and the socket back end,
// against the same download over the plain veth pair between the host side and the server, in one run
// (figures, not a test). Needs root for its namespaces. The guest's stack is handed each received frame in
// a write of its own, or through the stand-in NIC's receive offload: that is the test's guest, not the
// back end, which sees every frame at its own size either way; and with the guest's stack on a kernel
// thread of its own beside the driver's pump, which then also drains the SMAP only on RxEnd with an
// interrupt moderation; that too is the test's guest.
#include "tests/core/DEV9/dev9_socket_fixture.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace dev9_test;
using qor_test::quoted;
using qor_test::run;
constexpr u64 kFileBytes = 256ull << 20;

// Seconds of a whole download; ok when it brought every byte.
double seconds_of(const std::string& command, bool* ok) {
    const auto t0 = std::chrono::steady_clock::now();
    int rc = -1;
    const std::string size = qor_test::run_output(command, &rc);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    *ok = rc == 0 && size == std::to_string(kFileBytes) + " 200";
    if (!*ok) std::fprintf(stderr, "download (%d): %s\n", rc, size.c_str());
    return s;
}

// The driver's interrupt moderation when it drains on RxEnd: QOR_DEV9_MODERATION_US, else 5 µs.
std::chrono::microseconds moderation() {
    const char* us = std::getenv("QOR_DEV9_MODERATION_US");
    return std::chrono::microseconds(us ? std::atoi(us) : 5);
}

void HttpDownloadAgainstVeth(benchmark::State& state, GuestReceive receive, GuestDriver driver, bool onRxEnd) {
    GuestStack guest;
    HostSide side;
    qor_test::TempDir dir("dev9-socket-bench");
    const std::string python = qor_test::python_with("http.server");
    if (!guest.Make("00:04:1f:82:30:31", receive).empty() || !side.Make().empty() || python.empty()) {
        state.SkipWithError("needs root, network namespaces and python3");
        return;
    }
    run(guest.ns.ip("addr add 192.0.2.100/24 dev " + guest.tap));
    run(guest.ns.ip("route add default via 192.0.2.1"));
    if (!run("( head -c " + std::to_string(kFileBytes) + " /dev/urandom > " + quoted(dir / "file") + " )")) {
        state.SkipWithError("no file");
        return;
    }
    auto server = side.Serve(python + " -u -m http.server 8080 --bind 203.0.113.2 --directory " + quoted(dir.path()),
                             "Serving HTTP");
    EnteredNamespace inside(side.host.name);
    if (!server || !inside.ok) {
        state.SkipWithError("no server");
        return;
    }
    auto adapter = side.MakeAdapter();
    if (!adapter) {
        state.SkipWithError("no adapter");
        return;
    }
    StartNetworkWith(std::move(adapter));
    guest.StartPump({}, driver, onRxEnd ? moderation() : std::chrono::microseconds{});
    const std::string url = " -f -w '%{size_download} %{http_code}' http://203.0.113.2:8080/file";
    for (auto _ : state) {
        bool veth_ok = false, sockets_ok = false;
        const double veth = seconds_of(side.host.exec("curl -sS -o /dev/null" + url), &veth_ok);
        const double sockets = seconds_of(guest.exec("curl -sS -o /dev/null" + url), &sockets_ok);
        if (!veth_ok || !sockets_ok) {
            state.SkipWithError("a download failed");
            break;
        }
        state.counters["veth_MBps"] = kFileBytes / veth / 1e6;
        state.counters["sockets_MBps"] = kFileBytes / sockets / 1e6;
        state.counters["ratio"] = veth / sockets;
    }
    guest.Stop();
}
BENCHMARK_CAPTURE(HttpDownloadAgainstVeth, one_frame_per_write, GuestReceive::OneFramePerWrite, GuestDriver::OneThread, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HttpDownloadAgainstVeth, receive_offload, GuestReceive::Offload, GuestDriver::OneThread, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HttpDownloadAgainstVeth, one_frame_per_write_kernel_thread, GuestReceive::OneFramePerWrite,
                  GuestDriver::KernelThread, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HttpDownloadAgainstVeth, receive_offload_kernel_thread, GuestReceive::Offload, GuestDriver::KernelThread, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HttpDownloadAgainstVeth, receive_offload_kernel_thread_on_rx_end, GuestReceive::Offload,
                  GuestDriver::KernelThread, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
