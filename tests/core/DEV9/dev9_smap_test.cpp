// The SMAP controller at register level: transmit descriptors and the FIFO's wrap, the receive side's
// room and descriptors, the PHY, the EEPROM's MAC, and the adapter base's internal host.
#include "core/DEV9/packets/DHCP_Packet.h"
#include "core/DEV9/packets/DNS_Packet.h"
#include "core/DEV9/packets/EthernetFrame.h"
#include "core/DEV9/packets/ICMP_Packet.h"
#include "core/DEV9/packets/IP_Packet.h"
#include "core/DEV9/packets/UDP_Packet.h"
#include "tests/core/DEV9/dev9_smap_fixture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace dev9_test;
using namespace PacketReader;
using namespace PacketReader::IP;

std::vector<u8> pattern(size_t n) {
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(i * 13 + 1);
    return v;
}

// A received frame of 1514 bytes of 0x5A.
NetPacket full_sized_frame() {
    NetPacket p;
    p.size = 1514;
    std::memset(p.buffer, 0x5A, static_cast<size_t>(p.size));
    return p;
}

TEST(Dev9Smap, AFrameAcrossTheFifosEndIsSentInOnePiece) {
    ASSERT_TRUE(reset_smap());
    auto* adapter = new InternalOnlyAdapter();
    nif.reset(adapter);
    const std::vector<u8> frame = pattern(1000);
    transmit(frame, 16000, 0);
    ASSERT_EQ(adapter->sent.size(), 1u);
    EXPECT_TRUE(adapter->sent[0] == frame);
    EXPECT_EQ(smap16(SMAP_BD_TX_BASE) & SMAP_BD_TX_READY, 0) << "the descriptor is given back";
    EXPECT_EQ(dev9.irqCause & IRQ_TX_END, IRQ_TX_END);
    nif.reset();
}

TEST(Dev9Smap, ATransmitWithoutAReadyDescriptorIsRefused) {
    ASSERT_TRUE(reset_smap());
    auto* adapter = new InternalOnlyAdapter();
    nif.reset(adapter);
    iopRegs.pendingEvents = 0;
    smap16(SMAP_R_EMAC3_TxMODE0_L, 0x8000);
    smap16(SMAP_R_EMAC3_TxMODE0_L + 2, 0);
    EXPECT_EQ(dev9.irqCause & (IRQ_TX_DESC_INVALID | IRQ_TX_END), IRQ_TX_DESC_INVALID);
    EXPECT_TRUE(dev9_event_pending());
    EXPECT_TRUE(adapter->sent.empty());
    // A frame over 1514 bytes is dropped with its descriptor given back.
    transmit(pattern(1515), 0, 0);
    EXPECT_TRUE(adapter->sent.empty());
    EXPECT_EQ(smap16(SMAP_BD_TX_BASE) & SMAP_BD_TX_READY, 0);
    nif.reset();
}

TEST(Dev9Smap, AReceivedFrameTakesWholeWordsAndRaisesRxEndAtTheNextTick) {
    ASSERT_TRUE(reset_smap());
    NetPacket p;
    p.size = 61;
    std::memset(p.buffer, 0xAB, 64);
    rx_process(&p);
    EXPECT_EQ(smap.rxFifoWritePtr, 64);
    EXPECT_EQ(smap16(SMAP_BD_RX_BASE + 4), 61);
    EXPECT_EQ(smap16(SMAP_BD_RX_BASE + 6), 0x4000);
    EXPECT_EQ(dev9.irqCause & IRQ_RX_END, 0) << "raised by the IOP thread, not the receiver";
    DEV9Tick(1);
    EXPECT_EQ(dev9.irqCause & IRQ_RX_END, IRQ_RX_END);
    u32 bd = 0;
    EXPECT_EQ(receive(bd).size(), 61u);
    // The next descriptor not given back: the frame after it is discarded.
    smap16(SMAP_BD_RX_BASE + 8, 0);
    rx_process(&p);
    EXPECT_EQ(smap.rxFifoWritePtr, 64) << "discarded";
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_FRAME_CNT), 0u);
    // Given back, the descriptor takes the next frame where the discarded one would have gone.
    smap16(SMAP_BD_RX_BASE + 8, SMAP_BD_RX_EMPTY);
    rx_process(&p);
    EXPECT_EQ(smap.rxFifoWritePtr, 128);
    EXPECT_EQ(smap16(SMAP_BD_RX_BASE + 8) & SMAP_BD_RX_EMPTY, 0);
    EXPECT_EQ(smap16(SMAP_BD_RX_BASE + 14), 0x4040);
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_FRAME_CNT), 1u);
}

