// The socket back end's receive path per frame, without a guest: a TCP session to a peer that streams data,
// its frames for the guest taken by `recv` one after another (each written with its checksums, as the
// receive thread writes them), the guest's acknowledgement sent every 32 frames. The time is that of the
// asks that brought a frame, so it includes the session's reads of the host socket in 64 KiB pieces but not
// the asks that found it empty. Figures, not a test; needs root for the namespaces.
#include "core/DEV9/packets/TCP_Packet.h"
#include "tests/core/DEV9/dev9_guest_frames.h"
#include "tests/core/DEV9/dev9_socket_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace dev9_test;
using namespace PacketReader;
using namespace PacketReader::IP;
using PacketReader::IP::TCP::TCP_Packet;
using qor_test::quoted;

constexpr int kFrames = 150000;

// The guest's segments of the flow 192.0.2.100:4201 -> 203.0.113.2:7402.
const GuestSegment guest_segment{4201, 7402};

u32 be32(const u8* p) {
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}

void SocketReceivePathPerFrame(benchmark::State& state) {
    HostSide side;
    qor_test::TempDir dir("dev9-socket-recv-bench");
    const std::string python = qor_test::python_with("socket");
    if (!side.Make().empty() || python.empty()) {
        state.SkipWithError("needs root, network namespaces and python3");
        return;
    }
    const auto script = dir / "stream.py";
    qor_test::write_file(script, "import socket\n"
                                 "s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)\n"
                                 "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                                 "s.bind(('203.0.113.2', 7402))\n"
                                 "s.listen(1)\n"
                                 "print('ready', flush=True)\n"
                                 "c, a = s.accept()\n"
                                 "block = bytes(i % 251 for i in range(1 << 20))\n"
                                 "try:\n"
                                 "    while True:\n"
                                 "        c.sendall(block)\n"
                                 "except OSError:\n"
                                 "    pass\n");
    auto peer = side.Serve(python + " -u " + quoted(script), "ready");
    EnteredNamespace inside(side.host.name);
    if (!peer || !inside.ok) {
        state.SkipWithError("no peer");
        return;
    }
    auto adapter = side.MakeAdapter();
    if (!adapter) {
        state.SkipWithError("no adapter");
        return;
    }
    const u32 seq = 5000;
    NetPacket syn = guest_segment(seq, 0, true);
    adapter->send(&syn);
    NetPacket p;
    if (!eventually([&] { return adapter->recv(&p); })) {
        state.SkipWithError("no SYN-ACK");
        return;
    }
    const u32 serverSeq = be32(p.buffer + 14 + 20 + 4) + 1;
    NetPacket ack = guest_segment(seq + 1, serverSeq, false);
    adapter->send(&ack);

    u64 emptyAsks = 0;
    u32 next = serverSeq;
    int sinceAck = 0;
    // Only the ask that brought the frame is timed: the peer, not the back end, decides how often the host
    // socket has run dry (counted apart).
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        while (!adapter->recv(&p)) {
            ++emptyAsks;
            start = std::chrono::steady_clock::now();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const int data = p.size - 14 - 20 - (p.buffer[14 + 20 + 12] >> 4) * 4;
        next = be32(p.buffer + 14 + 20 + 4) + static_cast<u32>(data > 0 ? data : 0);
        if (++sinceAck == 32) {
            sinceAck = 0;
            NetPacket a = guest_segment(seq + 1, next, false);
            adapter->send(&a);
        }
    }
    state.counters["empty_asks_per_frame"] = static_cast<double>(emptyAsks) / kFrames;
    state.SetBytesProcessed(static_cast<int64_t>(next - serverSeq));
    adapter.reset();
}
BENCHMARK(SocketReceivePathPerFrame)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kNanosecond);

} // namespace
