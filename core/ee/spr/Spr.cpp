/*
 * Runs the two scratchpad DMA channels as a series of scheduled events. A start routine sets the
 * channel's finished flag from what its registers already hold and takes the first step; steps
 * copy a batch of quadwords, advance madr, sadr and qwc, and schedule the next step at two cycles
 * per quadword. The channel stops and raises its interrupt at a step that finds the flag set and
 * qwc at 0. SprReset has to run first, because it connects the steps to the DMAC and to the event
 * slots.
 */
#include "core/ee/spr/Spr.h"

#include "common/Console.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"

#include <algorithm>
#include <cstring>

namespace {
// The channel numbers double as event slots: interleave passes them to EeScheduleEvent, so they
// must stay equal to EeEventSprFrom (8) and EeEventSprTo (9).
constexpr u32 kSpr0 = 8, kSpr1 = 9;
constexpr u32 kSprQuadwords = 1024, kSprMask = 0x3FFF;

// While a flag is set no further tag is read: quadwords still in qwc are copied, and then the
// channel ends.
bool spr0finished = false;
bool spr1finished = false;
u32 sprReserved = 0;

DMACh& spr0() { return DmacChannel(kSpr0); }
DMACh& spr1() { return DmacChannel(kSpr1); }
u32 d_ctrl() { return DmacHw32(DmacReg::D_CTRL); }
bool stall_source() { return ((d_ctrl() >> 4) & 3) == 2; }
// Field values 2 and 3 both count, so D_CTRL 0x08 and 0x0C turn the ring on and 0x04 does not.
bool mfifo_on() { return ((d_ctrl() >> 2) & 3) >= 2; }
void set_stadr(u32 madr) {
    u32& stadr = DmacHw32(DmacReg::D_STADR);
    stadr = (stadr & 0x80000000u) | (madr & 0x7FFFFFFF);
}

// Copies between the scratchpad at sadr, wrapping at its end as often as the length asks, and host memory.
void from_spr(u8* dst, u32 sadr, u32 bytes) {
    while (bytes) {
        // Masking in each round turns a piece that ended at 0x4000 back to 0. A copy of 0x200
        // bytes from 0x3F00 takes 0x100 bytes there and 0x100 from the start.
        sadr &= kSprMask;
        const u32 piece = std::min(bytes, 0x4000 - sadr);
        std::memcpy(dst, eeMem.Scratch + sadr, piece);
        dst += piece, sadr += piece, bytes -= piece;
    }
}
void to_spr(u32 sadr, const u8* src, u32 bytes) {
    while (bytes) {
        sadr &= kSprMask;
        const u32 piece = std::min(bytes, 0x4000 - sadr);
        std::memcpy(eeMem.Scratch + sadr, src, piece);
        src += piece, sadr += piece, bytes -= piece;
    }
}

// Moves quadwords between memory at madr and the scratchpad at sadr, mapping the memory side per 4 KiB
// page so that no copy runs past the memory a page maps; false when a page maps nowhere.
bool move(u32 madr, u32 sadr, u32 qwc, bool from) {
    while (qwc) {
        // Quadwords left in this page: madr 0x1FC0 leaves 0x40 bytes, so 4.
        const u32 n = std::min(qwc, (0x1000 - (madr & 0xFF0)) / 16);
        u8* mem = DmaSprAddressToHost(madr, from);
        // Earlier pages may have been copied by now. spr0_copy and spr1_copy advance the channel
        // after full success, so their retry repeats the whole batch.
        if (!mem) return false;
        if (from)
            from_spr(mem, sadr, n * 16);
        else
            to_spr(sadr, mem, n * 16);
        madr += n * 16, sadr += n * 16, qwc -= n;
    }
    return true;
}

// A copy that crosses the end of a VU memory into its mirror is worth a warning.
void notify_vu_memory(u32 address, u32 qwc, bool write) {
    if ((address >> 16) != 0x1100 || address > 0x11007FFF) return;
    const u32 bytes = qwc * 16;
    // 0x11000FC0 with 8 quadwords gives 0xFC0 + 0x80 = 0x1040, past 0x1000, and is logged.
    if ((address & 0xFF0) + bytes > 0x1000) {
        if (address <= 0x11003FFF)
            LogDevWarning("Warning! SPR%d Crossing in to VU0 Micro Mirror address! Start MADR = %x, End MADR = %x",
                          write ? 0 : 1, address, address + bytes);
        else
            LogDevWarning("Warning! SPR%d Crossing in to VU0 Mem Mirror address! Start MADR = %x, End MADR = %x",
                          write ? 0 : 1, address, address + bytes);
    }
}

int spr0_copy() {
    DMACh& ch = spr0();
    if (ch.qwc == 0) return 0;
    const u32 rbor = DmacHw32(DmacReg::D_RBOR), rbsr = DmacHw32(DmacReg::D_RBSR);
    // The batch stops at the end of the scratchpad and the rest stays in qwc for the next step.
    // With sadr 0x3F00 at most 1024 - 1008 = 16 quadwords move.
    const u32 n = std::min(kSprQuadwords - ((ch.sadr >> 4) & 0x3FF), ch.qwc);
    // The size register serves as a mask, so the ring is 16 bytes longer than its value: rbor
    // 0x100000 with rbsr 0x3FF0 covers 0x100000 to 0x103FFF.
    const bool in_ring = ch.madr >= rbor && ch.madr < rbor + (rbsr & 0x7FFFFFFF) + 16;
    if (!in_ring) {
        if (!move(ch.madr, ch.sadr, n, true)) return -1;
        notify_vu_memory(ch.madr, n, true);
        ch.madr += n * 16;
        ch.sadr = (ch.sadr + n * 16) & kSprMask;
        ch.qwc -= n;
    } else {
        if (rbsr & 0x7FFFFFFF) {
            if (rbor != (ch.madr & ~rbsr)) LogWarning("SPR MFIFO Write outside MFIFO area");
            u8 block[kSprQuadwords * 16];
            from_spr(block, ch.sadr, n * 16);
            if (!MfifoWrite(ch.madr, block, n)) return -1;
            // Wraps within the ring: with those values, two quadwords from 0x103FF0 give 0x104010,
            // which masks to 0x10 and ends at 0x100010.
            ch.madr = rbor + ((ch.madr + n * 16) & rbsr);
            ch.sadr = (ch.sadr + n * 16) & kSprMask;
            ch.qwc -= n;
        } else {
            ch.madr += ch.qwc * 16;
            ch.sadr = (ch.sadr + ch.qwc * 16) & kSprMask;
            ch.qwc = 0;
        }
        spr0finished = true;
    }
    // The stall address moves once the count is used up, so a partial batch does not publish one.
    if (ch.qwc == 0 && stall_source()) set_stadr(ch.madr);
    return static_cast<int>(n);
}

int spr1_copy() {
    DMACh& ch = spr1();
    if (ch.qwc == 0) return 0;
    // This batch may run over the scratchpad's end, where to_spr wraps; the cap is one full
    // scratchpad per step.
    const u32 n = std::min(ch.qwc, kSprQuadwords);
    if (!move(ch.madr, ch.sadr, n, false)) return -1;
    notify_vu_memory(ch.madr, n, false);
    ch.sadr = (ch.sadr + n * 16) & kSprMask;
    ch.madr += n * 16;
    ch.qwc -= n;
    DmaChannelSyncTadr(ch);
    return static_cast<int>(n);
}

// A failed copy is retried at the next event test.
void schedule(int slot, int moved) {
    EeScheduleEvent(slot, moved < 0 ? -2 : 2 * moved);
}

// Copies the whole transfer at once: blocks of tqwc quadwords with a gap of sqwc between them on
// the memory side, while the scratchpad side runs on. With sqwc 2, tqwc 4 and qwc 8, two blocks of
// 4 move; madr grows by 2 * 6 * 16 = 0xC0 and sadr by 0x80.
void interleave(u32 n, bool from) {
    DMACh& ch = from ? spr0() : spr1();
    // Scheduled first, while qwc still holds the length that the delay is worked out from.
    EeScheduleEvent(static_cast<int>(n), static_cast<int>(2 * ch.qwc));
    const u32 sqwc = DmacHw32(DmacReg::D_SQWC) & 0xFF, tqwc = (DmacHw32(DmacReg::D_SQWC) >> 16) & 0xFF;
    // A tqwc of 0 means one block of the full length; a block of 0 would keep the loop from
    // advancing.
    const u32 block = tqwc ? tqwc : ch.qwc;
    u32 left = ch.qwc;
    while (left) {
        const u32 q = std::min(left, block);
        if (from && (ch.sadr & kSprMask) + q * 16 > 0x4000)
            LogDevWarning("Warning! Interleave on SPR0 going outside of SPR memory!");
        if (from && (d_ctrl() & 8)) {
            u8 data[kSprQuadwords * 16];
            for (u32 done = 0; done < q;) {
                // A block can be longer than the buffer, so it goes to the ring in parts of 1024
                // quadwords or fewer.
                const u32 c = std::min(q - done, kSprQuadwords);
                from_spr(data, ch.sadr + done * 16, c * 16);
                if (!MfifoWrite(ch.madr + done * 16, data, c)) break;
                done += c;
            }
        } else {
            if (from) notify_vu_memory(ch.madr, q, true);
            if (!move(ch.madr, ch.sadr, q, from)) break;
        }
        ch.sadr = (ch.sadr + q * 16) & kSprMask;
        ch.madr += 16 * (sqwc + q);
        left -= q;
    }
    if (from && stall_source()) set_stadr(ch.madr);
    // With the count cleared, the event scheduled above ends the channel, also after a break on an
    // unmapped page.
    ch.qwc = 0;
}

void finish(u32 n) {
    DmacChannel(n).chcr &= ~0x100u;
    DmacRaiseIrq(n);
}
} // namespace