TEST(Dev9Smap, AFrameTheFifoHasNoRoomForIsDiscardedWithItsDescriptorKept) {
    ASSERT_TRUE(reset_smap());
    NetPacket p = full_sized_frame();
    while (rx_fifo_can_rx()) rx_process(&p);
    const u16 written = smap.rxFifoWritePtr;
    const u32 frames = smap32(SMAP_R_RXFIFO_FRAME_CNT);
    ASSERT_EQ(frames, 10u);
    // Its 1516 bytes would run over the oldest frame, which the guest has not read.
    rx_process(&p);
    EXPECT_EQ(smap.rxFifoWritePtr, written);
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_FRAME_CNT), frames);
    EXPECT_EQ(smap16(SMAP_BD_RX_BASE + 8 * frames) & SMAP_BD_RX_EMPTY, SMAP_BD_RX_EMPTY);
    u32 bd = 0;
    const std::vector<u8> oldest = receive(bd);
    EXPECT_EQ(oldest, std::vector<u8>(1514, 0x5A));
}

TEST(Dev9Smap, TheReceiveSidesRoomCountsWholeWords) {
    const struct {
        u32 used, frames;
        bool can;
    } cases[] = {{0, 0, true}, {0, 64, false}, {14867, 1, true}, {14869, 1, false}, {14871, 1, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(reset_smap());
        smap.rxFifoWritePtr = static_cast<u16>(c.used);
        smap32(SMAP_R_RXFIFO_FRAME_CNT, c.frames);
        EXPECT_EQ(rx_fifo_can_rx(), c.can) << c.used << " " << c.frames;
    }
}

// The receive thread reads the count for its room without the guest's lock: every width the guest writes
// it at, its decrement and a reset land in the count that room is judged by.
TEST(Dev9Smap, TheFrameCountIsOneRegisterAtEveryWidthAndTheRoomFollowsIt) {
    ASSERT_TRUE(reset_smap());
    smap32(SMAP_R_RXFIFO_FRAME_CNT, 64);
    EXPECT_FALSE(rx_fifo_can_rx());
    smap16(SMAP_R_RXFIFO_FRAME_CNT, 0x0010);
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_FRAME_CNT), 0x10u);
    EXPECT_TRUE(rx_fifo_can_rx());
    smap8(SMAP_R_RXFIFO_FRAME_CNT + 1, 0x01);
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_FRAME_CNT), 0x110u) << "one byte of it, the others kept";
    EXPECT_FALSE(rx_fifo_can_rx());
    smap16(SMAP_R_RXFIFO_FRAME_CNT + 2, 0x0002);
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_FRAME_CNT), 0x20110u);
    // Read back at every width and byte.
    EXPECT_EQ(smap16(SMAP_R_RXFIFO_FRAME_CNT), 0x0110);
    EXPECT_EQ(smap16(SMAP_R_RXFIFO_FRAME_CNT + 2), 0x0002);
    const u8 bytes[] = {0x10, 0x01, 0x02, 0x00};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(IopMemRead8(kSpeed + SMAP_R_RXFIFO_FRAME_CNT + i), bytes[i]) << i;
    smap32(SMAP_R_RXFIFO_FRAME_CNT, 64);
    smap8(SMAP_R_RXFIFO_FRAME_DEC, 1);
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_FRAME_CNT), 63u);
    EXPECT_TRUE(rx_fifo_can_rx());
    smap32(SMAP_R_RXFIFO_FRAME_CNT, 64);
    smap8(SMAP_R_RXFIFO_CTRL, 1);
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_FRAME_CNT), 0u);
    EXPECT_TRUE(rx_fifo_can_rx());
}

