/*
 * Feeds the IPU's input FIFO from memory and empties its output FIFO into memory, in steps driven
 * by channel starts, event slots and the hooks the IPU calls. On the input side a start fills
 * g_status, and ipu1_transfer then runs again from its event, parking behind the wait marker until
 * input_wanted releases it. On the output side output_ready or a start leads to ipu0_transfer, and
 * the event that finds no quadwords left ends the channel. Both sides clear the worker's stall
 * flag before they run or schedule it. IpuDmaReset has to come first, since it connects the
 * starts, handlers and hooks.
 */
#include "core/ee/ipu/IpuDma.h"

#include "core/ee/dmac/Dmac.h"
#include "core/ee/ipu/Ipu.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"

#include "common/Console.h"

#include <algorithm>

namespace {

constexpr u32 kIpu0 = 3, kIpu1 = 4;
// While IPU1 waits for the IPU to ask for data, its slot holds this delta and stays masked.
constexpr s32 kWaitMarker = 0x9999;
constexpr u32 kChcrStr = 0x100;

// Idle is "nothing in progress, finished": in this state an IPU1 event ends the channel instead of
// reading a tag.
IpuDmaStatus g_status{0, 1};

bool pending(int slot) { return cpuRegs.pendingEvents & (1u << slot); }

// An event already under way keeps its own time; a second request neither delays it nor brings it
// forward.
void schedule_unless_pending(int slot, u32 delay) {
    if (!pending(slot)) EeScheduleEvent(slot, static_cast<int>(delay));
}

void put_marker() {
    cpuRegs.eventDelta[EeEventIpuTo] = kWaitMarker;
    EeSetEventMaskBit(EeEventIpuTo, true);
}

bool marker_present() { return cpuRegs.eventDelta[EeEventIpuTo] == kWaitMarker; }

void wake_worker(u32 delay) {
    IpuClearInputWait();
    schedule_unless_pending(EeEventIpuCommand, delay);
}

void ipu1_transfer() {
    DMACh& ch = DmacChannel(kIpu1);
    if (!ch.str() || ch.mod() == 2) {
        LogDevWarning("IPU1 running when IPU1 DMA disabled! CHCR %x QWC %x", ch.chcr, ch.qwc);
        EeSetEventMaskBit(EeEventIpuTo, true);
        return;
    }
    // No data is wanted, so the channel parks before it touches a tag or the FIFO; input_wanted
    // finds the marker and starts it again.
    if (!IpuStalls().input_dma_wanted) {
        put_marker();
        if (IpuStalls().input_wait) wake_worker(8);
        return;
    }
    bool tag_taken = false;
    u32 count = 0;
    // A tag is read only between blocks. While a block is partly sent, madr and qwc still describe
    // its rest, and a new tag would overwrite them.
    if (!g_status.in_progress) {
        if (g_status.dma_finished) LogDevWarning("IPU1 DMA Somehow reading tag when finished??");
        const auto* tag = reinterpret_cast<const DmaTag*>(dmaGetAddr(ch, ch.tadr, kIpu1, false));
        if (!DmaChannelTakeTagChecked(ch, "IPU1", tag)) return;
        tag_taken = true;
        ch.madr = tag->addr;
        if (ch.chcr & 0x40) LogDevWarning("TTE?");
        // The chain ends at a tag whose id says so, or at one with its IRQ bit set while CHCR bit
        // 7 is on. The block of that last tag is still sent.
        g_status.dma_finished = DmaChannelFollowTagNoStack(ch, tag->id()) || ((ch.chcr & 0x80) && tag->irq());
        // A tag without data leaves in_progress at 0 and comes back after (4 + 1) * 2 = 10 cycles,
        // when the event either ends the channel or reads the next tag.
        if (ch.qwc == 0) {
            schedule_unless_pending(EeEventIpuTo, (4 + 1) * 2);
            count = 4 + 1;
        } else {
            g_status.in_progress = 1;
        }
    }
    if (g_status.in_progress) {
        const u8* data = dmaGetAddr(ch, ch.madr, kIpu1, false);
        u32 n = 0;
        if (!data) {
            LogError("ipu1dma NULL!");
            count = 4;
        } else {
            // The FIFO may take less than the block. If it takes 8 of 10 quadwords, madr moves on
            // by 128 bytes, qwc drops to 2 and in_progress stays 1.
            n = IpuInFifoWrite(data, ch.qwc);
            ch.madr += 16 * n;
            ch.qwc -= n;
            DmaChannelSyncTadr(ch);
            if (ch.qwc == 0) g_status.in_progress = 0;
        }
        // If data moved and more is to come, the IPU's next request continues the transfer. After
        // the last quadword, or when nothing moved, no request can be relied on, so the channel
        // schedules its own event.
        if (n > 0 && (!g_status.dma_finished || g_status.in_progress)) {
            put_marker();
            count = n;
        } else {
            // Short transfers are charged as 4 and a tag adds 1: a final block of 3 with its tag
            // gives 5, so the event comes after 10 cycles.
            if (data) count = n >= 5 ? n : 4;
            if (tag_taken) count += 1;
            schedule_unless_pending(EeEventIpuTo, 2 * count);
        }
    }
    if (IpuStalls().input_wait && IpuInFifoCount() != 0) wake_worker(2 * count);
}

// Completion is signalled one event after the last data moved, so the interrupt comes after the
// delay charged for that data.
void ipu1_event() {
    if (g_status.dma_finished && !g_status.in_progress) {
        DmacChannel(kIpu1).chcr &= ~kChcrStr;
        DmacRaiseIrq(kIpu1);
        EeSetEventMaskBit(EeEventIpuTo, false);
        return;
    }
    ipu1_transfer();
}

void ipu0_transfer() {
    DMACh& ch = DmacChannel(kIpu0);
    const u32 ofc = IpuOutFifoCount();
    // With nothing to drain, a worker stalled on output is run at once rather than scheduled, and
    // this call moves no data itself.
    if (ofc == 0) {
        if (IpuStalls().output_wait) {
            IpuClearOutputWait();
            IpuWorker();
        }
        EeSetEventMaskBit(EeEventIpuFrom, true);
        return;
    }
    if (!ch.str() || pending(EeEventIpuFrom) || ch.qwc == 0) {
        LogDevWarning("How??");
        if (IpuStalls().output_wait) {
            IpuClearOutputWait();
            schedule_unless_pending(EeEventIpuCommand, 2 * ofc);
        }
        return;
    }
    u8* dst = dmaGetAddr(ch, ch.madr, kIpu0, true);
    if (!dst) return;
    const u32 started = ch.qwc;
    const u32 n = std::min(ofc, ch.qwc);
    IpuOutFifoRead(dst, n);
    ch.madr += 16 * n;
    ch.qwc -= n;
    // With this field at 3 IPU0 is the stall source, so the stall address has to follow madr; bit
    // 31 of the register is kept.
    if (((DmacHw32(DmacReg::D_CTRL) >> 6) & 3) == 3)
        DmacHw32(DmacReg::D_STADR) = (DmacHw32(DmacReg::D_STADR) & 0x80000000u) | (ch.madr & 0x7FFFFFFFu);
    // Only a finished block schedules the event that ends the channel; after a partial drain the
    // rest waits for output_ready.
    if (n == started) EeScheduleEvent(EeEventIpuFrom, static_cast<int>(2 * n));
    EeSetEventMaskBit(EeEventIpuFrom, true);
    if (IpuBusy() && IpuStalls().output_wait) {
        IpuClearOutputWait();
        schedule_unless_pending(EeEventIpuCommand, 2 * n);
    }
}

void ipu0_event() {
    DMACh& ch = DmacChannel(kIpu0);
    if (ch.qwc != 0) {
        ipu0_transfer();
        return;
    }
    ch.chcr &= ~kChcrStr;
    DmacRaiseIrq(kIpu0);
    EeSetEventMaskBit(EeEventIpuFrom, false);
}

// The IPU asks for input: a waiting IPU1 goes on.
void input_wanted() {
    DMACh& ch = DmacChannel(kIpu1);
    // The delay is the remaining count, at most 8: 20 quadwords give 8, 3 give 3, and 0 between
    // two tags gives 0.
    if (ch.str() && marker_present()) EeScheduleEvent(EeEventIpuTo, static_cast<int>(std::min<u32>(ch.qwc, 8)));
}

// The output FIFO took quadwords: a started IPU0 drains them.
void output_ready() {
    if (DmacChannel(kIpu0).str()) EeScheduleEvent(EeEventIpuFrom, 1);
}

} // namespace