void SprReset() {
    spr0finished = spr1finished = false;
    DmacSetChannelStart(kSpr0, DmaSpr0Start);
    DmacSetChannelStart(kSpr1, DmaSpr1Start);
    eeEventNeighbours.slot_handler[EeEventSprFrom] = DmaSpr0Step;
    eeEventNeighbours.slot_handler[EeEventSprTo] = DmaSpr1Event;
}

void DmaSpr0Start() {
    const DMACh& ch = spr0();
    // A chain started with qwc set first moves the data it already has. Tag id 7 in the channel
    // marks that data as the last; with another id a later step reads the next tag.
    spr0finished = ch.mod() == 1 && ch.qwc != 0 && ch.tag_id() == 7;
    DmaSpr0Step();
}

void DmaSpr0Step() {
    DMACh& ch = spr0();
    if (spr0finished && ch.qwc == 0) return finish(kSpr0);
    if (ch.mod() != 1) {
        if (ch.mod() == 2) {
            interleave(kSpr0, true);
        } else {
            if (stall_source()) set_stadr(ch.madr);
            schedule(EeEventSprFrom, spr0_copy());
        }
        spr0finished = true;
    } else if (ch.qwc != 0) {
        schedule(EeEventSprFrom, spr0_copy());
    } else {
        DmaTag tag;
        std::memcpy(&tag, eeMem.Scratch + (ch.sadr & kSprMask), sizeof tag);
        ch.sadr = (ch.sadr + 16) & kSprMask;
        DmaChannelTakeTag(ch, &tag);
        ch.madr = tag.addr;
        bool finished = tag.id() == 7;
        if (tag.id() == 0 && stall_source()) set_stadr(ch.madr);
        schedule(EeEventSprFrom, spr0_copy());
        if ((ch.chcr & 0x80) && tag.irq()) finished = true;
        // Stored after the copy, because spr0_copy sets the flag itself on its ring path and here
        // the tag has to decide.
        spr0finished = finished;
    }
    if (ch.qwc == 0 && mfifo_on()) MfifoWakeDrain();
}