TEST(Dev9Smap, TheReadPointerIsOneRegisterAtEveryWidthAndTheWordReadsMoveIt) {
    ASSERT_TRUE(reset_smap());
    for (u32 i = 0; i < kSmapFifoSize; ++i) smap.rxFifo[i] = static_cast<u8>(i * 7 + 3);
    auto word_at = [](u32 at) {
        u32 w;
        std::memcpy(&w, smap.rxFifo + at, 4);
        return w;
    };
    smap32(SMAP_R_RXFIFO_RD_PTR, 0x1F0);
    EXPECT_EQ(smap16(SMAP_R_RXFIFO_RD_PTR), 0x1F0);
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_DATA), word_at(0x1F0));
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_DATA), word_at(0x1F4));
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_RD_PTR), 0x1F8u);
    smap16(SMAP_R_RXFIFO_RD_PTR, 0x3FFC);
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_DATA), word_at(0x3FFC));
    EXPECT_EQ(smap16(SMAP_R_RXFIFO_RD_PTR), 0) << "wraps at the FIFO's end";
    // The receive side's room follows the pointer the guest moved.
    smap.rxFifoWritePtr = 15000;
    EXPECT_FALSE(rx_fifo_can_rx());
    smap32(SMAP_R_RXFIFO_RD_PTR, 14000);
    EXPECT_TRUE(rx_fifo_can_rx());
    // A reset of the receive side starts it over.
    smap8(SMAP_R_RXFIFO_CTRL, 1);
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_RD_PTR), 0u);
    EXPECT_EQ(smap.rxFifoWritePtr, 0);
}

TEST(Dev9Smap, DmaTakesAReceivedFrameAcrossTheFifosEndAndOnlyWhenEnabled) {
    ASSERT_TRUE(reset_smap());
    // The write pointer near the end: the second frame wraps to the FIFO's start.
    smap.rxFifoWritePtr = 16000;
    smap32(SMAP_R_RXFIFO_RD_PTR, 16000);
    std::vector<std::vector<u8>> frames{pattern(200), pattern(1001)};
    for (const auto& f : frames) {
        NetPacket p;
        p.size = static_cast<int>(f.size());
        std::memcpy(p.buffer, f.data(), f.size());
        rx_process(&p);
    }
    u32 bd = 0;
    constexpr u32 kMadr = 0x80000;
    for (const auto& f : frames) EXPECT_TRUE(receive_by_dma(bd, kMadr) == f) << f.size();
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_RD_PTR), (16000u + 200 + 1004) & 0x3FFF);
    // Without the FIFO's DMA bit a transfer moves nothing and leaves the pointer.
    NetPacket p;
    p.size = 64;
    std::memset(p.buffer, 0x77, 64);
    rx_process(&p);
    std::memset(IopRam() + kMadr, 0, 64);
    spd(SPD_R_DMA_CTRL, 1);
    start_dma8_blocks(kMadr, 16, 1, false);
    EXPECT_EQ(IopRam()[kMadr], 0);
    EXPECT_EQ(smap32(SMAP_R_RXFIFO_RD_PTR), (16000u + 200 + 1004) & 0x3FFF);
}

// The receive thread's waits end when the guest's driver does what they wait for; a wait that missed its
// wake-up would run for its hour.
TEST(Dev9Smap, AFullReceiveSideWakesTheReceiverOnceTheGuestHasTakenHalfOfIt) {
    ASSERT_TRUE(reset_smap());
    NetPacket p = full_sized_frame();
    int delivered = 0;
    while (rx_fifo_can_rx()) {
        rx_process(&p);
        ++delivered;
    }
    ASSERT_EQ(delivered, 10);
    std::atomic<bool> started{false}, woken{false};
    u32 waitingAtWake = 0;
    std::thread receiver([&] {
        started = true;
        WaitForRxRoom(std::chrono::hours(1));
        waitingAtWake = smap32(SMAP_R_RXFIFO_FRAME_CNT);
        woken = true;
    });
    while (!started) std::this_thread::yield();
    u32 bd = 0;
    for (int taken = 0; !woken && taken < delivered; ++taken) {
        EXPECT_EQ(receive(bd).size(), 1514u);
        std::this_thread::yield();
    }
    receiver.join();
    // Five frames of 1516 bytes use 7580 of 16384; six would use 9096.
    EXPECT_LE(waitingAtWake, 5u) << "woken only once half of the FIFO is free";
    // With half of it free already, the wait returns at once.
    WaitForRxRoom(std::chrono::hours(1));
}

