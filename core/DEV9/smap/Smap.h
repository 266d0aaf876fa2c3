#pragma once
// The SMAP Ethernet controller behind the speed chip: its registers, buffer descriptors, 16 KiB transmit
// and receive FIFOs with their DMA, the EMAC3 and PHY, and the hand-over of frames to and from the network
// adapter, whose receive thread delivers under `rxDeliveryLock`.

#include "core/DEV9/packets/Payload.h"

#include "common/BriefMutex.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class NetAdapter;

inline constexpr u32 kSmapFifoSize = 16384;
inline constexpr u32 SMAP_R_BD_MODE = 0x0102, SMAP_R_INTR_CLR = 0x0128, SMAP_R_TXFIFO_CTRL = 0x1000,
                     SMAP_R_TXFIFO_WR_PTR = 0x1004, SMAP_R_TXFIFO_SIZE = 0x1008, SMAP_R_TXFIFO_FRAME_CNT = 0x100C,
                     SMAP_R_TXFIFO_FRAME_INC = 0x1010, SMAP_R_RXFIFO_CTRL = 0x1030, SMAP_R_RXFIFO_RD_PTR = 0x1034,
                     SMAP_R_RXFIFO_SIZE = 0x1038, SMAP_R_RXFIFO_FRAME_CNT = 0x103C, SMAP_R_RXFIFO_FRAME_DEC = 0x1040,
                     SMAP_R_TXFIFO_DATA = 0x1100, SMAP_R_RXFIFO_DATA = 0x1200, SMAP_R_EMAC3_MODE0_L = 0x2000,
                     SMAP_R_EMAC3_TxMODE0_L = 0x2008, SMAP_R_EMAC3_TxMODE1_L = 0x200C,
                     SMAP_R_EMAC3_STA_CTRL_L = 0x205C, SMAP_BD_TX_BASE = 0x3000, SMAP_BD_RX_BASE = 0x3200;
inline constexpr u16 SMAP_BD_TX_READY = 0x8000, SMAP_BD_RX_EMPTY = 0x8000;

// What the receive thread writes for every frame and what the guest writes lie on cache lines of their
// own, so that neither side's writes take the other's line away.
inline constexpr size_t kSmapCacheLine = 64;
struct SmapState {
    u8 txFifo[kSmapFifoSize];
    u8 rxFifo[kSmapFifoSize];
    // The guest's.
    u32 txBdIndex;
    // SMAP_R_RXFIFO_RD_PTR: the guest's word reads move it without the receive locks, the receive thread
    // reads it for the room it has.
    alignas(kSmapCacheLine) std::atomic<u32> rxReadPtr;
    u8 bdSwap;
    u16 phyRegs[32];
    // The receive thread's, under the receive locks.
    alignas(kSmapCacheLine) u32 rxBdIndex;
    // The guest's DMA log reads it without the locks.
    std::atomic<u16> rxFifoWritePtr;
    // Set by the receive thread, taken by the guest's tick.
    std::atomic<bool> rxPending;
    // SMAP_R_RXFIFO_FRAME_CNT, which both sides change for every frame: apart from the registers beside it,
    // which the guest writes for every frame it takes, and beside the lock it changes under, so that a side
    // that takes the lock has the count's line with it.
    alignas(kSmapCacheLine) std::atomic<u32> rxFrameCount;
    Threading::BriefMutex rxCountLock;
};
extern SmapState smap;
// Held by every thread that calls rx_process.
extern std::mutex rxDeliveryLock;
// The network adapter behind the controller, owned; null when there is none.
extern std::unique_ptr<NetAdapter> nif;

// Zeroes the controller and marks every receive descriptor empty.
void SmapReset();
u32 SmapRead(u32 address, int width);
void SmapWrite(u32 address, u32 value, int width);
void SmapDmaRead(u8* ptr, int size);
void SmapDmaWrite(const u8* ptr, int size);
void SmapTick();
void tx_process();
// The receive side has room for a whole frame and a free descriptor.
bool rx_fifo_can_rx();
// Delivers one received frame; the caller holds rxDeliveryLock and has checked rx_fifo_can_rx.
void rx_process(NetPacket* packet);
// Waits at most `wait` for the guest's driver to free half of the receive side, so a full receive side is
// refilled in batches as soon as there is room; a driver that is taking frames is first watched for a few
// dozen microseconds without sleeping.
void WaitForRxRoom(std::chrono::milliseconds wait);
// The guest's transmissions so far, counted.
u32 GuestTransmissions();
// Waits at most `wait` for a transmission of the guest's after the count `since` (returning at once when
// one came meanwhile), after which an idle adapter may have replies (acknowledgements, a wider window) for
// it. A guest that transmitted lately is first watched for a few dozen microseconds without sleeping.
void WaitForGuestTransmit(std::chrono::milliseconds wait, u32 since);
// Puts the controller behind the speed chip.
void SmapInstall();