void DmaSpr1Start() {
    const DMACh& ch = spr1();
    const u32 tag_hi = ch.chcr >> 16;
    // Ids 0 and 7 end the chain after the data at hand, and so does bit 31 of chcr when bit 7 is
    // set with it.
    spr1finished = ch.mod() == 1 && ch.qwc != 0 &&
                   (ch.tag_id() == 0 || ch.tag_id() == 7 || ((tag_hi & 0x8000) && (ch.chcr & 0x80)));
    DmaSpr1Event();
}

void DmaSpr1Event() {
    DMACh& ch = spr1();
    if (spr1finished && ch.qwc == 0) return finish(kSpr1);
    if (ch.mod() != 1) {
        if (ch.mod() == 2)
            interleave(kSpr1, false);
        else
            schedule(EeEventSprTo, spr1_copy());
        spr1finished = true;
        return;
    }
    if (ch.qwc != 0) return schedule(EeEventSprTo, spr1_copy());
    const auto* tag = reinterpret_cast<const DmaTag*>(DmaSprAddressToHost(ch.tadr, false));
    if (!DmaChannelTakeTagChecked(ch, "SPR1 Tag", tag)) {
        // The transfer ends: the next event stops the channel and raises its interrupt.
        spr1finished = true;
        ch.qwc = 0;
        EeScheduleEvent(EeEventSprTo, 0);
        return;
    }
    ch.madr = tag->addr;
    // Bit 6 of chcr asks for the tag itself to go into the scratchpad ahead of its data, so sadr
    // moves on by one quadword before the copy.
    if (ch.chcr & 0x40) {
        to_spr(ch.sadr, reinterpret_cast<const u8*>(tag), 16);
        ch.sadr = (ch.sadr + 16) & kSprMask;
    }
    // The tag is still read in place rather than from a copy, so its irq bit is taken before
    // spr1_copy writes.
    const bool irq = tag->irq();
    bool finished = DmaChannelFollowTagNoStack(ch, tag->id());
    schedule(EeEventSprTo, spr1_copy());
    if ((ch.chcr & 0x80) && irq) finished = true;
    spr1finished = finished;
}

void SprFreeze(u8* out) {
    out[0] = spr0finished ? 1 : 0;
    out[1] = spr1finished ? 1 : 0;
    // The word sits at offset 2, which need not be aligned for a u32, hence memcpy. SprDefrost
    // reads the same layout.
    std::memcpy(out + 2, &sprReserved, 4);
}

void SprDefrost(const u8* in) {
    spr0finished = in[0] != 0;
    spr1finished = in[1] != 0;
    std::memcpy(&sprReserved, in + 2, 4);
}