TEST(Dev9Smap, AnIdleReceiverIsWokenByTheGuestsNextTransmission) {
    ASSERT_TRUE(reset_smap());
    auto* adapter = new InternalOnlyAdapter();
    nif.reset(adapter);
    std::atomic<bool> woken{false};
    std::thread receiver([&] {
        WaitForGuestTransmit(std::chrono::hours(1), GuestTransmissions());
        woken = true;
    });
    // Transmissions until one reaches the waiting receiver: those before it waits wake nothing.
    u32 bd = 0;
    while (!woken) {
        transmit(pattern(60), 0, bd);
        bd = (bd + 1) & 63;
        std::this_thread::yield();
    }
    receiver.join();
    EXPECT_FALSE(adapter->sent.empty());
    nif.reset();
}

// The guest reads receive descriptors without the receive locks while the receive thread publishes frames:
// a descriptor it sees handed over must already hold that frame's length and pointer, and the FIFO its bytes.
TEST(Dev9Smap, DescriptorsTheGuestSeesHandedOverHoldTheirFramesWhileTheReceiverDelivers) {
    ASSERT_TRUE(reset_smap());
    constexpr int kFrames = 3000;
    const auto size_of = [](int i) { return 60 + (i * 37) % 1455; };
    std::thread receiver([&] {
        NetPacket p;
        for (int i = 0; i < kFrames; ++i) {
            p.size = size_of(i);
            for (int b = 0; b < p.size; ++b) p.buffer[b] = static_cast<u8>(i + b);
            // Each frame once the guest has read the last, so that it is polling while this one is published.
            while (smap32(SMAP_R_RXFIFO_FRAME_CNT) != 0) std::this_thread::yield();
            std::lock_guard delivery(rxDeliveryLock);
            rx_process(&p);
        }
    });
    u32 bd = 0;
    int bad = 0;
    u32 polls = 0;
    for (int i = 0; i < kFrames;) {
        // Polled closely, so the guest's reads fall inside a publication as often as they can.
        if (smap16(SMAP_BD_RX_BASE + 8 * bd) & SMAP_BD_RX_EMPTY) {
            if (++polls % 1024 == 0) std::this_thread::yield();
            continue;
        }
        const std::vector<u8> frame = receive(bd);
        bool same = static_cast<int>(frame.size()) == size_of(i);
        for (size_t b = 0; same && b < frame.size(); ++b) same = frame[b] == static_cast<u8>(i + b);
        bad += !same;
        ++i;
    }
    receiver.join();
    EXPECT_EQ(bad, 0);
}

// A driver that looks at the receive side only on RxEnd must find every frame: each one published raises it
// at a tick after it, however the publications and the ticks interleave, or the driver waits forever for
// its last frames. Frames come singly and in bursts, as a receive thread refills a FIFO the guest drained.
TEST(Dev9Smap, EveryFrameRaisesRxEndAtATickAfterItWhileTheGuestDrainsOnRxEnd) {
    ASSERT_TRUE(reset_smap());
    constexpr int kFrames = 20000;
    std::thread receiver([&] {
        NetPacket p;
        for (int i = 0; i < kFrames; ++i) {
            p.size = 60 + (i * 53) % 1455;
            std::memcpy(p.buffer, &i, sizeof i);
            while (!rx_fifo_can_rx()) WaitForRxRoom(std::chrono::milliseconds(1));
            std::lock_guard delivery(rxDeliveryLock);
            rx_process(&p);
        }
    });
    u32 bd = 0;
    int next = 0;
    bool inOrder = true;
    while (next < kFrames) {
        DEV9Tick(1);
        if (!(spd(SPD_R_INTR_STAT) & IRQ_RX_END)) continue;
        smap16(SMAP_R_INTR_CLR, IRQ_RX_END);
        for (u16 n = receive_into_iop_ram(bd, 0x100000); n != 0; n = receive_into_iop_ram(bd, 0x100000)) {
            int got;
            std::memcpy(&got, IopRam() + 0x100000, sizeof got);
            inOrder = inOrder && got == next && n == 60 + (next * 53) % 1455;
            ++next;
        }
    }
    receiver.join();
    EXPECT_TRUE(inOrder);
}

// The receive thread counts the transmissions before it asks the adapter: one that comes while the adapter
// answers "nothing" must end the wait at once, or the reply it makes possible waits for the time-out.
TEST(Dev9Smap, ATransmissionSinceTheCountEndsTheIdleWaitAtOnce) {
    ASSERT_TRUE(reset_smap());
    auto* adapter = new InternalOnlyAdapter();
    nif.reset(adapter);
    const u32 before = GuestTransmissions();
    transmit(pattern(60), 0, 0);
    EXPECT_NE(GuestTransmissions(), before);
    WaitForGuestTransmit(std::chrono::hours(1), before);
    nif.reset();
}

