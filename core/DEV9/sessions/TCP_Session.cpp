// The TCP session's sequence numbers, the segments it makes, and its receive side: the host connect's
// completion, the server's data cut to what the guest can take, and the server's close.
#include "core/DEV9/sessions/TCP_Session.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace Sessions {

using namespace PacketReader;
using namespace PacketReader::IP::TCP;

namespace {
// An Ethernet header and a plain IPv4 header around every segment the guest gets.
constexpr int kFrameOverhead = 14 + 20;
} // namespace

TCP_Session::TCP_Session(ConnectionKey key, IP_Address adapterIP) : BaseSession(key, adapterIP) {
    ResetOurSeq();
}

TCP_Session::~TCP_Session() {
    CloseHostSocket();
    toGuest.Drain([](auto&&) {});
}

int TCP_Session::SeqDistance(u32 a, u32 b) {
    const s64 d = static_cast<s64>(a) - static_cast<s64>(b);
    if (d > 0x7FFFFFFF || d < -0x7FFFFFFF) {
        const int wrapped = static_cast<int>(static_cast<s32>(a - b));
        LogError("DEV9: TCP: [PS2] Sequence number overflow detected");
        LogError("DEV9: TCP: [PS2] New data offset: %d bytes", wrapped);
        return wrapped;
    }
    return static_cast<int>(d);
}

void TCP_Session::AdvanceOurSeq(u32 n) {
    std::lock_guard lock(seqMutex);
    ourSeqHistory[ourSeqOldest] = ourSeq;
    ourSeqOldest = (ourSeqOldest + 1) % ourSeqHistoryCount;
    ourSeq += n;
}

void TCP_Session::NoteGuestAck(u32 ack) {
    std::lock_guard lock(seqMutex);
    if (SeqDistance(ack, guestAckHigh) > 0) guestAckHigh = ack;
}

int TCP_Session::BytesInFlight() {
    std::lock_guard lock(seqMutex);
    return SeqDistance(ourSeq, guestAckHigh);
}

bool TCP_Session::InFlightFull() {
    std::lock_guard lock(seqMutex);
    return ourSeqHistory[ourSeqOldest] == guestAckHigh;
}

void TCP_Session::ResetOurSeq() {
    std::lock_guard lock(seqMutex);
    ourSeq = 1;
    ourSeqHistory.fill(1);
    ourSeqOldest = 0;
}

std::unique_ptr<TCP_Packet> TCP_Session::MakeSegment(Payload* payload) {
    auto segment = std::make_unique<TCP_Packet>(payload ? payload : new PayloadData(0));
    segment->sourcePort = srvPort;
    segment->destinationPort = ps2Port;
    {
        std::lock_guard lock(seqMutex);
        segment->sequenceNumber = ourSeq;
    }
    segment->acknowledgementNumber = guestSeqNext;
    segment->windowSize = static_cast<u16>(std::min(2 * guestMSS, 0xFFFF));
    if (useTimestamps) {
        segment->options.reserve(3);
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - timestampBase);
        const u32 stamp = static_cast<u32>(static_cast<u64>(seconds.count()) % 4294967295ull);
        segment->options.push_back(new TCPopNOP());
        segment->options.push_back(new TCPopNOP());
        segment->options.push_back(new TCPopTS(stamp, guestTimestamp));
    }
    return segment;
}

void TCP_Session::QueueForGuest(std::unique_ptr<TCP_Packet> segment) {
    toGuest.Push({remoteIP, std::move(segment)});
}

void TCP_Session::CloseHostSocket() {
    hostSocket.Close();
}

void TCP_Session::AbortConnection(const char* message) {
    auto rst = MakeSegment();
    rst->SetRST(true);
    QueueForGuest(std::move(rst));
    CloseHostSocket();
    state = Flushing;
    if (message) LogError("%s", message);
}

int TCP_Session::MaxSegmentPayload() const {
    const int mss = useTimestamps ? guestMSS - 12 : guestMSS;
    // A guest that announced a larger segment than a frame holds still gets only whole frames.
    const int header = 20 + (useTimestamps ? 12 : 0);
    return std::min(mss, kNetPacketBufferSize - kFrameOverhead - header);
}

