// The SMAP controller as the guest's driver sees it through the speed chip, over an adapter that reaches
// no network: the internal servers answer, every other frame the guest sends is kept for the test.
#pragma once

#include "core/DEV9/flash/Flash.h"
#include "core/DEV9/smap/NetAdapter.h"
#include "core/DEV9/smap/Smap.h"
#include "tests/core/DEV9/dev9_fixture.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <mutex>
#include <net/ethernet.h>
#include <net/if.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace dev9_test {

// A packet socket bound to one interface: what it sends the interface receives, and the other way round.
inline int packet_socket(const std::string& interface) {
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd < 0) return -1;
    sockaddr_ll a{};
    a.sll_family = AF_PACKET;
    a.sll_protocol = htons(ETH_P_ALL);
    a.sll_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class InternalOnlyAdapter : public NetAdapter {
public:
    explicit InternalOnlyAdapter(bool blocking = false) : blocking(blocking) { InitInternalServer(nullptr, true); }
    ~InternalOnlyAdapter() override { StopInternalServerThread(); }
    bool blocks() override { return blocking; }
    bool isInitialised() override { return true; }
    bool send(NetPacket* packet) override {
        if (NetAdapter::send(packet)) return true;
        std::lock_guard lock(mutex);
        sent.emplace_back(packet->buffer, packet->buffer + packet->size);
        return true;
    }
    void reloadSettings() override {}
    void resetConnections() override { ++resets; }

    std::mutex mutex;
    std::vector<std::vector<u8>> sent;
    int resets = 0;

private:
    bool blocking;
};

inline u32 smap32(u32 reg) {
    return IopMemRead32(kSpeed + reg);
}
inline void smap32(u32 reg, u32 v) {
    IopMemWrite32(kSpeed + reg, v);
}
inline u16 smap16(u32 reg) {
    return IopMemRead16(kSpeed + reg);
}
inline void smap16(u32 reg, u16 v) {
    IopMemWrite16(kSpeed + reg, v);
}
inline void smap8(u32 reg, u8 v) {
    IopMemWrite8(kSpeed + reg, v);
}

inline bool reset_smap() {
    if (!reset_dev9(true, false)) return false;
    EepromOpen("");
    SmapReset();
    SmapInstall();
    return true;
}

// The guest driver's transmit: the frame into the FIFO at `offset`, descriptor `bd` READY, then GNP.
inline void transmit(const std::vector<u8>& frame, u32 offset, u32 bd) {
    smap32(SMAP_R_TXFIFO_WR_PTR, offset);
    std::vector<u8> padded(frame);
    padded.resize((frame.size() + 3) & ~size_t{3});
    for (size_t i = 0; i < padded.size(); i += 4) {
        u32 w;
        std::memcpy(&w, padded.data() + i, 4);
        smap32(SMAP_R_TXFIFO_DATA, w);
    }
    const u32 d = SMAP_BD_TX_BASE + 8 * bd;
    smap16(d + 4, static_cast<u16>(frame.size()));
    smap16(d + 6, static_cast<u16>(0x1000 + offset));
    smap16(d, SMAP_BD_TX_READY);
    smap16(SMAP_R_EMAC3_TxMODE0_L, 0x8000);
    smap16(SMAP_R_EMAC3_TxMODE0_L + 2, 0);
}

// The next received frame the guest driver finds, its descriptor given back; its length, 0 when none. Its
// whole words are taken from the FIFO at the read pointer by `read_words` (the byte count, a multiple of 4).
template <typename ReadWords>
u16 receive_length_with(u32& bd, ReadWords read_words) {
    const u32 d = SMAP_BD_RX_BASE + 8 * (bd & 63);
    if (smap16(d) & SMAP_BD_RX_EMPTY) return 0;
    const u16 length = smap16(d + 4);
    const u16 pointer = smap16(d + 6);
    smap32(SMAP_R_RXFIFO_RD_PTR, pointer & 0x3FFF);
    read_words((length + 3u) & ~3u);
    smap16(d + 4, 0);
    smap16(d, SMAP_BD_RX_EMPTY);
    smap8(SMAP_R_RXFIFO_FRAME_DEC, 1);
    bd = (bd + 1) & 63;
    return length;
}

// The same into a frame of its own; empty when none.
template <typename ReadWords>
std::vector<u8> receive_with(u32& bd, ReadWords read_words) {
    std::vector<u8> frame;
    const u16 length = receive_length_with(bd, [&](u32 bytes) {
        frame.resize(bytes);
        read_words(frame);
    });
    frame.resize(length);
    return frame;
}

// The frame read word by word through SMAP_R_RXFIFO_DATA.
inline std::vector<u8> receive(u32& bd) {
    return receive_with(bd, [](std::vector<u8>& frame) {
        for (size_t i = 0; i < frame.size(); i += 4) {
            const u32 w = smap32(SMAP_R_RXFIFO_DATA);
            std::memcpy(frame.data() + i, &w, 4);
        }
    });
}

// The next frame moved by IOP DMA channel 8 into IOP RAM at `madr`, as a driver takes whole frames; its
// length there, 0 when none.
inline u16 receive_into_iop_ram(u32& bd, u32 madr) {
    return receive_length_with(bd, [madr](u32 bytes) {
        spd(SPD_R_DMA_CTRL, 1);
        smap8(SMAP_R_RXFIFO_CTRL, 2);
        start_dma8_blocks(madr, bytes / 4, 1, false);
    });
}

// The same, copied out of IOP RAM.
inline std::vector<u8> receive_by_dma(u32& bd, u32 madr) {
    const u16 length = receive_into_iop_ram(bd, madr);
    return std::vector<u8>(IopRam() + madr, IopRam() + madr + length);
}

} // namespace dev9_test