// The scheduler's state of a thread of this process: 'S' while it sleeps in a wait.
char thread_state(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() ? line[paren + 2] : '?';
}

TEST(Dev9Smap, AReceiverAsleepInTheIdleWaitIsWokenByOneTransmission) {
    ASSERT_TRUE(reset_smap());
    auto* adapter = new InternalOnlyAdapter();
    nif.reset(adapter);
    std::atomic<pid_t> tid{0};
    std::atomic<bool> woken{false};
    std::thread receiver([&] {
        tid = gettid();
        WaitForGuestTransmit(std::chrono::hours(1), GuestTransmissions());
        woken = true;
    });
    // Past its watch of the guest, the receiver sleeps: only the wake-up can end its wait now.
    while (tid == 0 || thread_state(tid) != 'S') std::this_thread::yield();
    EXPECT_FALSE(woken);
    transmit(pattern(60), 0, 0);
    receiver.join();
    EXPECT_TRUE(woken);
    nif.reset();
}

// Past its watch of the guest the receiver sleeps; the guest's frees must wake it once half is free.
TEST(Dev9Smap, AReceiverAsleepForRoomIsWokenOnceTheGuestHasTakenHalf) {
    ASSERT_TRUE(reset_smap());
    NetPacket p = full_sized_frame();
    while (rx_fifo_can_rx()) rx_process(&p);
    std::atomic<pid_t> tid{0};
    std::atomic<bool> woken{false};
    std::thread receiver([&] {
        tid = gettid();
        WaitForRxRoom(std::chrono::hours(1));
        woken = true;
    });
    while (tid == 0 || thread_state(tid) != 'S') std::this_thread::yield();
    u32 bd = 0;
    for (int taken = 0; taken < 5; ++taken) {
        EXPECT_FALSE(woken) << "woken with " << taken << " taken";
        EXPECT_EQ(receive(bd).size(), 1514u);
    }
    receiver.join();
    EXPECT_TRUE(woken);
}

TEST(Dev9Smap, ThePhyResetsTheConnectionsAndShowsTheLinkUp) {
    ASSERT_TRUE(reset_smap());
    auto* adapter = new InternalOnlyAdapter();
    nif.reset(adapter);
    // Write 0x8000 to register 0, then read registers 0 and 1.
    smap16(SMAP_R_EMAC3_STA_CTRL_L, 0x8000);
    smap16(SMAP_R_EMAC3_STA_CTRL_L + 2, 0x2000);
    EXPECT_EQ(adapter->resets, 1);
    const struct {
        u16 reg, data;
    } reads[] = {{0, 0x0001}, {1, 0x0024}, {0x10, 0x0015}};
    for (const auto& r : reads) {
        smap16(SMAP_R_EMAC3_STA_CTRL_L, 0);
        smap16(SMAP_R_EMAC3_STA_CTRL_L + 2, static_cast<u16>(0x1000 | r.reg));
        EXPECT_EQ(smap16(SMAP_R_EMAC3_STA_CTRL_L), r.data) << r.reg;
        EXPECT_EQ(smap16(SMAP_R_EMAC3_STA_CTRL_L + 2) & 0x8000, 0x8000) << "operation complete";
    }
    nif.reset();
}

TEST(Dev9Smap, TheDefaultMacLandsInTheEeprom) {
    ASSERT_TRUE(reset_smap());
    InternalOnlyAdapter adapter;
    const u16* w = EepromWords();
    EXPECT_EQ(w[0], 0x0400);
    EXPECT_EQ(w[1], 0x821F);
    EXPECT_EQ(w[2], 0x3130);
    EXPECT_EQ(w[3], 0xB74F);
}

TEST(Dev9Smap, VerifyReceivedTakesOnlyFramesForTheGuest) {
    ASSERT_TRUE(reset_smap());
    InternalOnlyAdapter adapter;
    const std::array<u8, 6> other{2, 0, 0, 0, 0, 9};
    const struct {
        std::array<u8, 6> dst, src;
        bool taken;
    } cases[] = {{adapter.ps2MAC, other, true},
                 {NetAdapter::broadcastMAC, other, true},
                 {NetAdapter::broadcastMAC, adapter.ps2MAC, false},
                 {other, other, false}};
    for (const auto& c : cases) {
        NetPacket p;
        std::memcpy(p.buffer, c.dst.data(), 6);
        std::memcpy(p.buffer + 6, c.src.data(), 6);
        EXPECT_EQ(adapter.VerifyReceived(&p, 60), c.taken);
        EXPECT_EQ(p.size, c.taken ? 60 : 0);
    }
}

