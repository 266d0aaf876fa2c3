// The SMAP controller's registers, descriptors, FIFOs and DMA.
#include "core/DEV9/smap/Smap.h"
#include "core/DEV9/smap/NetAdapter.h"

#include "core/DEV9/speed/Dev9State.h"

#include "common/BriefMutex.h"
#include "common/PrefetchForWrite.h"
#include "common/Threading.h"
#include "common/Console.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>

SmapState smap;
std::mutex rxDeliveryLock;
std::unique_ptr<NetAdapter> nif;

namespace {
// Receive descriptors are published under the first, the frame count changes under the second; a reset of
// the receive side takes both, and a frame's publication the second inside the first, for its hand-over.
// The first on a cache line of its own, the second on the count's (the guest takes it for every frame it
// frees).
alignas(kSmapCacheLine) Threading::BriefMutex rxResetLock;
Threading::BriefMutex& rxCountLock = smap.rxCountLock;
// Resets of the receive side by the guest, under both locks: a frame copied meanwhile is dropped.
alignas(kSmapCacheLine) std::atomic<u32> rxResets{0};

// A wake-up the receive thread waits for with a time-out. The IOP thread fires it only while the receive
// thread waits, so a busy receive side adds nothing to the guest's accesses but the count of its events.
class alignas(kSmapCacheLine) ReceiveWake {
public:
    // Returns at once when `ready` holds; `ready` is asked without the wake's own lock held.
    template <typename Ready>
    void Wait(std::chrono::milliseconds wait, Ready ready) {
        {
            std::lock_guard lock(mutex);
            fired = false;
        }
        signalled.store(false);
        waiting.store(true);
        if (!ready()) {
            std::unique_lock lock(mutex);
            condition.wait_for(lock, wait, [this] { return fired; });
        }
        waiting.store(false);
    }
    // One wake-up per wait: until the woken thread runs, more would only cost the firing thread system
    // calls, and on a busy machine its processor.
    void Fire() {
        if (!waiting.load() || signalled.exchange(true)) return;
        {
            std::lock_guard lock(mutex);
            fired = true;
        }
        condition.notify_one();
    }
    // An event the receive thread may spin for: one atomic add. Ordered against `waiting` (a waiter sets it,
    // then asks `ready`; the noter counts, then looks at it), so an event is never missed by both.
    void Note() { notes.fetch_add(1); }
    u32 Notes() const { return notes.load(); }
    // The receive thread is in Wait (or about to ask `ready` there).
    bool Waiting() const { return waiting.load(); }
    // Asks `ready` after each event noted, for at most `spin`; true when it held. While the guest is busy
    // its next event comes far sooner than a sleep and its wake-up. A spin that found nothing is not tried
    // again until an event has been noted since, so a guest that stopped costs no more spins.
    // Nor while the machine has no processor to spare: there the guest's next event waits for a processor
    // the spin would hold.
    template <typename Ready>
    bool Spin(std::chrono::microseconds spin, Ready ready) {
        u32 seen = notes.load(std::memory_order_acquire);
        if (seen == unanswered || !spare.Spare()) return false;
        const auto until = std::chrono::steady_clock::now() + spin;
        for (;;) {
            for (int i = 0; i < 64; ++i) {
                Threading::SpinPause();
                const u32 now = notes.load(std::memory_order_acquire);
                if (now == seen) continue;
                seen = now;
                if (ready()) return true;
            }
            if (std::chrono::steady_clock::now() >= until) break;
        }
        unanswered = seen;
        return false;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool fired = false;
    std::atomic<bool> waiting{false};
    // Set by the first Fire of a wait.
    std::atomic<bool> signalled{false};
    // The noter's line, apart from the waiter's fields.
    alignas(kSmapCacheLine) std::atomic<u32> notes{0};
    // The count at the end of the last spin that found nothing, and the look at the machine's processors;
    // the receive thread's own.
    u32 unanswered = ~0u;
    Threading::SpareProcessorWatch spare;
};
ReceiveWake rxRoomWake, guestTransmitWake;

u16 reg16(u32 offset) {
    u16 v;
    std::memcpy(&v, dev9.regs + (offset & 0xFFFE), 2);
    return v;
}
void set16(u32 offset, u16 v) {
    std::memcpy(dev9.regs + (offset & 0xFFFE), &v, 2);
}
u32 reg32(u32 offset) {
    u32 v;
    std::memcpy(&v, dev9.regs + (offset & 0xFFFC), 4);
    return v;
}
void set32(u32 offset, u32 v) {
    std::memcpy(dev9.regs + (offset & 0xFFFC), &v, 4);
}
u16 swap16(u16 v) {
    return static_cast<u16>(v << 8 | v >> 8);
}

struct Descriptor {
    u32 at;
    u16 ctrl() const { return reg16(at); }
    void set_ctrl(u16 v) const { set16(at, v); }
    u16 length() const { return reg16(at + 4); }
    void set_length(u16 v) const { set16(at + 4, v); }
    u16 pointer() const { return reg16(at + 6); }
    void set_pointer(u16 v) const { set16(at + 6, v); }
};
Descriptor tx_bd(u32 i) {
    return {SMAP_BD_TX_BASE + 8 * (i & 63)};
}
Descriptor rx_bd(u32 i) {
    return {SMAP_BD_RX_BASE + 8 * (i & 63)};
}

bool is_descriptor(u32 o) {
    return o >= SMAP_BD_TX_BASE && o < SMAP_BD_RX_BASE + 64 * 8;
}
bool is_rx_descriptor(u32 o) {
    return o >= SMAP_BD_RX_BASE && o < SMAP_BD_RX_BASE + 64 * 8;
}
// A receive descriptor's half-word, which the guest reads and writes without the receive locks: the receive
// thread publishes a frame's length and pointer before the control word that hands the descriptor over.
std::atomic_ref<u16> rx_descriptor_word(u32 o) {
    static_assert(offsetof(DEV9State, regs) == 0 && alignof(DEV9State) >= alignof(u16));
    return std::atomic_ref<u16>(*reinterpret_cast<u16*>(dev9.regs + (o & 0xFFFE)));
}
bool is_emac3(u32 o) {
    return o >= 0x2000 && o < 0x2070 && o != 0x2028 && o != 0x202A;
}

void fifo_copy_in(u8* fifo, u32 at, const u8* src, u32 n) {
    at &= kSmapFifoSize - 1;
    const u32 first = std::min(n, kSmapFifoSize - at);
    std::memcpy(fifo + at, src, first);
    std::memcpy(fifo, src + first, n - first);
}
void fifo_copy_out(const u8* fifo, u32 at, u8* dst, u32 n) {
    at &= kSmapFifoSize - 1;
    const u32 first = std::min(n, kSmapFifoSize - at);
    std::memcpy(dst, fifo + at, first);
    std::memcpy(dst + first, fifo, n - first);
}

void emac3_action(u32 l, u32 value) {
    switch (l) {
    case SMAP_R_EMAC3_MODE0_L:
        value = (value & 0x1FFFFFFF) | 0xC0000000;
        set16(l, static_cast<u16>(value >> 16));
        set16(l + 2, static_cast<u16>(value));
        set16(SMAP_R_EMAC3_STA_CTRL_L + 2, reg16(SMAP_R_EMAC3_STA_CTRL_L + 2) | 0x8000);
        return;
    case SMAP_R_EMAC3_TxMODE0_L:
        if (!(value & 0x80000000)) LogError("DEV9: SMAP_R_EMAC3_TxMODE0_L: SMAP_E3_TX_GNP_0 not set");
        tx_process();
        value &= 0x7FFFFFFF;
        set16(l, static_cast<u16>(value >> 16));
        if (value) LogError("DEV9: SMAP_R_EMAC3_TxMODE0_L: extra bits set !");
        return;
    case SMAP_R_EMAC3_TxMODE1_L: return;
    case SMAP_R_EMAC3_STA_CTRL_L: {
        const u32 r = value & 0x1F;
        if (value & 0x1000) {
            u16 data = smap.phyRegs[r];
            if (r == 1) data |= 0x0024;
            if (r == 0x10) data |= 0x0015;
            value = static_cast<u32>(data) << 16 | (value & 0xFFFF) | 0x8000;
        }
        if (value & 0x2000) {
            u16 data = static_cast<u16>(value >> 16);
            if (r == 0 && (data & 0x8000)) {
                if (nif) nif->resetConnections();
                data = static_cast<u16>((data & 0x7FFE) | 1);
            }
            smap.phyRegs[r] = data;
            value |= 0x8000;
        }
        set16(l, static_cast<u16>(value >> 16));
        set16(l + 2, static_cast<u16>(value));
        return;
    }
    default: LogDev("DEV9: SMAP: emac3 write  %x=%x", l, value); return;
    }
}

void emac3_write16(u32 o, u16 value) {
    set16(o, value);
    if (o & 2) {
        const u32 l = o - 2;
        emac3_action(l, static_cast<u32>(reg16(l)) << 16 | value);
    }
}
} // namespace

void SmapReset() {
    std::memset(smap.txFifo, 0, sizeof smap.txFifo);
    std::memset(smap.rxFifo, 0, sizeof smap.rxFifo);
    smap.txBdIndex = smap.rxBdIndex = 0;
    smap.rxFifoWritePtr = 0;
    smap.rxReadPtr = 0;
    smap.rxFrameCount = 0;
    smap.bdSwap = 0;
    std::memset(smap.phyRegs, 0, sizeof smap.phyRegs);
    smap.rxPending = false;
    for (u32 i = 0; i < 64; ++i) {
        rx_bd(i).set_ctrl(SMAP_BD_RX_EMPTY);
        rx_bd(i).set_length(0);
    }
}

namespace {
// The receive side's registers and descriptors, which the receive thread writes too.
bool receive_side(u32 o) {
    return (o >= SMAP_R_RXFIFO_CTRL && o < SMAP_R_RXFIFO_FRAME_DEC + 4) || (o >= SMAP_R_RXFIFO_DATA && o < SMAP_R_RXFIFO_DATA + 4) ||
           (o >= SMAP_BD_RX_BASE && o < SMAP_BD_RX_BASE + 64 * 8);
}
bool is_rx_read_ptr(u32 o) {
    return (o & ~3u) == SMAP_R_RXFIFO_RD_PTR;
}
// SMAP_R_RXFIFO_FRAME_CNT. Every write of it is atomic and under rxCountLock, so the receive thread may read
// it for its room without the lock.
std::atomic<u32>& rx_frame_count() {
    return smap.rxFrameCount;
}
bool is_rx_frame_count(u32 o) {
    return (o & ~3u) == SMAP_R_RXFIFO_FRAME_CNT;
}
// The count seen at any width: `width` bits at byte `o & 3` of it.
u32 read_rx_frame_count(u32 o, int width) {
    const u32 v = rx_frame_count().load(std::memory_order_relaxed) >> (8 * (o & 3));
    return width == 32 ? v : v & ((1u << width) - 1);
}
// A guest's write of `width` bits at byte `o & 3` of the frame count.
void write_rx_frame_count(u32 o, u32 value, int width) {
    const u32 shift = 8 * (o & 3);
    const u32 mask = (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1) << shift;
    const u32 old = rx_frame_count().load(std::memory_order_relaxed);
    rx_frame_count().store((old & ~mask) | ((value << shift) & mask), std::memory_order_release);
}
u32 rx_fifo_used() {
    return (smap.rxFifoWritePtr - smap.rxReadPtr.load(std::memory_order_acquire)) & (kSmapFifoSize - 1);
}
// Half of the FIFO and of the descriptors free.
bool rx_half_free() {
    return rx_frame_count().load() <= 32 && rx_fifo_used() <= kSmapFifoSize / 2;
}
// The read pointer seen at any width: `width` bits at byte `o & 3` of it.
u32 read_rx_read_ptr(u32 o, int width) {
    const u32 v = smap.rxReadPtr.load(std::memory_order_relaxed) >> (8 * (o & 3));
    return width == 32 ? v : v & ((1u << width) - 1);
}
void write_rx_read_ptr(u32 o, u32 value, int width) {
    const u32 shift = 8 * (o & 3);
    const u32 mask = (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1) << shift;
    const u32 old = smap.rxReadPtr.load(std::memory_order_relaxed);
    smap.rxReadPtr.store((old & ~mask) | ((value << shift) & mask), std::memory_order_release);
}
u32 read_register(u32 address, int width);
void write_register(u32 address, u32 value, int width);
} // namespace

namespace {
// Receive-side accesses that need no receive lock: a word of a received frame touches only the FIFO and the
// read pointer (the frame's bytes were published with its descriptor, and the receive thread writes only
// past the write pointer), a receive descriptor's half-words are atomics (the receive thread publishes a
// frame control word last, into a descriptor the guest has given back control word last), the read pointer
// is an atomic, and the FIFO control without its reset bit is the guest's alone.
bool needs_no_receive_lock(u32 o, u32 value, int width, bool write) {
    if (o == SMAP_R_RXFIFO_DATA && width == 32 && !write) return true;
    if (is_rx_descriptor(o) && width == 16) return true;
    if (is_rx_read_ptr(o)) return true;
    return write && o == SMAP_R_RXFIFO_CTRL && width == 8 && !(value & 1);
}

// Which receive locks a guest access takes: a receive descriptor at a width other than its half-words only
// the one its publication is under, the frame count and its decrement only the count's, anything else on
// the receive side both.
enum class ReceiveLocks { None, Descriptor, Count, Both };
ReceiveLocks receive_locks(u32 o, u32 value, int width, bool write) {
    if (!receive_side(o) || needs_no_receive_lock(o, value, width, write)) return ReceiveLocks::None;
    if (o >= SMAP_BD_RX_BASE) return ReceiveLocks::Descriptor;
    if ((o & ~3u) == SMAP_R_RXFIFO_FRAME_CNT || (o & ~3u) == SMAP_R_RXFIFO_FRAME_DEC) return ReceiveLocks::Count;
    return ReceiveLocks::Both;
}
} // namespace

u32 SmapRead(u32 address, int width) {
    const u32 o = address & 0xFFFF;
    switch (receive_locks(o, 0, width, false)) {
    case ReceiveLocks::None: return read_register(address, width);
    case ReceiveLocks::Descriptor: {
        std::lock_guard descriptors(rxResetLock);
        return read_register(address, width);
    }
    case ReceiveLocks::Count: {
        std::lock_guard count(rxCountLock);
        return read_register(address, width);
    }
    case ReceiveLocks::Both: break;
    }
    std::scoped_lock both(rxResetLock, rxCountLock);
    return read_register(address, width);
}

void SmapWrite(u32 address, u32 value, int width) {
    const u32 o = address & 0xFFFF;
    switch (receive_locks(o, value, width, true)) {
    case ReceiveLocks::None: return write_register(address, value, width);
    case ReceiveLocks::Descriptor: {
        std::lock_guard descriptors(rxResetLock);
        return write_register(address, value, width);
    }
    case ReceiveLocks::Count: {
        std::lock_guard count(rxCountLock);
        write_register(address, value, width);
        break;
    }
    case ReceiveLocks::Both: {
        std::scoped_lock both(rxResetLock, rxCountLock);
        write_register(address, value, width);
        break;
    }
    }
    // Outside the receive locks, which the waiting side takes to look at the room. The room is judged only
    // for a receiver that sleeps: its pointers are the receive thread's, and each look at them costs the
    // guest a transfer of their cache line.
    if (o == SMAP_R_RXFIFO_FRAME_DEC) {
        rxRoomWake.Note();
        if (rxRoomWake.Waiting() && rx_half_free()) rxRoomWake.Fire();
    }
}

namespace {
u32 read_register(u32 address, int width) {
    const u32 o = address & 0xFFFF;
    if (width == 16) {
        if (is_descriptor(o)) {
            const u16 v = is_rx_descriptor(o) ? rx_descriptor_word(o).load(std::memory_order_acquire) : reg16(o);
            return smap.bdSwap ? swap16(v) : v;
        }
        if (is_rx_read_ptr(o)) return read_rx_read_ptr(o & ~1u, 16);
        if (is_rx_frame_count(o)) return read_rx_frame_count(o & ~1u, 16);
        return reg16(o);
    }
    if (width == 32) {
        if (o == SMAP_R_RXFIFO_DATA) {
            const u32 rd = smap.rxReadPtr.load(std::memory_order_relaxed) & (kSmapFifoSize - 1);
            u32 v;
            std::memcpy(&v, smap.rxFifo + rd, 4);
            // Released after the bytes are read: the receive thread may then write over them.
            smap.rxReadPtr.store((rd + 4) & (kSmapFifoSize - 1), std::memory_order_release);
            return v;
        }
        if (is_rx_read_ptr(o)) return read_rx_read_ptr(o, 32);
        if (o == SMAP_R_TXFIFO_FRAME_CNT) LogDev("DEV9: SMAP_R_TXFIFO_FRAME_CNT read 32");
        else if (o == SMAP_R_RXFIFO_FRAME_CNT) LogDev("DEV9: SMAP_R_RXFIFO_FRAME_CNT read 32");
        else if (is_emac3(o & ~2u)) return static_cast<u32>(reg16(o + 2)) << 16 | reg16(o);
        else {
            LogError("DEV9: SMAP : Unknown 32 bit read @ %X,v=%X", address,
                     is_rx_frame_count(o) ? read_rx_frame_count(o & ~3u, 32) : reg32(o));
        }
        return is_rx_frame_count(o) ? read_rx_frame_count(o & ~3u, 32) : reg32(o);
    }
    switch (o) {
    case SMAP_R_BD_MODE: return smap.bdSwap;
    case SMAP_R_TXFIFO_FRAME_CNT:
    case SMAP_R_RXFIFO_FRAME_CNT: {
        LogDev(o == SMAP_R_TXFIFO_FRAME_CNT ? "DEV9: SMAP_R_TXFIFO_FRAME_CNT read 8" : "DEV9: SMAP_R_RXFIFO_FRAME_CNT read 8");
        const u32 v = o == SMAP_R_RXFIFO_FRAME_CNT ? read_rx_frame_count(o, 8) : dev9.regs[o];
        LogError("DEV9: SMAP : error , 8 bit read @ %X,v=%X", address, v);
        return v;
    }
    default: {
        const u32 v = is_rx_read_ptr(o)      ? read_rx_read_ptr(o, 8)
                      : is_rx_frame_count(o) ? read_rx_frame_count(o, 8)
                                             : dev9.regs[o];
        LogError("DEV9: SMAP : Unknown 8 bit read @ %X,v=%X", address, v);
        return v;
    }
    }
}

void write_register(u32 address, u32 value, int width) {
    const u32 o = address & 0xFFFF;
    if ((o & ~3u) == SMAP_R_RXFIFO_FRAME_CNT) {
        write_rx_frame_count(o, value, width);
        LogError("DEV9: SMAP : Unknown %d bit write @ %X,v=%X", width, address,
                 width == 32 ? value : value & ((1u << width) - 1));
        return;
    }
    if (width == 32) {
        if (o == SMAP_R_TXFIFO_DATA) {
            const u32 wr = reg32(SMAP_R_TXFIFO_WR_PTR) & (kSmapFifoSize - 1);
            std::memcpy(smap.txFifo + wr, &value, 4);
            set32(SMAP_R_TXFIFO_WR_PTR, (wr + 4) & (kSmapFifoSize - 1));
            return;
        }
        if (is_emac3(o & ~2u)) {
            write_register(address, value & 0xFFFF, 16);
            write_register(address + 2, value >> 16, 16);
            return;
        }
        if (is_rx_read_ptr(o)) {
            write_rx_read_ptr(o & ~3u, value, 32);
            return;
        }
        set32(o, value);
        LogError("DEV9: SMAP : Unknown 32 bit write @ %X,v=%X", address, value);
        return;
    }
    if (width == 16) {
        const u16 v = static_cast<u16>(value);
        if (is_descriptor(o)) {
            const u16 stored = smap.bdSwap ? swap16(v) : v;
            if (is_rx_descriptor(o))
                rx_descriptor_word(o).store(stored, std::memory_order_release);
            else
                set16(o, stored);
            return;
        }
        if (is_emac3(o & ~2u)) {
            emac3_write16(o, v);
            return;
        }
        if (is_rx_read_ptr(o)) {
            write_rx_read_ptr(o & ~1u, v, 16);
            return;
        }
        switch (o) {
        case SMAP_R_INTR_CLR:
            set16(o, v);
            DEV9ClearIrq(v);
            return;
        case SMAP_R_TXFIFO_WR_PTR:
            LogDev("DEV9: SMAP: SMAP_R_TXFIFO_WR_PTR 16bit write %x", v);
            set16(o, v);
            return;
        default:
            set16(o, v);
            LogError("DEV9: SMAP : Unknown 16 bit write @ %X,v=%X", address, v);
            return;
        }
    }
    const u8 v = static_cast<u8>(value);
    switch (o) {
    case SMAP_R_BD_MODE:
        smap.bdSwap = v & 1;
        LogDev(smap.bdSwap ? "DEV9: SMAP_R_BD_MODE: Byteswapping enabled." : "DEV9: SMAP_R_BD_MODE: Byteswapping disabled.");
        return;
    case SMAP_R_TXFIFO_CTRL:
        if (v & 1) {
            smap.txBdIndex = 0;
            set32(SMAP_R_TXFIFO_WR_PTR, 0);
            set32(SMAP_R_TXFIFO_SIZE, kSmapFifoSize);
            set32(SMAP_R_TXFIFO_FRAME_CNT, 0);
        }
        dev9.regs[o] = v & ~1u;
        return;
    case SMAP_R_TXFIFO_FRAME_INC: set32(SMAP_R_TXFIFO_FRAME_CNT, reg32(SMAP_R_TXFIFO_FRAME_CNT) + 1); return;
    case SMAP_R_RXFIFO_CTRL:
        if (v & 1) {
            smap.rxBdIndex = 0;
            smap.rxFifoWritePtr = 0;
            rx_frame_count().store(0, std::memory_order_release);
            smap.rxReadPtr.store(0, std::memory_order_release);
            set32(SMAP_R_RXFIFO_SIZE, kSmapFifoSize);
            // After the pointers: a frame being copied that saw the old ones sees this count change.
            rxResets.fetch_add(1, std::memory_order_release);
        }
        dev9.regs[o] = v & ~1u;
        return;
    case SMAP_R_RXFIFO_FRAME_DEC: {
        dev9.regs[o] = v;
        // Ordered before the look at a sleeping receiver, as its wait is after its look at the count.
        rx_frame_count().fetch_sub(1);
        return;
    }
    default:
        if (is_rx_read_ptr(o))
            write_rx_read_ptr(o, v, 8);
        else
            dev9.regs[o] = v;
        LogError("DEV9: SMAP : Unknown 8 bit write @ %X,v=%X", address, v);
        return;
    }
}

} // namespace

void tx_process() {
    if (!(tx_bd(smap.txBdIndex).ctrl() & SMAP_BD_TX_READY)) {
        LogError("DEV9: SMAP: WARN : Current BD_TX was not ready, but packet send request was made");
        DEV9RaiseIrq(IRQ_TX_DESC_INVALID, 0);
        return;
    }
    for (Descriptor bd = tx_bd(smap.txBdIndex); bd.ctrl() & SMAP_BD_TX_READY; bd = tx_bd(smap.txBdIndex)) {
        const u32 length = bd.length();
        if (length > 1514) {
            LogError("DEV9: SMAP: ERROR : Trying to send packet too big.");
        } else {
            const u32 base = (bd.pointer() + 0x3000u) & (kSmapFifoSize - 1);
            LogDev("DEV9: Sending Packet from base %x, size %d", base, length);
            if (bd.pointer() < 0x1000)
                LogError("DEV9: SMAP: ERROR: odd , !pbd->pointer>0x1000 | 0x%X %u", bd.pointer(), length);
            if (length == 1514 && bd.pointer() == 0x1000) {
                bool pattern = true;
                for (u32 j = 0; j <= 1512 && pattern; j += 4) {
                    u32 w;
                    fifo_copy_out(smap.txFifo, base + j, reinterpret_cast<u8*>(&w), 4);
                    pattern = w == j;
                }
                if (pattern) {
                    LogInfo("DEV9: Adapter Detection Hack - Resetting RX/TX");
                    DEV9RaiseIrq(IRQ_RX_END | IRQ_TX_DESC_INVALID, 100);
                }
            }
            NetPacket packet;
            packet.size = static_cast<int>(length);
            if (base + length > kSmapFifoSize)
                LogDev("DEV9: Warped read, was=%u, sz=%u, sz-was=%u", kSmapFifoSize - base, length,
                       base + length - kSmapFifoSize);
            fifo_copy_out(smap.txFifo, base, packet.buffer, length);
            if (nif) nif->send(&packet);
        }
        bd.set_ctrl(bd.ctrl() & ~SMAP_BD_TX_READY);
        smap.txBdIndex = (smap.txBdIndex + 1) & 63;
        set32(SMAP_R_TXFIFO_FRAME_CNT, reg32(SMAP_R_TXFIFO_FRAME_CNT) - 1);
    }
    DEV9RaiseIrq(IRQ_TX_END, 100);
    guestTransmitWake.Note();
    guestTransmitWake.Fire();
}

namespace {
constexpr u32 kLargestFrameInFifo = 1516; // 1514 bytes rounded up to whole words

// Takes the whole lines of the room the next frame will be copied into for writing, while the adapter makes
// that frame: the guest's DMA read them in the last lap, and a copy into lines another core holds makes the
// publication's lock wait for every one of them. Only lines wholly free are taken: the one at `from` may
// still hold the end of a frame the guest has yet to read, and the room ends before the read pointer's.
void claim_next_room(u32 from, u32 room) {
    const u32 first = (from + kSmapCacheLine - 1) & ~static_cast<u32>(kSmapCacheLine - 1);
    const u32 end = (from + std::min(room, kLargestFrameInFifo)) & ~static_cast<u32>(kSmapCacheLine - 1);
    for (u32 at = first; at < end; at += kSmapCacheLine)
        Threading::PrefetchForWrite(smap.rxFifo + (at & (kSmapFifoSize - 1)));
}
} // namespace

void WaitForRxRoom(std::chrono::milliseconds wait) {
    const auto halfFree = [] { return rx_half_free(); };
    // While the guest takes frames, half the receive side is free within microseconds: the receive thread
    // watches for it without sleeping, so it refills the FIFO before the guest has emptied it. Else it
    // sleeps until the guest has freed half.
    if (rxRoomWake.Spin(std::chrono::microseconds(50), halfFree)) return;
    rxRoomWake.Wait(wait, halfFree);
}

u32 GuestTransmissions() {
    return guestTransmitWake.Notes();
}

void WaitForGuestTransmit(std::chrono::milliseconds wait, u32 since) {
    const auto transmitted = [since] { return guestTransmitWake.Notes() != since; };
    // A guest that has just been sent frames answers within microseconds: watched before a sleep.
    if (transmitted() || guestTransmitWake.Spin(std::chrono::microseconds(50), transmitted)) return;
    guestTransmitWake.Wait(wait, transmitted);
}

bool rx_fifo_can_rx() {
    // Without the lock: besides the callers, who deliver under rxDeliveryLock and ask again under it, only
    // the guest changes the count meanwhile, downwards, so a stale count can only say there is no room yet.
    if (rx_frame_count().load(std::memory_order_acquire) >= 64) return false;
    // The copy is rounded up to whole words, so the room asked for is the rounded size.
    return rx_fifo_used() < kSmapFifoSize - kLargestFrameInFifo;
}

void rx_process(NetPacket* packet) {
    // The guest's driver reads and gives back descriptors and moves the read pointer on the IOP thread.
    // The room past the write pointer is the receive thread's own until it publishes the descriptor, so the
    // frame is copied there first and published in one hold of the locks; a reset of the receive side
    // meanwhile drops it.
    const u32 size = static_cast<u32>(std::clamp(packet->size, 0, kNetPacketBufferSize));
    const u32 rounded = (size + 3) & ~3u;
    // Read before the write pointer: a reset moves the pointer first and counts itself after.
    const u32 resets = rxResets.load(std::memory_order_acquire);
    const u16 start = smap.rxFifoWritePtr.load(std::memory_order_relaxed);
    const u32 room = kSmapFifoSize - rx_fifo_used();
    if (rounded >= room) {
        std::lock_guard descriptors(rxResetLock);
        if (!(rx_descriptor_word(rx_bd(smap.rxBdIndex).at).load(std::memory_order_acquire) & SMAP_BD_RX_EMPTY))
            LogError("DEV9: ERROR : Discarding %d bytes (RX%d not ready)", rounded, smap.rxBdIndex);
        else
            LogError("DEV9: ERROR : Discarding %d bytes (RX FIFO full)", rounded);
        return;
    }
    fifo_copy_in(smap.rxFifo, start, packet->buffer, std::min<u32>(rounded, kNetPacketBufferSize));
    std::lock_guard descriptors(rxResetLock);
    if (resets != rxResets.load(std::memory_order_relaxed)) return;
    const Descriptor bd = rx_bd(smap.rxBdIndex);
    const u16 ctrl = rx_descriptor_word(bd.at).load(std::memory_order_acquire);
    if (!(ctrl & SMAP_BD_RX_EMPTY)) {
        LogError("DEV9: ERROR : Discarding %d bytes (RX%d not ready)", rounded, smap.rxBdIndex);
        return;
    }
    smap.rxFifoWritePtr = static_cast<u16>((start + rounded) & (kSmapFifoSize - 1));
    smap.rxBdIndex = (smap.rxBdIndex + 1) & 63;
    rx_descriptor_word(bd.at + 4).store(static_cast<u16>(size), std::memory_order_relaxed);
    rx_descriptor_word(bd.at + 6).store(static_cast<u16>(0x4000 | start), std::memory_order_relaxed);
    {
        // The count's lock only around the hand-over and the count, which the guest's FRAME_DEC waits for:
        // a guest that reads the count under it sees both or neither.
        std::lock_guard count(rxCountLock);
        rx_descriptor_word(bd.at).store(ctrl & ~SMAP_BD_RX_EMPTY, std::memory_order_release);
        rx_frame_count().fetch_add(1);
    }
    // For the guest's next tick. Written only when a tick has taken it since the last frame, so that between
    // ticks its line stays where the guest reads it. The fence orders the publication above before the look,
    // as the tick's exchange is before its driver's look at the descriptors: one of the two sees the other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!smap.rxPending.load(std::memory_order_relaxed)) smap.rxPending.store(true, std::memory_order_release);
    // The read pointer only moves on, so the room seen above less this frame is free still.
    claim_next_room(start + rounded, room - rounded);
}

void SmapTick() {
    // Looked at before it is taken: a tick with nothing received writes nothing the receive thread holds.
    if (smap.rxPending.load(std::memory_order_relaxed) && smap.rxPending.exchange(false)) DEV9RaiseIrq(IRQ_RX_END, 0);
}

void SmapDmaRead(u8* ptr, int size) {
    // As the word reads, without the receive locks.
    if (!(dev9.regs[SMAP_R_RXFIFO_CTRL] & 2)) return;
    const u32 wr = smap.rxFifoWritePtr.load(std::memory_order_relaxed);
    u32 rd = smap.rxReadPtr.load(std::memory_order_relaxed) & (kSmapFifoSize - 1);
    LogDev("DEV9:  * * SMAP DMA READ START: rd_ptr=%d, wr_ptr=%d", rd, wr);
    const u32 bytes = static_cast<u32>(std::max(size, 0)) & ~3u;
    fifo_copy_out(smap.rxFifo, rd, ptr, std::min(bytes, kSmapFifoSize));
    for (u32 done = kSmapFifoSize; done < bytes; done += kSmapFifoSize)
        fifo_copy_out(smap.rxFifo, rd, ptr + done, std::min(bytes - done, kSmapFifoSize));
    rd = (rd + bytes) & (kSmapFifoSize - 1);
    smap.rxReadPtr.store(rd, std::memory_order_release);
    LogDev("DEV9:  * * SMAP DMA READ END:   rd_ptr=%d, wr_ptr=%d", rd, wr);
    dev9.regs[SMAP_R_RXFIFO_CTRL] &= ~2u;
}

void SmapDmaWrite(const u8* ptr, int size) {
    if (!(dev9.regs[SMAP_R_TXFIFO_CTRL] & 2)) return;
    u32 wr = reg32(SMAP_R_TXFIFO_WR_PTR) & (kSmapFifoSize - 1);
    LogDev("DEV9:  * * SMAP DMA WRITE START: wr_ptr=%d, rd_ptr=%d", wr, 0);
    for (int i = 0; i + 4 <= size; i += 4) {
        std::memcpy(smap.txFifo + wr, ptr + i, 4);
        wr = (wr + 4) & (kSmapFifoSize - 1);
    }
    set32(SMAP_R_TXFIFO_WR_PTR, wr);
    LogDev("DEV9:  * * SMAP DMA WRITE END:   wr_ptr=%d, rd_ptr=%d", wr, 0);
    dev9.regs[SMAP_R_TXFIFO_CTRL] &= ~2u;
}

void SmapInstall() {
    dev9Devices.smap_read = SmapRead;
    dev9Devices.smap_write = SmapWrite;
    dev9Devices.smap_dma_read = SmapDmaRead;
    dev9Devices.smap_dma_write = SmapDmaWrite;
    dev9Devices.smap_tick = SmapTick;
}