void IpuDma1Start() {
    DMACh& ch = DmacChannel(kIpu1);
    EeSetEventMaskBit(EeEventIpuTo, false);
    // Outside chain mode there is no tag to read: the block in madr and qwc is the whole transfer,
    // so it is both in progress and already the last.
    if (ch.mod() != 1) {
        g_status = {1, 1};
    } else if (ch.qwc != 0) {
        // A chain started with quadwords left resumes inside a block, so the tag bits held in CHCR
        // decide whether another tag follows. Id 3 without an IRQ stop goes on; ids 0 and 7 finish
        // after this block.
        const u32 id = ch.tag_id();
        const bool irq_stop = (ch.chcr & 0x80) && (ch.chcr & 0x80000000u);
        g_status = {1, static_cast<u8>(!(id >= 1 && id <= 6 && !irq_stop))};
    } else {
        g_status = {0, 0};
    }
    ipu1_transfer();
}

void IpuDma0Start() {
    DMACh& ch = DmacChannel(kIpu0);
    // The stall address takes the start address before any data moves; ipu0_transfer then advances
    // it.
    if (((DmacHw32(DmacReg::D_CTRL) >> 6) & 3) == 3)
        DmacHw32(DmacReg::D_STADR) = (DmacHw32(DmacReg::D_STADR) & 0x80000000u) | (ch.madr & 0x7FFFFFFFu);
    EeSetEventMaskBit(EeEventIpuFrom, false);
    ipu0_transfer();
    if (ch.qwc == 0x10000) {
        ch.qwc = 0;
        ch.chcr &= ~kChcrStr;
        DmacRaiseIrq(kIpu0);
    }
}