// A guest frame from 192.0.2.100 with a UDP datagram or ICMP message.
NetPacket guest_frame(IP_Payload* segment, IP_Address to, const std::array<u8, 6>& mac) {
    auto* ip = new IP_Packet(segment);
    ip->sourceIP = IP_Address::FromInteger(0x640200C0);
    ip->destinationIP = to;
    ip->timeToLive = 64;
    EthernetFrame frame(ip);
    std::memcpy(frame.sourceMAC, mac.data(), 6);
    std::memcpy(frame.destinationMAC, NetAdapter::broadcastMAC.data(), 6);
    frame.protocol = kEtherTypeIPv4;
    NetPacket p;
    frame.WritePacket(&p);
    return p;
}

TEST(Dev9Smap, TheInternalHostAnswersDhcpAndDnsAndSwallowsTheRest) {
    ASSERT_TRUE(reset_smap());
    EmuConfig.DEV9.PS2IP = {192, 0, 2, 100};
    EmuConfig.DEV9.EthHosts = {{"ps2.example", "", {192, 0, 2, 50}, true}};
    InternalOnlyAdapter adapter;
    auto* dhcp = new UDP::DHCP::DHCP_Packet();
    dhcp->op = 1;
    dhcp->options = {new UDP::DHCP::DHCPopMSG(UDP::DHCP::DHCP_DISCOVER), new UDP::DHCP::DHCPopEND()};
    auto* udp = new UDP::UDP_Packet(dhcp);
    udp->sourcePort = 68;
    udp->destinationPort = 67;
    NetPacket discover = guest_frame(udp, IP_Address::FromInteger(0xFFFFFFFF), adapter.ps2MAC);
    EXPECT_TRUE(adapter.send(&discover));
    NetPacket offer;
    ASSERT_TRUE(adapter.recv(&offer));
    EthernetFrame frame(&offer);
    EXPECT_TRUE(std::equal(adapter.ps2MAC.begin(), adapter.ps2MAC.end(), frame.destinationMAC));
    EXPECT_TRUE(std::equal(NetAdapter::internalMAC.begin(), NetAdapter::internalMAC.end(), frame.sourceMAC));
    auto* body = static_cast<PayloadPtr*>(frame.GetPayload());
    IP_Packet ip(body->data, body->length);
    EXPECT_EQ(ip.sourceIP, NetAdapter::internalIP());
    EXPECT_EQ(ip.destinationIP.integer(), 0xFFFFFFFFu);
    EXPECT_TRUE(ip.VerifyChecksum());

    auto* dns = new UDP::DNS::DNS_Packet();
    dns->questions.emplace_back("ps2.example", 1, 1);
    auto* q = new UDP::UDP_Packet(dns);
    q->sourcePort = 4000;
    q->destinationPort = 53;
    NetPacket query = guest_frame(q, NetAdapter::internalIP(), adapter.ps2MAC);
    EXPECT_TRUE(adapter.send(&query));
    NetPacket answer;
    ASSERT_TRUE(adapter.recv(&answer));
    EthernetFrame aframe(&answer);
    auto* abody = static_cast<PayloadPtr*>(aframe.GetPayload());
    IP_Packet aip(abody->data, abody->length);
    EXPECT_EQ(aip.destinationIP.integer(), 0x640200C0u) << "to the address the query came from";

    // Another port, or an echo, to the internal host: taken and never answered.
    auto* other = new UDP::UDP_Packet(new PayloadData(4));
    other->destinationPort = 9;
    NetPacket to_port = guest_frame(other, NetAdapter::internalIP(), adapter.ps2MAC);
    EXPECT_TRUE(adapter.send(&to_port));
    auto* echo = new ICMP::ICMP_Packet(new PayloadData(8));
    echo->type = 8;
    NetPacket ping = guest_frame(echo, NetAdapter::internalIP(), adapter.ps2MAC);
    EXPECT_TRUE(adapter.send(&ping));
    NetPacket none;
    EXPECT_FALSE(adapter.recv(&none));
    EXPECT_TRUE(adapter.sent.empty());
}

} // namespace