SessionRecvResult TCP_Session::Recv() {
    std::lock_guard lock(sessionMutex);
    if (auto queued = toGuest.Pop()) return {queued->first, std::move(queued->second), true};
    switch (state.load()) {
    case SendingSYN_ACK: {
        SocketReadiness ready;
        if (hostSocket.Poll(false, true, 0, &ready) != 0) return {};
        std::unique_ptr<TCP_Packet> synAck;
        if (ready.exception)
            synAck = FinishConnect(false);
        else if (ready.writable)
            synAck = FinishConnect(true);
        if (!synAck) return {};
        return {remoteIP, std::move(synAck), true};
    }
    case Connected:
    case PS2Closed: return FromHost();
    case Flushing:
        state = Closed;
        RaiseClosed();
        return {};
    default: return {};
    }
}

SessionRecvResult TCP_Session::FromHost() {
    if (InFlightFull()) return {};
    const s64 room = static_cast<s64>(guestWindow.load()) - BytesInFlight();
    const int n = static_cast<int>(std::min<s64>(room, MaxSegmentPayload()));
    if (n <= 0) return {};
    int error = 0;
    long got = fromHostEnd - fromHostStart;
    if (got == 0) {
        if (!fromHost) fromHost = std::make_unique<u8[]>(kHostReadBytes);
        got = hostSocket.Recv(fromHost.get(), kHostReadBytes, &error);
        fromHostStart = 0;
        fromHostEnd = static_cast<int>(std::max(got, 0L));
    }
    if (got > n) LogDev("DEV9: TCP: %d bytes waiting, taking %d", static_cast<int>(got), n);
    if (got > 0) {
        const int take = static_cast<int>(std::min<long>(got, n));
        LogDev("DEV9: TCP: [SRV] Sending %d bytes", take);
        // Written to the guest before the next Recv, so the segment points into the read buffer.
        auto* data = new PayloadPtr(fromHost.get() + fromHostStart, take);
        fromHostStart += take;
        auto segment = MakeSegment(data);
        segment->SetACK(true);
        segment->SetPSH(true);
        AdvanceOurSeq(static_cast<u32>(take));
        allAcked = false;
        return {remoteIP, std::move(segment), true};
    }
    if (got == 0) {
        if (const int rc = hostSocket.ShutdownReceive(); rc != 0)
            LogError("DEV9: TCP: Shutdown SD_RECEIVE error: %d", rc);
        const State now = state.load();
        if (now == Connected) return {remoteIP, OnRemoteClose(RemoteClosed), true};
        if (now == PS2Closed) return {remoteIP, OnRemoteClose(PS2ClosedRemoteClosed), true};
        AbortConnection("DEV9: TCP: Remote close occured with invalid TCP state");
        return {};
    }
    switch (ClassifySocketError(error)) {
    case SocketErrorClass::Invalid:
    case SocketErrorClass::WouldBlock:
    case SocketErrorClass::Shutdown: return {};
    default:
        AbortConnection();
        LogError("DEV9: TCP: Recv error: %d", error);
        return {};
    }
}

std::unique_ptr<TCP_Packet> TCP_Session::FinishConnect(bool success) {
    int error = 0;
    if (success && hostSocket.PendingError(&error) == 0 && error != 0) success = false;
    if (!success) {
        if (error == 0) {
            const int rc = hostSocket.PendingError(&error);
            if (rc != 0)
                LogError("DEV9: TCP: Unkown TCP connection error (getsockopt error: %d)", rc);
            else
                LogError("DEV9: TCP: Connect error: %d", error);
        } else {
            LogError("DEV9: TCP: Connect error: %d", error);
        }
        state = Closed;
        RaiseClosed();
        return nullptr;
    }
    state = SentSYN_ACK;
    auto synAck = std::make_unique<TCP_Packet>(new PayloadData(0));
    synAck->sourcePort = srvPort;
    synAck->destinationPort = ps2Port;
    {
        std::lock_guard lock(seqMutex);
        synAck->sequenceNumber = ourSeq;
    }
    AdvanceOurSeq(1);
    synAck->acknowledgementNumber = guestSeqNext;
    synAck->SetSYN(true);
    synAck->SetACK(true);
    synAck->windowSize = static_cast<u16>(std::min(2 * guestMSS, 0xFFFF));
    synAck->options.push_back(new TCPopMSS(guestMSS));
    synAck->options.push_back(new TCPopNOP());
    synAck->options.push_back(new TCPopWS(0));
    if (useTimestamps) {
        const auto stamped = MakeSegment();
        for (IP::BaseOption* o : stamped->options) synAck->options.push_back(o->Clone());
    }
    return synAck;
}

std::unique_ptr<TCP_Packet> TCP_Session::OnRemoteClose(State next) {
    auto fin = MakeSegment();
    AdvanceOurSeq(1);
    fin->SetACK(true);
    fin->SetFIN(true);
    allAcked = false;
    state = next;
    return fin;
}

} // namespace Sessions
