// A full-sized TCP segment for the guest made and written out as the socket back end's receive thread does
// for every frame: the segment with its timestamp options around data in a host read buffer, its IPv4
// packet and Ethernet frame, written into the frame record with the IPv4 and TCP checksums. The time per
// frame is that of the packet classes alone, with no socket and no SMAP (figures, not a test).
#include "core/DEV9/packets/EthernetFrame.h"
#include "core/DEV9/packets/IP_Packet.h"
#include "core/DEV9/packets/TCP_Packet.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace PacketReader;
using namespace PacketReader::IP;
using namespace PacketReader::IP::TCP;

constexpr int kSegmentData = 1448;

void FrameWrittenWithItsChecksums(benchmark::State& state) {
    // A host read of 64 KiB that many segments are cut from, as a session holds it.
    std::vector<u8> hostRead(64 * 1024);
    for (size_t i = 0; i < hostRead.size(); ++i)
        hostRead[i] = static_cast<u8>(i * 13 + (i >> 8));
    NetPacket out;
    u32 seq = 1;
    size_t at = 0;
    for (auto _ : state) {
        if (at + kSegmentData > hostRead.size()) at = 0;
        auto* segment = new TCP_Packet(new PayloadPtr(hostRead.data() + at, kSegmentData));
        at += kSegmentData;
        segment->sourcePort = 8080;
        segment->destinationPort = 40000;
        segment->sequenceNumber = seq;
        seq += kSegmentData;
        segment->acknowledgementNumber = 77;
        segment->windowSize = 2920;
        segment->SetACK(true);
        segment->SetPSH(true);
        segment->options.reserve(3);
        segment->options.push_back(new TCPopNOP());
        segment->options.push_back(new TCPopNOP());
        segment->options.push_back(new TCPopTS(seq, 99));
        auto* ip = new IP_Packet(segment);
        ip->sourceIP.bytes[0] = 203, ip->sourceIP.bytes[1] = 0, ip->sourceIP.bytes[2] = 113,
        ip->sourceIP.bytes[3] = 2;
        ip->destinationIP.bytes[0] = 192, ip->destinationIP.bytes[1] = 0, ip->destinationIP.bytes[2] = 2,
        ip->destinationIP.bytes[3] = 100;
        ip->timeToLive = 64;
        EthernetFrame frame(ip);
        std::memset(frame.destinationMAC, 0x02, 6);
        std::memset(frame.sourceMAC, 0x04, 6);
        frame.protocol = kEtherTypeIPv4;
        frame.WritePacket(&out);
        benchmark::DoNotOptimize(out.buffer[14 + 20 + 16]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSegmentData);
}
BENCHMARK(FrameWrittenWithItsChecksums)->Repetitions(5)->Unit(benchmark::kNanosecond);

} // namespace
