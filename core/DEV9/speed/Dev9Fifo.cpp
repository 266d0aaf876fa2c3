// The speed chip's interrupt causes and its 8 KiB DMA FIFO between IOP DMA channel 8 and the ATA device.
#include "core/DEV9/speed/Dev9State.h"

#include "common/Console.h"
#include "core/iop/dma/IopDma.h"

#include <algorithm>
#include <cstring>

namespace {
u32 level() {
    return dev9.fifoBytesWritten - dev9.fifoBytesRead;
}

// Sets a FIFO cause, scheduling the event only when it was clear.
void set_fifo_cause(u16 cause) {
    if (dev9.irqCause & cause) return;
    dev9.irqCause |= cause;
    IopScheduleDev9Event(1);
}

bool ata_ready() {
    return (dev9.ifCtrl & 4) && dev9Devices.ata_dma_ready && dev9Devices.ata_dma_ready();
}
bool iop_ready() {
    return (dev9.xfrCtrl & 0x80) && dev9.dmaIopPtr;
}
bool iop_wants() {
    return iop_ready() && dev9.dmaIopDone < dev9.dmaIopSize;
}

// The ring's bytes [from, from + n) in at most two pieces at the wrap; `move` returns what it took of a piece,
// and the second piece is offered only when the first went whole.
template <typename Move>
u32 ring_pieces(u32 from, u32 n, Move move) {
    const u32 at = from % kDev9FifoSize;
    const u32 first = std::min(n, kDev9FifoSize - at);
    const u32 took = move(dev9.fifo + at, first);
    if (took < first || first == n) return took;
    return took + move(dev9.fifo, n - first);
}

void ata_fill() {
    const u32 n = kDev9FifoSize - level();
    dev9.fifoBytesWritten += ring_pieces(dev9.fifoBytesWritten, n, [](u8* p, u32 len) {
        return static_cast<u32>(std::max(0, dev9Devices.ata_read_to_fifo(p, static_cast<int>(len))));
    });
}

// With the ring empty, the device's bytes go straight into the IOP's buffer: the counters, and what the ring
// holds once refilled, are what the way through it gives, at one copy fewer.
void pass_device_to_iop() {
    const int n = dev9Devices.ata_read_to_fifo(dev9.dmaIopPtr + dev9.dmaIopDone,
                                               static_cast<int>(dev9.dmaIopSize - dev9.dmaIopDone));
    const u32 moved = static_cast<u32>(std::max(0, n));
    dev9.dmaIopDone += moved;
    dev9.fifoBytesWritten += moved;
    dev9.fifoBytesRead += moved;
}

void copy_out_of_ring(u8* dst, u32 from, u32 n) {
    ring_pieces(from, n, [&](u8* p, u32 len) {
        std::memcpy(dst, p, len);
        dst += len;
        return len;
    });
}
void copy_into_ring(const u8* src, u32 to, u32 n) {
    ring_pieces(to, n, [&](u8* p, u32 len) {
        std::memcpy(p, src, len);
        src += len;
        return len;
    });
}
} // namespace

bool DEV9IrqPending() {
    return (dev9.irqCause & dev9.irqMask) != 0;
}

void DEV9RaiseIrq(u16 cause, int cycles) {
    dev9.irqCause |= cause;
    IopScheduleDev9Event(std::max(cycles, 1));
}

void DEV9ClearIrq(u16 cause) {
    dev9.irqCause &= static_cast<u16>(~cause);
}

void DEV9Tick(int cycles) {
    if (dev9Devices.smap_tick) dev9Devices.smap_tick();
    if (dev9Devices.ata_async) dev9Devices.ata_async(cycles);
}

void DEV9UpdateFifoIrq() {
    const u32 l = level();
    if (l == 0) {
        DEV9ClearIrq(IRQ_FIFO_DATA);
        set_fifo_cause(IRQ_FIFO_EMPTY);
    } else {
        DEV9ClearIrq(IRQ_FIFO_EMPTY);
        set_fifo_cause(IRQ_FIFO_DATA);
    }
    if (l == kDev9FifoSize)
        set_fifo_cause(IRQ_FIFO_FULL);
    else
        DEV9ClearIrq(IRQ_FIFO_FULL);
    if (dev9.dmaIopPtr && dev9.dmaIopDone == dev9.dmaIopSize) {
        dev9.dmaIopPtr = nullptr;
        IopDmaDev9Done();
    }
}

