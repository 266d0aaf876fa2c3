// The TCP session's guest side: the guest's segments by state, from its SYN (which starts the host
// connect) through data, which goes to the server before it is acknowledged, to both closing orders.
#include "core/DEV9/sessions/TCP_Session.h"

#include "common/Console.h"

#include <algorithm>
#include <thread>

namespace Sessions {

using namespace PacketReader;
using namespace PacketReader::IP;
using namespace PacketReader::IP::TCP;

namespace {
// The guest's data: the segment's payload is a view of the frame it came in.
const PayloadPtr& data_of(TCP_Packet& segment) {
    return *static_cast<PayloadPtr*>(segment.GetPayload());
}

// The cast is unchecked: the caller must first have matched GetCode to the option type, 2 for
// TCPopMSS, 3 for TCPopWS, 8 for TCPopTS.
template <typename Option>
Option* as(BaseOption* o) {
    return static_cast<Option*>(o);
}
} // namespace

// Handles one guest segment under sessionMutex and picks the handler by state. A connection that a
// handler aborts still yields true; false is kept for segments that do not fit the session, a
// failed connect and a closed session.
bool TCP_Session::Send(IP_Payload* payload) {
    auto& raw = *static_cast<IP_PayloadPtr*>(payload);
    TCP_Packet segment(raw.data, raw.length);
    Lock lock(sessionMutex);
    // srvPort is 0 until OpenConnection stores the ports of the first segment, so that one passes
    // unchecked.
    if (srvPort != 0 && (segment.destinationPort != srvPort || segment.sourcePort != ps2Port)) {
        LogError("DEV9: TCP: Packet invalid for current session (Duplicate key?)");
        return false;
    }
    if (segment.GetRST()) {
        if (!hostSocket.IsOpen()) LogError("DEV9: TCP: Reset closed connection");
        CloseHostSocket();
        state = Closed;
        RaiseClosed();
        return true;
    }
    switch (state.load()) {
    case Idle: return OpenConnection(segment);
    case SendingSYN_ACK:
        // The guest repeats its SYN while the host connect is pending. guestSeqNext is already one
        // past it: after a SYN numbered 1000 it is 1001, so the repeat must carry 1000.
        if (segment.sequenceNumber == guestSeqNext - 1) return true;
        LogError("DEV9: TCP: [PS2] Sent unexpected sequence number from repeated SYN packet, got %u expected %u",
                 segment.sequenceNumber, guestSeqNext - 1);
        LogError("DEV9: TCP: Invalid repeated SYN (SendingSYN_ACK)");
        return false;
    case SentSYN_ACK: OnHandshakeAck(segment); break;
    case Connected:
        if (!segment.GetFIN())
            ForwardData(segment, lock, true);
        else if (TakeDataBeforeFin(segment, lock))
            OnPS2Close(segment);
        break;
    case PS2Closed: OnSegmentAfterPS2Close(segment); break;
    case PS2ClosedRemoteClosed:
        // RejectIfData must run before allAcked is read: its call to CheckNumbers sets allAcked
        // when this segment acknowledges our newest number.
        if (!RejectIfData(segment, true) && allAcked) {
            CloseHostSocket();
            state = Closed;
            RaiseClosed();
        }
        break;
    case RemoteClosed:
        if (!segment.GetFIN())
            ForwardData(segment, lock, true);
        else if (TakeDataBeforeFin(segment, lock))
            OnPS2CloseAfterRemote(segment);
        break;
    case RemoteClosedPS2Closed:
        if (!RejectIfData(segment, true) && allAcked) {
            CloseHostSocket();
            state = Flushing;
        }
        break;
    case Flushing: AbortConnection("DEV9: TCP: Invalid TCP state"); break;
    case Closed: LogError("DEV9: TCP: Attempt to send to a closed TCP connection"); return false;
    }
    return true;
}

void TCP_Session::TakeOptions(TCP_Packet& segment, bool afterPS2Close) {
    for (BaseOption* o : segment.options) {
        const u8 kind = o->GetCode();
        if (kind == 8)
            guestTimestamp = as<TCPopTS>(o)->senderTimeStamp;
        else if (kind > 1 && afterPS2Close)
            LogError("DEV9: TCP: Got Unknown Option %d", kind);
        else if (kind > 1)
            LogError("DEV9: TCP: Got unknown option %d", kind);
    }
}

// Takes numbers, options and window from the guest's SYN and starts the host connect without
// waiting for it. Success only moves the state to SendingSYN_ACK; no SYN-ACK is queued here.
bool TCP_Session::OpenConnection(TCP_Packet& segment) {
    srvPort = segment.destinationPort;
    ps2Port = segment.sourcePort;
    if (!segment.GetSYN()) {
        AbortConnection("DEV9: TCP: Attempt to send data to a non connected connection");
        return true;
    }
    guestSeqNext = segment.sequenceNumber + 1;
    // All five entries start as the SYN's number. Later each pop_front is paired with a push_back,
    // so the history keeps its length and is never popped empty.
    recentGuestSeqs.assign(recentGuestSeqCount, segment.sequenceNumber);
    ResetOurSeq();
    for (BaseOption* o : segment.options) {
        switch (o->GetCode()) {
        case 0:
        case 1: break;
        case 2: guestMSS = as<TCPopMSS>(o)->maxSegmentSize; break;
        case 3:
            guestWindowScale = as<TCPopWS>(o)->windowScale;
            if (guestWindowScale != 0) LogError("DEV9: TCP: Non-zero window scale option");
            break;
        case 8:
            guestTimestamp = as<TCPopTS>(o)->senderTimeStamp;
            useTimestamps = true;
            timestampBase = std::chrono::steady_clock::now();
            break;
        default: LogError("DEV9: TCP: Got unknown option %d", o->GetCode()); break;
        }
    }
    // Shifts past 14 are not valid TCP; they are held to it so the window stays a 32-bit number.
    guestWindowScale = std::min(guestWindowScale, 14);
    guestWindow = static_cast<u32>(segment.windowSize) << guestWindowScale;

    if (const int rc = hostSocket.OpenTcp(); rc != 0) {
        LogError("DEV9: TCP: Failed to open socket. Error: %d", rc);
        RaiseClosed();
        return false;
    }
    if (adapterIP.integer() != 0) {
        if (const int rc = hostSocket.Bind(adapterIP, 0); rc != 0)
            LogError("DEV9: TCP: Failed to bind socket. Error: %d", rc);
    }
    if (const int rc = hostSocket.SetNonBlocking(); rc != 0)
        LogError("DEV9: TCP: Failed to set non-blocking. Error: %d", rc);
    if (const int rc = hostSocket.SetNoDelay(); rc != 0)
        LogError("DEV9: TCP: Failed to set TCP_NODELAY. Error: %d", rc);
    const int rc = hostSocket.Connect(remoteIP, srvPort);
    if (rc == 0 || ClassifySocketError(rc) == SocketErrorClass::WouldBlock) {
        state = SendingSYN_ACK;
        return true;
    }
    LogError("DEV9: TCP: Failed to connect socket. Error: %d", rc);
    RaiseClosed();
    return false;
}

// The guest's answer to our SYN-ACK. A repeat of the original SYN is ignored, as it may have
// crossed the SYN-ACK. The numbers are checked before options and window are taken, so a bad
// acknowledgement changes neither.
void TCP_Session::OnHandshakeAck(TCP_Packet& segment) {
    if (segment.GetSYN()) {
        if (segment.sequenceNumber == guestSeqNext - 1) return;
        LogError("DEV9: TCP: [PS2] Sent unexpected sequence number from repeated SYN packet, got %u expected %u",
                 segment.sequenceNumber, guestSeqNext - 1);
        AbortConnection("DEV9: TCP: Invalid repeated SYN (SentSYN_ACK)");
        return;
    }
    if (CheckNumbers(segment, false) == 2) {
        AbortConnection("DEV9: TCP: Bad TCP numbers received");
        return;
    }
    TakeOptions(segment, false);
    TakeWindow(segment);
    state = Connected;
}

bool TCP_Session::TakeDataBeforeFin(TCP_Packet& segment, Lock& lock) {
    // A guest stack may send its last data with the FIN: the data goes to the server first, then the FIN
    // is taken at the sequence number that follows it.
    if (data_of(segment).length == 0) return true;
    // ForwardData is told not to acknowledge, because AcceptGuestFin sends one ACK for both data
    // and FIN. With 200 bytes at 5000, guestSeqNext and finSequence both become 5200, and the ACK
    // goes out for 5201.
    if (!ForwardData(segment, lock, false)) return false;
    finSequence = segment.sequenceNumber + static_cast<u32>(data_of(segment).length);
    return true;
}

// Sends the new part of a segment to the server, advances guestSeqNext and, if asked, queues the
// ACK. An ACK lets the guest drop its copy, so it must not be queued before the host socket has
// taken all the bytes. The lock must be held on entry and is held again on return.
bool TCP_Session::ForwardData(TCP_Packet& segment, Lock& lock, bool ack) {
    if (segment.GetSYN()) {
        AbortConnection("DEV9: TCP: Attempt to connect to an existing connection");
        return false;
    }
    if (segment.GetURG()) {
        AbortConnection("DEV9: TCP: Urgent data not supported");
        return false;
    }
    TakeOptions(segment, false);
    TakeWindow(segment);
    if (CheckNumbers(segment, false) == 2) {
        AbortConnection("DEV9: TCP: Bad TCP numbers received");
        return false;
    }
    const PayloadPtr& data = data_of(segment);
    // A bare ACK gets no ACK back, or the two sides would answer each other without end.
    if (data.length == 0) return true;
    // How many leading bytes were taken before. If guestSeqNext is 1100 and a resent segment has
    // 300 bytes at 1000, already is 100: bytes 100 to 299 are sent and guestSeqNext becomes 1300.
    // Had it only 100 bytes, nothing would be sent and just the ACK repeated.
    const int already = SeqDistance(guestSeqNext, segment.sequenceNumber);
    if (already >= 0 && already < data.length) {
        LogDev("DEV9: TCP: [PS2] Sending: %d bytes", data.length);
        recentGuestSeqs.pop_front();
        recentGuestSeqs.push_back(guestSeqNext);
        const State entered = state.load();
        // One deadline covers the whole segment; it is not extended when a part is taken.
        const auto deadline = std::chrono::steady_clock::now() + kSendWait;
        int sent = already;
        while (sent < data.length) {
            int error = 0;
            const long n = hostSocket.Send(data.data + sent, data.length - sent, &error);
            if (n >= 0) {
                sent += static_cast<int>(n);
                continue;
            }
            if (ClassifySocketError(error) != SocketErrorClass::WouldBlock) {
                AbortConnection();
                LogError("DEV9: TCP: Send error: %d", error);
                return false;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                // Nothing of the rest was taken: the guest is not told it was received.
                AbortConnection("DEV9: TCP: Server stopped taking data, connection reset");
                return false;
            }
            // Short waits, with the receive side let in between: it may serve (or end) this session.
            SocketReadiness ready;
            hostSocket.Poll(false, true, 10, &ready);
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
            if (state.load() != entered || !hostSocket.IsOpen()) return false;
        }
        guestSeqNext += static_cast<u32>(data.length - already);
    }
    if (!ack) return true;
    auto segmentAck = MakeSegment();
    segmentAck->SetACK(true);
    QueueForGuest(std::move(segmentAck));
    return true;
}

// Takes the FIN in both closing orders and leaves the next state to the caller. A FIN without data
// must stand exactly at guestSeqNext, which the strict check enforces. False means the connection
// was aborted.
bool TCP_Session::AcceptGuestFin(TCP_Packet& segment) {
    if (finSequence) {
        // Its data is taken: the FIN must stand right after it.
        const bool inOrder = *finSequence == guestSeqNext;
        finSequence.reset();
        if (!inOrder) {
            AbortConnection("DEV9: TCP: Bad TCP numbers received");
            return false;
        }
    } else if (RejectIfData(segment, false)) {
        return false;
    }
    // Its window counts as any other's: the server may go on sending after the guest's FIN.
    TakeWindow(segment);
    recentGuestSeqs.pop_front();
    recentGuestSeqs.push_back(guestSeqNext);
    // A FIN takes up one sequence number, so the ACK built below must be one higher.
    guestSeqNext += 1;
    // Closes only the sending half: the server sees the end of the guest's data, while its own can
    // still be read.
    if (const int rc = hostSocket.ShutdownSend(); rc != 0) LogError("DEV9: TCP: Shutdown SD_SEND error: %d", rc);
    auto ack = MakeSegment();
    ack->SetACK(true);
    QueueForGuest(std::move(ack));
    return true;
}

void TCP_Session::OnPS2Close(TCP_Packet& segment) {
    if (!AcceptGuestFin(segment)) return;
    state = PS2Closed;
}

void TCP_Session::OnSegmentAfterPS2Close(TCP_Packet& segment) {
    if (segment.GetSYN()) {
        AbortConnection("DEV9: TCP: Attempt to connect to an existing connection");
        return;
    }
    TakeOptions(segment, true);
    // The server may still send: a window the guest opens again after its FIN is the only thing that lets
    // the rest through, as nothing here probes a closed one.
    if (!RejectIfData(segment, true)) TakeWindow(segment);
}

void TCP_Session::OnPS2CloseAfterRemote(TCP_Packet& segment) {
    if (!AcceptGuestFin(segment)) return;
    // If the guest has not yet acknowledged everything we sent, the host socket is kept until a
    // later segment in RemoteClosedPS2Closed does so.
    if (allAcked) {
        CloseHostSocket();
        // RaiseClosed is not called here, as the ACK that AcceptGuestFin just queued has still to
        // reach the guest.
        state = Flushing;
    } else {
        state = RemoteClosedPS2Closed;
    }
}

void TCP_Session::TakeWindow(TCP_Packet& segment) {
    guestWindow = static_cast<u32>(segment.windowSize) << guestWindowScale;
}

// Aborts on bad numbers or new data; true tells the caller to stop. Say a FIN moved guestSeqNext
// to 2001: a resent 100 bytes at 1900, if still in recentGuestSeqs, has distance 101 and passes as
// old, while 10 bytes at 2001 have distance 0 and abort.
bool TCP_Session::RejectIfData(TCP_Packet& segment, bool lenient) {
    if (CheckNumbers(segment, !lenient) == 2) {
        AbortConnection("DEV9: TCP: Bad TCP numbers received");
        return true;
    }
    const int length = data_of(segment).length;
    if (length > 0 && SeqDistance(guestSeqNext, segment.sequenceNumber) < length) {
        AbortConnection("DEV9: TCP: Invalid packet, packet has data");
        return true;
    }
    return false;
}

// Returns 0 for a segment in order, 1 for an old or empty one that can be let through, and 2 for
// numbers on which the callers abort. With strict, a sequence number other than guestSeqNext gives
// 2 at once.
int TCP_Session::CheckNumbers(TCP_Packet& segment, bool strict) {
    const u32 ack = segment.acknowledgementNumber;
    u32 seq;
    bool known;
    {
        // Looked up in place: a copy of the history for every acknowledgement cost an allocation.
        std::lock_guard lock(seqMutex);
        seq = ourSeq;
        // With several segments under way the guest may acknowledge an older number of ours, so
        // those still in the history are accepted too, but only the newest sets allAcked.
        known = std::find(ourSeqHistory.begin(), ourSeqHistory.end(), ack) != ourSeqHistory.end();
    }
    if (ack == seq) {
        allAcked = true;
    } else if (!known) {
        LogError("DEV9: TCP: [PS2] Sent unexpected acknowledgement number, did not match old numbers, got %u "
                 "expected %u",
                 ack, seq);
        return 2;
    }
    NoteGuestAck(ack);
    const u32 got = segment.sequenceNumber;
    if (got == guestSeqNext) return 0;
    if (strict) {
        LogError("DEV9: TCP: [PS2] Sent unexpected sequence number, got %u expected %u", got, guestSeqNext);
        return 2;
    }
    // An empty segment off the expected number has no data to lose; a keep-alive probe, for
    // instance, usually stands one below it.
    if (data_of(segment).length == 0) {
        LogError("DEV9: TCP: [PS2] Sent unexpected sequence number in a empty packet, got %u expected %u", got,
                 guestSeqNext);
        return 1;
    }
    // Only the exact starts of recent segments count as resends. Data that begins elsewhere, such
    // as after a gap, gives 2, since nothing here stores data ahead of its turn.
    if (std::find(recentGuestSeqs.begin(), recentGuestSeqs.end(), got) != recentGuestSeqs.end()) {
        LogError("DEV9: TCP: [PS2] Sent outdated sequence number in an data packet, got %u expected %u", got,
                 guestSeqNext);
        return 1;
    }
    LogError("DEV9: TCP: [PS2] Sent unexpected sequence number in a data packet, got %u expected %u", got,
             guestSeqNext);
    return 2;
}

} // namespace Sessions
