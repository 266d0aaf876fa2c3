#pragma once
// One TCP connection of the guest, ended inside the emulator and carried over a host TCP socket: toward
// the guest it is the server (SYN-ACK once the host connect is made, every data segment acknowledged at
// once, host data cut to the guest's window and segment size, both closing orders), toward the server a
// plain client. It never retransmits; the guest's stack does.

#include "core/DEV9/packets/TCP_Packet.h"
#include "core/DEV9/sessions/BaseSession.h"
#include "core/DEV9/sessions/GuestQueue.h"
#include "core/DEV9/sessions/HostSocket.h"

#include "common/BriefMutex.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace Sessions {

class TCP_Session : public BaseSession {
public:
    enum State {
        Idle,
        SendingSYN_ACK,
        SentSYN_ACK,
        Connected,
        PS2Closed,
        PS2ClosedRemoteClosed,
        RemoteClosed,
        RemoteClosedPS2Closed,
        Flushing,
        Closed,
    };
    // How long a guest segment may wait for a host socket that takes nothing before the connection is
    // reset: the wait holds the thread that carries the guest's frames.
    static constexpr std::chrono::milliseconds kSendWait{5000};

    TCP_Session(ConnectionKey key, IP_Address adapterIP);
    ~TCP_Session() override;

    SessionRecvResult Recv() override;
    bool Send(PacketReader::IP::IP_Payload* payload) override;

    State GetState() const { return state.load(); }

private:
    using Segment = PacketReader::IP::TCP::TCP_Packet;
    using Lock = std::unique_lock<Threading::BriefMutex>;

    // The guest's side.
    bool OpenConnection(Segment& segment);
    void OnHandshakeAck(Segment& segment);
    // False when the connection was aborted meanwhile or not all of the data was taken.
    bool ForwardData(Segment& segment, Lock& lock, bool ack);
    bool TakeDataBeforeFin(Segment& segment, Lock& lock);
    void OnPS2Close(Segment& segment);
    void OnSegmentAfterPS2Close(Segment& segment);
    void OnPS2CloseAfterRemote(Segment& segment);
    bool RejectIfData(Segment& segment, bool lenient);
    int CheckNumbers(Segment& segment, bool strict);
    void TakeOptions(Segment& segment, bool afterPS2Close);
    void TakeWindow(Segment& segment);
    bool AcceptGuestFin(Segment& segment);

    // The server's side.
    SessionRecvResult FromHost();
    std::unique_ptr<Segment> FinishConnect(bool success);
    std::unique_ptr<Segment> OnRemoteClose(State next);

    // Sequence numbers.
    int SeqDistance(u32 a, u32 b);
    void AdvanceOurSeq(u32 n);
    void NoteGuestAck(u32 ack);
    int BytesInFlight();
    bool InFlightFull();
    void ResetOurSeq();
    std::unique_ptr<Segment> MakeSegment(PacketReader::Payload* payload = nullptr);
    void QueueForGuest(std::unique_ptr<Segment> segment);
    void AbortConnection(const char* message = nullptr);
    void CloseHostSocket();
    int MaxSegmentPayload() const;

    // Send runs on the thread that carries the guest's frames, Recv on the receive thread: each holds this
    // over the whole call (ForwardData lets go while it waits for the host socket).
    Threading::BriefMutex sessionMutex;
    GuestQueue<std::pair<IP_Address, std::unique_ptr<Segment>>> toGuest;
    HostSocket hostSocket;
    std::atomic<State> state{Idle};
    u16 ps2Port = 0;
    u16 srvPort = 0;
    u16 guestMSS = 1460;
    int guestWindowScale = 0;
    std::atomic<u32> guestWindow{1460};
    u32 guestTimestamp = 0;
    std::chrono::steady_clock::time_point timestampBase;
    bool useTimestamps = false;
    static constexpr int recentGuestSeqCount = 5;
    u32 guestSeqNext = 0;
    std::deque<u32> recentGuestSeqs;
    Threading::BriefMutex seqMutex;
    static constexpr int ourSeqHistoryCount = 64;
    u32 ourSeq = 1;
    // Our last numbers, a ring whose oldest is at ourSeqOldest: changed for every segment, so no allocation.
    std::array<u32, ourSeqHistoryCount> ourSeqHistory{};
    int ourSeqOldest = 0;
    u32 guestAckHigh = 1;
    std::atomic<bool> allAcked{true};
    // Where the FIN of a segment whose data was just taken stands.
    std::optional<u32> finSequence;
    // The server's bytes read but not yet sent to the guest: one large read serves many segments, so a
    // segment costs no system call of its own. Touched by Recv only.
    static constexpr int kHostReadBytes = 64 * 1024;
    std::unique_ptr<u8[]> fromHost;
    int fromHostStart = 0;
    int fromHostEnd = 0;
};

} // namespace Sessions