namespace {
// One round in the chip's direction; the bytes it moved.
u32 pump_once() {
    const u32 before = dev9.fifoBytesRead + dev9.fifoBytesWritten;
    if (dev9.xfrCtrl & 1) {
        // Towards the device.
        if (iop_ready()) {
            const u32 n = std::min(kDev9FifoSize - std::min(level(), kDev9FifoSize), dev9.dmaIopSize - dev9.dmaIopDone);
            copy_into_ring(dev9.dmaIopPtr + dev9.dmaIopDone, dev9.fifoBytesWritten, n);
            dev9.dmaIopDone += n;
            dev9.fifoBytesWritten += n;
            if (level() > kDev9FifoSize) LogError("DEV9: OVERFLOW BY IOP");
        }
        if (ata_ready() && !(dev9.ifCtrl & 2) && dev9Devices.ata_write_from_fifo) {
            dev9.fifoBytesRead += ring_pieces(dev9.fifoBytesRead, level(), [](u8* p, u32 len) {
                return static_cast<u32>(std::max(0, dev9Devices.ata_write_from_fifo(p, static_cast<int>(len))));
            });
        }
    } else {
        // Towards the IOP.
        const bool fill = ata_ready() && (dev9.ifCtrl & 2) && dev9Devices.ata_read_to_fifo;
        if (fill && level() == 0 && iop_wants()) {
            pass_device_to_iop(); // the next round refills the ring
            return dev9.fifoBytesRead + dev9.fifoBytesWritten - before;
        }
        if (fill) ata_fill();
        if (iop_ready()) {
            const u32 n = std::min(level(), dev9.dmaIopSize - dev9.dmaIopDone);
            copy_out_of_ring(dev9.dmaIopPtr + dev9.dmaIopDone, dev9.fifoBytesRead, n);
            dev9.dmaIopDone += n;
            dev9.fifoBytesRead += n;
            if (dev9.fifoBytesWritten < dev9.fifoBytesRead) LogError("DEV9: UNDERFLOW BY IOP");
            // An emptied ring with the IOP still waiting lets the next round pass the bytes straight on.
            if (fill && ata_ready() && !(level() == 0 && iop_wants())) ata_fill();
        }
    }
    return dev9.fifoBytesRead + dev9.fifoBytesWritten - before;
}
} // namespace

void DEV9PumpFifo() {
    // Rounds until neither side moves anything: a transfer larger than the ring alternates refills and copies.
    while (pump_once() != 0) {
    }
    DEV9UpdateFifoIrq();
}

namespace {
void dma8(u8* ptr, int size, bool to_device) {
    if (!Dev9Present()) return;
    const u32 bytes = static_cast<u32>(std::max(size, 0)) / 2;
    LogDev(to_device ? "DEV9: *DEV9writeDMA8Mem: size %x" : "DEV9: *DEV9readDMA8Mem: size %x", bytes);
    if (dev9.dmaCtrl & 1) {
        if (to_device) {
            if (dev9Devices.smap_dma_write) dev9Devices.smap_dma_write(ptr, static_cast<int>(bytes));
        } else if (dev9Devices.smap_dma_read) {
            dev9Devices.smap_dma_read(ptr, static_cast<int>(bytes));
        }
        IopDmaDev9Done();
        return;
    }
    // A request against the chip's direction stays pending on the IOP side.
    if (((dev9.xfrCtrl & 1) != 0) != to_device) return;
    dev9.dmaIopPtr = ptr;
    dev9.dmaIopSize = bytes;
    dev9.dmaIopDone = 0;
    DEV9PumpFifo();
}
} // namespace

void DEV9readDMA8Mem(u8* ptr, int size) {
    dma8(ptr, size, false);
}
void DEV9writeDMA8Mem(u8* ptr, int size) {
    dma8(ptr, size, true);
}