void IpuDmaReset() {
    g_status = {0, 1};
    DmacSetChannelStart(kIpu1, IpuDma1Start);
    DmacSetChannelStart(kIpu0, IpuDma0Start);
    eeEventNeighbours.slot_handler[EeEventIpuTo] = ipu1_event;
    eeEventNeighbours.slot_handler[EeEventIpuFrom] = ipu0_event;
    eeEventNeighbours.slot_handler[EeEventIpuCommand] = IpuWorker;
    IpuHooks h;
    h.raise_interrupt = [] { IntcRaiseIrq(8); };
    h.schedule_worker = [](u32 cycles) { schedule_unless_pending(EeEventIpuCommand, cycles); };
    h.output_ready = output_ready;
    h.input_wanted = input_wanted;
    h.output_open = [] {
        const DMACh& ch = DmacChannel(kIpu0);
        return ch.str() && ch.qwc != 0;
    };
    IpuSetHooks(h);
}

const IpuDmaStatus& IpuDmaState() { return g_status; }

// Only the two flags are written here; the wait marker lives in cpuRegs.
void IpuDmaFreeze(u8* out) {
    out[0] = g_status.in_progress;
    out[1] = g_status.dma_finished;
}

bool IpuDmaDefrost(const u8* in, size_t size) {
    // Checked before anything is assigned, so a refused state leaves g_status as it was.
    if (size < kIpuDmaFreezeSize || in[0] > 1 || in[1] > 1) return false;
    g_status = {in[0], in[1]};
    return true;
}
