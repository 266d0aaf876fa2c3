/*
 * Runs the transfers that feed VIF0 and VIF1 as short steps driven by EE event slots. A channel
 * start picks the mode and books the first step. Each step first checks for a reason to wait (a
 * running VU, a busy GIF path, an I-bit stop), then feeds a block to VifTransfer, reads a chain
 * tag or finishes the channel. VifState carries progress between steps: inProgress bit 0 marks a
 * block under way, bit 0x10 an empty MFIFO ring, done the last block, and the offset where a
 * stalled transfer resumes. Register writes, resets and save states act on the same state.
 */
#include "core/vif/VifDma.h"

#include "common/Config.h"
#include "common/Console.h"
#include "core/SaveState/SaveState.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/vif/VifCommands.h"
#include "core/vif/VifGif.h"
#include "core/vif/VifUnpack.h"
#include "core/vif/VifVu1Thread.h"
#include "core/vu_glue/VuExec.h"

#include <algorithm>
#include <cstring>

namespace qor::vif {

VifState vif0, vif1;
// Cost of the step under way: each step starts it at zero, tags and downloads add to it, and the
// delay to the next event is taken from it.
s32 vif0Cycles = 0, vif1Cycles = 0;

namespace {

// TIE lets a tag's IRQ bit end the chain, and TTE sends the tag's upper half through the VIF. The
// two gamefix values are indices for Gamefixes.Get.
constexpr u32 kTie = 0x80, kTte = 0x40, kGamefixVif1Stall = 10, kGamefixVuSync = 13;
constexpr u32 kIntcVif[2] = {4, 5}, kDmacVif[2] = {0, 1}, kFqcLimit[2] = {8, 16};
constexpr u32 kDmacStall = 13, kDmacMfifoEmpty = 14, kDStatBusError = 1u << 15;
constexpr u32 kGifStat = 0x10003020, kSpr0Madr = 0x1000D010, kGifStatM3P = 2, kGifStatOph = 1u << 9;

// Each hook may be unset, and the callers test for that: without hooks the GIF counts as idle,
// DIRECT is not held back and downloads read as zeros.
VifGifHooks g_gif;

// The tag's upper half as a quadword whose low half is zero, one for each way a tag reaches the VIF.
alignas(16) u32 g_tag_qw[3][4]; // VIF0, VIF1, VIF1 MFIFO

DMACh& channel(u32 idx) {
    return DmacChannel(idx);
}
u32& stat(u32 idx) {
    return VifReg(idx, kStat);
}
s32& cycles(u32 idx) {
    return idx ? vif1Cycles : vif0Cycles;
}
u32 d_ctrl() {
    return DmacHw32(DmacReg::D_CTRL);
}
// The MFIFO drain field in bits 2 and 3 of D_CTRL, where the value 2 names VIF1.
bool mfifo_mode() {
    return ((d_ctrl() >> 2) & 3) == 2;
}
// Shows the channel's remaining quadwords as the FIFO's fill, capped per VIF: a QWC of 40 shows as
// 8 on VIF0 and 16 on VIF1.
void update_fqc(u32 idx) {
    const u32 q = std::min(channel(idx).qwc, kFqcLimit[idx]);
    stat(idx) = (stat(idx) & ~Stat::FQC_MASK) | (q << Stat::FQC_SHIFT);
}
void set_fqc(u32 idx, u32 q) {
    stat(idx) = (stat(idx) & ~Stat::FQC_MASK) | (std::min(q, 31u) << Stat::FQC_SHIFT);
}
void set_vps(u32 idx, u32 vps) {
    stat(idx) = (stat(idx) & ~Stat::VPS) | vps;
}
// Sets the slot's mask bit while its channel waits. The channel starts and the normal ends of a
// channel clear it again through unstall.
void stall(int slot) {
    EeSetEventMaskBit(slot, true);
}
void unstall(int slot) {
    EeSetEventMaskBit(slot, false);
}
bool slot_pending(int slot) {
    return cpuRegs.pendingEvents & (1u << slot);
}
// Cycles still booked for the VU1 thread, or 0 with nothing pending. It serves as a lower bound
// for delays, so that VIF1 is not looked at again before that time is over.
int slot20_left() {
    return slot_pending(EeEventVu1ThreadBusy) ? EeEventCyclesLeft(EeEventVu1ThreadBusy) : 0;
}

// Quadwords at a DMA address that lie in the memory it maps to: a step never reads or writes past it.
u32 mapped_qwc(u32 address) {
    const u32 a = address & 0x1FFFFFF0;
    // Both ranges count in 16 KB windows: address 0x80003FE0 leaves (0x4000 - 0x3FE0) / 16 = 2
    // quadwords.
    if ((address & 0x80000000u) || (a >= 0x10000000 && a <= 0x10003FFF)) return (0x4000 - (address & 0x3FF0)) / 16;
    if (a < eeRamSize) return (eeRamSize - a) / 16;
    // Any other address goes one quadword per step. The result is thus never zero, which
    // feed_block needs for its word count.
    return 1;
}

// Feeds the block at MADR from the consumed offset on.
void feed_block(u32 idx, bool write) {
    VifState& v = Vif(idx);
    DMACh& ch = channel(idx);
    u8* host = DmaAddressToHost(ch.madr, write);
    if (!host) {
        // With no memory behind MADR the block is dropped, and the half-done code with it, so that
        // it does not swallow the words of the next block as its own data.
        v.cmd = 0;
        v.tagSize = 0;
        ch.qwc = 0;
        return;
    }
    const u32 qwc = std::min(ch.qwc, mapped_qwc(ch.madr));
    // MADR stays on a quadword boundary while the words already taken are skipped: 3 quadwords
    // with an offset of 2 send 10 words, starting at the third. QWC must not be zero here, as the
    // subtraction is unsigned.
    const u32 skip = v.offsetEnabled ? v.offsetWords : 0;
    VifTransfer(idx, reinterpret_cast<const u32*>(host) + skip, qwc * 4 - skip, false);
}

// The tag's upper half goes through the VIF before its data.
bool transfer_tag(u32 idx, const DmaTag* tag, u32 (&qw)[4]) {
    VifState& v = Vif(idx);
    const u32* t = reinterpret_cast<const u32*>(tag);
    qw[0] = qw[1] = 0;
    qw[2] = t[2];
    qw[3] = t[3];
    // A resumed tag goes on at the word where it stopped. A first try marks the two zero words as
    // consumed and sends the other two. The result relies on VifTransfer dropping offsetEnabled
    // once the tag is used up.
    if (v.offsetEnabled) {
        VifTransfer(idx, qw + v.offsetWords, 4 - v.offsetWords, true);
    } else {
        v.offsetWords = 2;
        v.offsetEnabled = true;
        VifTransfer(idx, qw + 2, 2, true);
    }
    return !v.offsetEnabled;
}

void finish(u32 idx) {
    VifState& v = Vif(idx);
    DMACh& ch = channel(idx);
    ch.chcr &= ~kChcrStr;
    v.stalled = false;
    v.offsetEnabled = false;
    // A program still queued when the data ends is handed to VifExecQueue before the completion
    // interrupt is raised.
    if (v.queuedProgram) VifExecQueue(idx);
    cycles(idx) = 0;
    DmacRaiseIrq(kDmacVif[idx]);
}

// The I-bit stall: true when the channel stays stopped.
bool interrupt_stall(u32 idx, bool er1_test, bool vps_stall) {
    VifState& v = Vif(idx);
    // Reason 2 is the I-bit or FBRST stop; a wait for the VU has reason 1 and is handled by the
    // callers. Each pass uses up one count of irq.
    if (!(v.irq && v.stalled && v.stallReason == 2)) return false;
    // The plain DMA steps respect the ER1 mask bit, while the MFIFO step passes er1_test as false
    // and sets INT regardless.
    if (!er1_test || !(stat(idx) & Stat::ER1)) stat(idx) |= Stat::INT;
    if (((VifReg(idx, kCode) >> 24) & 0x7F) != 7) stat(idx) |= Stat::VIS;
    IntcRaiseIrq(kIntcVif[idx]);
    v.irq--;
    if (stat(idx) & Stat::STOPPED) {
        update_fqc(idx);
        // After the last block, with QWC at zero and done set, nothing is left to hold back, so
        // the caller goes on and can finish the channel.
        if (vps_stall && (channel(idx).qwc || !v.done)) {
            set_vps(idx, 2);
            stall(VifChannelSlot(idx));
            return true;
        }
    }
    return false;
}

// VPS reads 0 between codes, and 1 when a code still wants data although the last block has run
// out. In other cases it keeps its value.
void show_vps(u32 idx) {
    VifState& v = Vif(idx);
    if (v.cmd == 0) set_vps(idx, 0);
    else if (v.done && channel(idx).qwc == 0) set_vps(idx, 1);
}

// Reads the next chain tag into the channel and sends its upper half; true when the event is over (VIF0
// scheduled itself again after a tag transfer that stopped inside the tag).
bool next_tag(u32 idx) {
    VifState& v = Vif(idx);
    DMACh& ch = channel(idx);
    const auto* tag = reinterpret_cast<const DmaTag*>(DmaAddressToHost(ch.tadr, false));
    if (!DmaChannelTakeTagChecked(ch, idx ? "Vif1 Tag" : "vif0 Tag", tag)) return false;
    const DmaTag t = *tag;
    const u32 id = (tag->lo >> 28) & 7;
    ch.madr = tag->addr;
    cycles(idx) += 1;
    v.inProgress &= ~1u;
    // Stall control with VIF1 as the drain: a REFS tag (id 4) may not run past what the source
    // channel has written. A block at 0x100000 with QWC 4 ends at 0x100040, so a D_STADR of
    // 0x100030 holds it. The tag is not followed and no block is started.
    if (idx == 1 && !v.done && ((d_ctrl() >> 6) & 3) == 1 && id == 4 &&
        (DmacHw32(DmacReg::D_STADR) & 0x7FFFFFFF) < ch.madr + ch.qwc * 16) {
        DmacRaiseIrq(kDmacStall);
        stall(VifChannelSlot(idx));
        return false;
    }
    if (ch.chcr & kTte) {
        // On a stop inside the tag, QWC is zeroed so that the next step reads a tag instead of
        // feeding data, and the kept offset resumes within its upper half. VIF0 books its event
        // here, while VIF1 leaves that to its caller.
        if (!transfer_tag(idx, tag, g_tag_qw[idx])) {
            if (idx == 0) {
                v.inProgress = 0;
                ch.qwc = 0;
                set_fqc(0, 0);
                EeScheduleEvent(EeEventVif0, vif0Cycles);
                return true;
            }
            v.inProgress &= ~1u;
            ch.qwc = 0;
            return false;
        }
    }
    // The offset so far counted words of the tag; the block has to start at its own word 0.
    v.offsetWords = 0;
    v.offsetEnabled = false;
    // The chain can end through the tag's id, or through TIE together with the tag's IRQ bit. The
    // block is still fed first, because the steps test inProgress before done.
    v.done |= DmaChannelFollowTag(ch, id);
    if (ch.qwc) v.inProgress |= 1;
    if ((ch.chcr & kTie) && t.irq()) v.done = true;
    return false;
}

// One step of VIF0: after the waits it does one thing, feeding a block, finishing or reading a
// tag, and then books the next step unless the channel ended or is held.
void vif0_body() {
    VifState& v = vif0;
    DMACh& ch = channel(0);
    vif0Cycles = 0;
    update_fqc(0);
    if (!ch.str()) LogInfo("vif0 running when CHCR == %x", ch.chcr);
    // The finish event runs this step again itself once the VU is done, so the channel's own slot
    // is held meanwhile.
    if (v.waitForVu) {
        EeScheduleEvent(EeEventVif0VuFinish, 16);
        stall(EeEventVif0);
        return;
    }
    if (stat(0) & Stat::VGW) LogDev("VIF0 waiting for path");
    if (interrupt_stall(0, true, true)) return;
    v.stalled = false;
    show_vps(0);
    if (v.inProgress & 1) {
        if (ch.qwc) feed_block(0, false);
        else v.inProgress &= ~1u;
    } else if (v.done) {
        finish(0);
        update_fqc(0);
        unstall(EeEventVif0);
        set_fqc(0, 0);
        return;
    } else {
        // With the DMAC disabled (D_CTRL bit 0) or the VIF stopped through FBRST, no tag is read
        // and no further event is booked here.
        if (!(d_ctrl() & 1) || (stat(0) & Stat::VSS)) return;
        if (next_tag(0)) return;
    }
    update_fqc(0);
    EeScheduleEvent(EeEventVif0, vif0Cycles);
}

// DIRECT or DIRECTHL waiting for path 2 to be free.
bool direct_blocked() {
    const u32 cmd = vif1.cmd & 0x7F;
    if (cmd != 0x50 && cmd != 0x51) return false;
    return g_gif.direct_blocked && g_gif.direct_blocked(cmd == 0x51);
}

// VGW stays set until the hook reports that path 2 was really released. VIF1 steps and FIFO writes
// call this so that a finished wait shows up in STAT.
void path2_release() {
    if (g_gif.release_path2 && g_gif.release_path2()) {
        stat(1) &= ~Stat::VGW;
    }
}

bool path3_idle() {
    return !g_gif.path3_idle || g_gif.path3_idle();
}
void clear_gif_stat(u32 bits) {
    if (g_gif.stat && g_gif.set_stat) g_gif.set_stat(g_gif.stat() & ~bits);
}

// The reverse direction: moves a GS download from the GIF side into EE memory at a cost of 2
// cycles per quadword. With QWC 10 and 6 quadwords left of the download, 6 are written and QWC
// ends at 4.
void transfer_to_memory() {
    VifState& v = vif1;
    DMACh& ch = channel(1);
    u8* dst = DmaAddressToHost(ch.madr, true);
    if (!dst) {
        LogInfo("Vif1 Tag BUSERR");
        // The bus error is flagged in D_STAT, and an empty QWC together with done lets the next
        // event finish the channel instead of trying the address again.
        DmacHw32(DmacReg::D_STAT) |= kDStatBusError;
        set_fqc(1, 0);
        ch.qwc = 0;
        v.done = true;
        EeScheduleEvent(EeEventVif1, 0);
        return;
    }
    const u32 n = std::min({ch.qwc, v.lastDownloadSize, mapped_qwc(ch.madr)});
    if (n && g_gif.read_download) g_gif.read_download(dst, n);
    else if (n) std::memset(dst, 0, 16 * n);
    vif1Cycles += static_cast<s32>(2 * n);
    ch.madr += 16 * n;
    if (v.lastDownloadSize < ch.qwc) {
        set_fqc(1, 0);
        ch.qwc -= v.lastDownloadSize;
        LogDev("QWC left on VIF FIFO Reverse (%u)", ch.qwc);
        v.lastDownloadSize = 0;
    } else {
        v.lastDownloadSize -= ch.qwc;
        // What the channel did not ask for stays with the download and shows as the FIFO's fill,
        // capped at 16.
        set_fqc(1, std::min(v.lastDownloadSize, 16u));
        ch.qwc = 0;
    }
}

void chain_step() {
    VifState& v = vif1;
    DMACh& ch = channel(1);
    // A used-up block only clears its flag and offset here; the following event then reads the
    // next tag or finishes.
    if (ch.qwc == 0) {
        v.inProgress &= ~1u;
        v.offsetEnabled = false;
        v.offsetWords = 0;
    } else if (v.dmaMode != 0) {
        feed_block(1, (ch.chcr & 1) == 0);
    } else {
        transfer_to_memory();
        v.inProgress &= ~1u;
    }
}

void vif1_body_from_gate() {
    VifState& v = vif1;
    DMACh& ch = channel(1);
    const bool to_vif = ch.chcr & 1;
    // A blocked DIRECT is looked at again every 128 cycles. VGW is shown only while the active
    // path field of the GIF's status, bits 10 and 11, reads 3 for path 3.
    if (to_vif && direct_blocked()) {
        EeScheduleEvent(EeEventVif1, 128);
        if (g_gif.stat && ((g_gif.stat() >> 10) & 3) == 3) stat(1) |= Stat::VGW;
        stall(EeEventVif1);
        return;
    }
    update_fqc(1);
    stat(1) &= ~Stat::VGW;
    if (v.waitForVu) {
        // Waits at least 16 cycles, or longer if the VU1 thread still has busy time booked.
        EeScheduleEvent(EeEventVif1VuFinish, std::max(slot20_left(), 16));
        stall(EeEventVif1);
        return;
    }
    if (stat(1) & Stat::VGW) {
        stall(EeEventVif1);
        return;
    }
    // Unlike VIF0, which only logs this, a VIF1 whose STR bit is clear stops here and books no
    // further event.
    if (!ch.str()) {
        LogInfo("Vif1 running when CHCR == %x", ch.chcr);
        return;
    }
    // With this game fix set, an I-bit stop still raises its interrupt but does not hold the
    // channel.
    if (interrupt_stall(1, true, !EmuConfig.Gamefixes.Get(kGamefixVif1Stall))) return;
    v.stalled = false;
    show_vps(1);
    if (v.inProgress & 1) {
        chain_step();
    } else if (v.done) {
        // At the end of a download the GIF's output flag is dropped once the remainder fits into
        // 16 quadwords.
        if (!to_vif && v.lastDownloadSize <= 16) {
            clear_gif_stat(kGifStatOph);
        } else if (to_vif) {
            update_fqc(1);
        }
        finish(1);
        unstall(EeEventVif1);
        return;
    } else {
        next_tag(1);
    }
    if (to_vif) update_fqc(1);
    // While VIF1 waits for the GIF and path 3 is still busy, no event is booked, so the channel
    // rests until something else schedules it.
    if (!((stat(1) & Stat::VGW) && !path3_idle())) {
        EeScheduleEvent(EeEventVif1, v.waitForVu ? std::max(slot20_left(), vif1Cycles) : vif1Cycles);
    }
}

// MFIFO: the ring's geometry and the scratchpad channel's write position.
u32 ring_base() {
    return DmacHw32(DmacReg::D_RBOR) & 0x7FFFFFFF;
}
u32 ring_mask() {
    return DmacHw32(DmacReg::D_RBSR) & 0x7FFFFFFF;
}
u32 ring_size() {
    // The mask leaves out the four low bits, so a mask of 0xFFF0 means a ring of 0x10000 bytes.
    return ring_mask() + 16;
}
// Brings an address back into the ring: with base 0x100000 and mask 0xFFF0, 0x110020 becomes
// 0x100020. Addresses inside keep their place only if the base is a multiple of the ring's size.
u32 ring_fold(u32 a) {
    return ring_base() + (a & ring_mask());
}
// Bytes the scratchpad channel has written ahead of the reader. With the writer at 0x100040, the
// reader at 0x10FFF0 and a ring of 0x10000 bytes, the difference is -0xFFB0 and wraps to 0x50, or
// 5 quadwords. Equal positions count as empty.
u32 ring_available(u32 from) {
    const s64 d = static_cast<s64>(DmacHw32(kSpr0Madr)) - from;
    return static_cast<u32>(d < 0 ? d + ring_size() : d);
}

void mfifo_next_tag() {
    VifState& v = vif1;
    DMACh& ch = channel(1);
    vif1Cycles = 0;
    if (ch.qwc) {
        LogDev("Vif MFIFO QWC not 0 on tag");
        return;
    }
    // Less than one quadword means the tag is not there yet. Bit 0x10 makes the next event report
    // the empty ring and hold the slot until the drain wake clears the bit.
    if (ring_available(ch.tadr) < 16) {
        v.inProgress |= 0x10;
        vif1Cycles = 4;
        return;
    }
    ch.tadr = ring_fold(ch.tadr);
    const auto* tag = reinterpret_cast<const DmaTag*>(DmaAddressToHost(ch.tadr, false));
    if (!tag) {
        LogError("Vif1 Tag BUSERR");
        DmacHw32(DmacReg::D_STAT) |= kDStatBusError;
        return;
    }
    const u32 id = (tag->lo >> 28) & 7;
    if (((d_ctrl() >> 6) & 3) == 1 && id == 4) LogInfo("VIF MFIFO DMA Stall not implemented");
    if (ch.chcr & kTte) {
        // The tag has not been followed yet, so the next event reads a tag again and the kept
        // offset resumes inside it.
        if (!transfer_tag(1, tag, g_tag_qw[2])) {
            v.inProgress &= ~1u;
            return;
        }
        vif1Cycles += 2;
    }
    v.offsetWords = 0;
    v.offsetEnabled = false;
    DmaChannelTakeTag(ch, tag);
    ch.madr = tag->addr;
    v.done |= DmaChannelFollowTag(ch, id);
    // With CNT, NEXT, CALL, RET and END the data lies behind the tag, inside the ring, so an
    // address past the end folds back: after a tag at 0x10FFF0 the data at 0x110000 is read from
    // 0x100000. REFE, REF and REFS name their own address, which must stay as it is.
    if (id == 1 || id == 2 || id == 5 || id == 6 || id == 7) {
        if (ch.madr < ring_base() || ch.madr > ring_base() + ring_mask()) ch.madr = ring_fold(ch.madr);
    }
    if ((ch.chcr & kTie) && tag->irq()) v.done = true;
    ch.tadr = ring_fold(ch.tadr);
    if (ch.qwc) v.inProgress |= 1;
}

void mfifo_transfer() {
    VifState& v = vif1;
    DMACh& ch = channel(1);
    const u32 base = ring_base();
    // Blocks of reference tags lie outside the ring, so the writer's position does not limit them
    // and they are fed directly.
    if (ch.madr < base || ch.madr >= base + ring_size()) {
        feed_block(1, false);
        return;
    }
    const u32 avail = ring_available(ch.madr);
    if (avail < 16) {
        v.inProgress |= 0x10;
        vif1Cycles += 4;
        return;
    }
    const u32 n = std::min(ch.qwc, avail / 16);
    if (n == 0) LogDev("VIF MFIFO no QWC before transfer (in transfer function, bit late really)");
    const u32 to_end = (base + ring_size() - ch.madr) / 16;
    // Up to the ring's end, then on from its start: the channel's QWC and MADR tell what was taken.
    const u32 first = std::min(n, to_end);
    // QWC is narrowed for each part and then restored less what was taken. With QWC 8, 6 quadwords
    // available and 3 before the ring's end, the first part takes 3 and leaves 5, the second takes
    // 3 from the start and leaves 2 for a later event.
    const u32 keep = ch.qwc;
    ch.qwc = first;
    feed_block(1, false);
    const u32 taken = first - ch.qwc;
    ch.qwc = keep - taken;
    // The second part may follow only if the first was taken whole; otherwise the VIF would skip
    // the words it left behind.
    if (taken == first && n > first && !v.stalled && ch.qwc) {
        if (v.offsetWords) LogDev("VIF1 MFIFO Offest != 0! vifoffset=%x", v.offsetWords);
        ch.madr = ring_fold(ch.madr);
        ch.tadr = ring_fold(ch.tadr);
        const u32 rest = n - first, keep2 = ch.qwc;
        ch.qwc = rest;
        feed_block(1, false);
        ch.qwc = keep2 - (rest - ch.qwc);
    }
    if (ch.qwc == 0) v.inProgress &= ~1u;
    else v.inProgress |= 1;
    ch.madr = ring_fold(ch.madr);
    ch.tadr = ring_fold(ch.madr);
}
} // namespace

// Read from D_CTRL at each call, so a stall lands on the slot that the current mode uses.
int VifChannelSlot(u32 idx) {
    if (idx == 0) return EeEventVif0;
    return mfifo_mode() ? EeEventVif1Mfifo : EeEventVif1;
}
bool VifChannelStr(u32 idx) {
    return channel(idx).str();
}

void VifSetGifHooks(const VifGifHooks& hooks) {
    g_gif = hooks;
}
const VifGifHooks& VifGif() {
    return g_gif;
}

bool VifGifPath1Done() {
    return !g_gif.path1_done || g_gif.path1_done();
}
bool VifGifPath2Busy() {
    return g_gif.path2_busy && g_gif.path2_busy();
}
bool VifGifPath3Busy() {
    return g_gif.path3_busy && g_gif.path3_busy();
}
// Path 3 does not count: only paths 1 and 2 hold back a queued program that waits for the GIF.
bool VifGifIdle() {
    return VifGifPath1Done() && !VifGifPath2Busy();
}

void VifMarkVUStalled(u32 idx) {
    VifState& v = Vif(idx);
    v.waitForVu = true;
    // Only a running DMA channel counts as stalled; a VIF fed through its FIFO just gets the wait
    // flag and VEW. Reason 1 keeps interrupt_stall from taking this for an I-bit stop.
    v.stalled = VifChannelStr(idx);
    v.stallReason = 1;
    stat(idx) |= Stat::VEW;
}

// Returns with the program still queued while the VU runs or a requested GIF wait is not over, so
// the caller has to try again later.
void VifStartQueued(u32 idx) {
    VifState& v = Vif(idx);
    if (qor::vu::VuVpuStat() & (idx ? 0x100u : 0x1u)) return;
    if (v.queuedGifWait && !VifGifIdle()) return;
    v.queuedProgram = false;
    if (idx) qor::vu::vu1ExecMicro(v.queuedPc);
    else qor::vu::vu0ExecMicro(v.queuedPc);
}

bool VifFifoWrite(u32 idx, const u8* qw) {
    // Room behind the quadword for what an unpack's last vector reads ahead.
    alignas(16) u32 words[8] = {};
    std::memcpy(words, qw, 16);
    VifTransfer(idx, words, 4, false);
    // A code left open after the quadword still needs data, which shows as VPS 1 and is also the
    // result.
    const bool waits = Vif(idx).cmd != 0;
    stat(idx) = (stat(idx) & ~Stat::VPS) | (waits ? 1 : 0);
    if (idx == 1) path2_release();
    return waits;
}

void Vif0DmaStart() {
    VifState& v = vif0;
    DMACh& ch = channel(0);
    vif0Cycles = 0;
    unstall(EeEventVif0);
    if (ch.qwc) {
        if (ch.mod() == 1) {
            v.dmaMode = 2;
            const u32 id = ch.tag_id();
            // A block set up before the start belongs to the tag already held in CHCR. Ids 1 to 6
            // go on to the next tag afterwards, unless TIE and the tag's IRQ bit (CHCR bit 31) are
            // both set; ids 0 and 7 end the chain.
            v.done = !(id >= 1 && id <= 6 && !((ch.chcr & kTie) && (ch.chcr >> 31)));
        } else {
            v.dmaMode = 1;
            if (v.offsetEnabled && !v.done)
                LogDev("Warning! VIF0 starting a Normal transfer with vif offset set (Possible force stop?)");
            v.done = true;
        }
        v.inProgress |= 1;
    } else {
        // A start with QWC 0 reads a tag first, whatever mode CHCR names.
        v.dmaMode = 2;
        v.done = false;
        v.inProgress &= ~1u;
    }
    update_fqc(0);
    // A stopped VIF gets no event; cancelling the stop through FBRST bit 3 books it while STR is
    // set.
    if (!(stat(0) & Stat::STOPPED)) EeScheduleEvent(EeEventVif0, 4);
}

void Vif1DmaStart() {
    VifState& v = vif1;
    DMACh& ch = channel(1);
    vif1Cycles = 0;
    // This also drops the ring-empty flag of an earlier MFIFO transfer.
    v.inProgress = 0;
    unstall(EeEventVif1);
    if (ch.qwc) {
        // Bit 0 is the direction towards the VIF and bits 2 and 3 hold the mode, so 5 means a
        // chain read from memory.
        if ((ch.chcr & 0xD) == 5) {
            v.dmaMode = 2;
            const u32 id = ch.tag_id();
            v.done = !(id >= 1 && id <= 6 && !((ch.chcr & kTie) && (ch.chcr >> 31)));
        } else {
            if (((d_ctrl() >> 6) & 3) == 1) LogInfo("DMA Stall Control on VIF1 normal not implemented");
            // The direction bit becomes the mode: 1 feeds the block to the VIF, 0 takes a
            // download.
            v.dmaMode = ch.chcr & 1;
            if (v.offsetEnabled && !v.done)
                LogDev("Warning! VIF1 starting a Normal transfer with vif offset set (Possible force stop?)");
            v.done = true;
        }
        v.inProgress |= 1;
    } else {
        v.inProgress &= ~1u;
        v.dmaMode = 2;
        v.done = false;
    }
    // A stop holds back only transfers towards the VIF; a download is scheduled regardless. The
    // plain slot is used even in MFIFO mode, as its event hands over to the ring's.
    if (ch.chcr & 1) {
        update_fqc(1);
        if (stat(1) & Stat::STOPPED) return;
    }
    EeScheduleEvent(EeEventVif1, 4);
}

void Vif0DmaEvent() {
    vif0_body();
}

void Vif1DmaEvent() {
    vif1Cycles = 0;
    path2_release();
    if (mfifo_mode()) {
        if (channel(1).mod() == 0) LogInfo("MFIFO mode is normal (which isn't normal here)! %x", channel(1).chcr);
        update_fqc(1);
        Vif1MfifoEvent();
        return;
    }
    vif1_body_from_gate();
}

void Vif1MfifoEvent() {
    VifState& v = vif1;
    DMACh& ch = channel(1);
    vif1Cycles = 0;
    // D_CTRL can change between booking and event, so the plain and the MFIFO event each test the
    // mode and pass on to the other.
    if (!mfifo_mode()) return Vif1DmaEvent();
    path2_release();
    if ((ch.chcr & 1) && direct_blocked()) {
        EeScheduleEvent(EeEventVif1Mfifo, 128);
        stall(EeEventVif1Mfifo);
        return;
    }
    if (v.waitForVu) {
        EeScheduleEvent(EeEventVif1VuFinish, std::max(slot20_left(), 16));
        stall(EeEventVif1Mfifo);
        return;
    }
    if (interrupt_stall(1, false, true)) return;
    show_vps(1);
    if (v.inProgress & 0x10) {
        DmacRaiseIrq(kDmacMfifoEmpty);
        stall(EeEventVif1Mfifo);
        return;
    }
    v.stalled = false;
    // The channel ends only when the last tag was seen and its block is used up. The empty
    // interrupt comes as well if the writer stands at the next tag's address.
    if (v.done && ch.qwc == 0) {
        v.offsetEnabled = false;
        if (DmacHw32(kSpr0Madr) == ch.tadr) DmacRaiseIrq(kDmacMfifoEmpty);
        vif1Cycles = 0;
        ch.chcr &= ~kChcrStr;
        DmacRaiseIrq(kDmacVif[1]);
        unstall(EeEventVif1Mfifo);
        set_fqc(1, 0);
        return;
    }
    // A tag and the first part of its block can go in the same event, which the plain steps split
    // over two.
    if (!(v.inProgress & 1)) {
        mfifo_next_tag();
        update_fqc(1);
    }
    if (v.inProgress & 1) {
        if (ch.qwc == 0) v.inProgress &= ~1u;
        else mfifo_transfer();
    }
    if (!((stat(1) & Stat::VGW) && !path3_idle())) {
        s32 c = vif1Cycles ? vif1Cycles : 4;
        if (v.waitForVu) c = std::max(c, slot20_left());
        EeScheduleEvent(EeEventVif1Mfifo, c);
    }
    update_fqc(1);
}

namespace {
void vu_finish(u32 idx) {
    qor::vu::VuRegisterFile& r = idx ? qor::vu::vu1Regs : qor::vu::vu0Regs;
    qor::vu::BaseVUmicroCPU& cpu = idx ? *qor::vu::CpuVU1 : *qor::vu::CpuVU0;
    // The run bit alone keeps the loop going, while the stop mask adds the T-bit halt, so a VU
    // halted that way does not count as finished either.
    const u32 run = idx ? 0x100u : 0x1u, stop = idx ? 0x500u : 0x5u;
    const int slot = idx ? EeEventVif1VuFinish : EeEventVif0VuFinish;
    const bool sync = EmuConfig.Gamefixes.Get(kGamefixVuSync);
    // VU1 on its own thread: only its news are taken here; the busy time booked for it ends the wait.
    if (idx == 1 && qor::vu::Vu1ThreadActive()) qor::vu::VuCpuExecuteBlock(cpu, false);
    // Bounded: a program that never ends is caught up with the EE and looked at again later.
    for (int i = 0; i < 64 && (qor::vu::VuVpuStat() & run) && !(idx == 1 && qor::vu::Vu1ThreadActive()); i++) {
        // How far the EE is ahead of the VU; the signed difference stays right when the counter
        // wraps. The loop ends once the VU has caught up, or with the sync fix as soon as the next
        // block would overtake the EE.
        const s32 ahead = static_cast<s32>(static_cast<u32>(cpuRegs.cycle - r.cycle));
        if (ahead <= 0 || (sync && ahead < static_cast<s64>(r.next_block_cycles))) break;
        qor::vu::VuCpuExecuteBlock(cpu, false);
    }
    if (qor::vu::VuVpuStat() & stop) {
        EeScheduleEvent(slot, 128);
        stall(slot);
        return;
    }
    stat(idx) &= ~Stat::VEW;
    VifState& v = Vif(idx);
    if (!v.waitForVu) return;
    v.waitForVu = false;
    // The wait is over even if the channel has ended or the VIF is stopped, but then there is no
    // transfer to go on with.
    if (!channel(idx).str() || (stat(idx) & Stat::STOPPED)) return;
    if (idx == 0) {
        // A slot already pending will run the step itself; running it here too would do it twice.
        if (!slot_pending(EeEventVif0)) vif0_body();
        return;
    }
    if (slot_pending(EeEventVif1) || slot_pending(EeEventVif1Mfifo)) return;
    Vif1DmaEvent();
}
} // namespace

void Vif0VuFinishEvent() {
    vu_finish(0);
}
void Vif1VuFinishEvent() {
    vu_finish(1);
}

namespace {
// False means the write was dealt with here in full. True leaves the value unstored, as for MARK,
// where only the MRK flag is cleared.
bool write_common(u32 idx, u32 address, u32 value) {
    const u32 base = idx ? kVif1Base : kVif0Base;
    if (address & 0xF) return true;
    const u32 off = address - base;
    VifState& v = Vif(idx);
    DMACh& ch = channel(idx);
    u32& st = stat(idx);
    if (off >= kRow0 && off < kRow0 + 0x80) {
        // Eight registers 16 bytes apart, four rows and then four columns: offset 0x50 from the
        // first row gives i = 5, which is column 1.
        const u32 i = (off - kRow0) / 16;
        const VifVu1ThreadLink* thread = idx == 1 ? VifVu1Thread() : nullptr;
        // The VU1 thread may hold newer rows, so they are fetched before one register is replaced;
        // otherwise stale values of the others would go back with it.
        if (thread) thread->read_rows(v);
        (i < 4 ? v.maskRow[i] : v.maskCol[i - 4]) = value;
        if (thread) (i < 4 ? thread->write_row : thread->write_col)(v);
        return false;
    }
    switch (off) {
    case kStat:
        if (idx == 0) return false;
        // Only the direction bit of VIF1's STAT can be written. Turning it ends a running channel
        // with its interrupt and clears both event slots, except when the VIF is stopped or
        // interrupted and no quadwords remain.
        if ((st ^ value) & Stat::FDR) {
            if (!(st & (Stat::STOPPED | Stat::INT)) || ch.qwc) {
                if (ch.str()) {
                    ch.qwc = 0;
                    DmacRaiseIrq(kDmacVif[1]);
                    ch.chcr &= ~kChcrStr;
                }
                EeClearEvent(EeEventVif1);
                EeClearEvent(EeEventVif1Mfifo);
            }
        }
        st = (st & ~Stat::FDR) | (value & Stat::FDR);
        if (st & Stat::FDR) {
            set_fqc(1, std::min(v.lastDownloadSize, 16u));
        } else {
            set_fqc(1, 0);
            if (ch.str()) EeScheduleEvent(EeEventVif1, 0);
        }
        return false;
    // The bits are taken in the order break, stop, cancel, reset, and the later ones win: a value
    // of 0xC sets the stop and then clears it again.
    case kFbrst:
        if (value & 0x2) {
            if (idx == 0) {
                EeClearEvent(EeEventVif0);
                LogInfo("vif0 force break");
            } else {
                EeClearEvent(EeEventVif1);
                EeClearEvent(EeEventVif1Mfifo);
                v.stalled = ch.str();
                v.stallReason = 2;
                LogInfo("vif1 force break");
            }
            st = (st & ~0x203u) | Stat::VFS;
        }
        if (value & 0x4) {
            st = (st & ~0x103u) | Stat::VSS;
            v.stalled = ch.str();
            v.stallReason = 2;
        }
        if (value & 0x8) {
            const bool was_stopped = st & Stat::STOPPED;
            st &= ~0x3F00u;
            // Only a VIF that was really stopped is scheduled again, and VIF1 only while its
            // direction is towards the VIF.
            if (was_stopped) {
                cycles(idx) = 0;
                if (idx == 0) {
                    if (ch.str()) EeScheduleEvent(EeEventVif0, 0);
                } else if (!(st & Stat::FDR) && ch.str()) {
                    EeScheduleEvent(mfifo_mode() ? EeEventVif1Mfifo : EeEventVif1, 0);
                }
            }
        }
        if (value & 0x1) {
            const VifState keep = v;
            std::memset(&v.tagAddr, 0, offsetof(VifState, reserved0) - offsetof(VifState, tagAddr));
            std::memset(&v.cmd, 0, offsetof(VifState, reservedFlag) - offsetof(VifState, cmd));
            if (idx == 0) {
                std::memset(&v.reservedFlag, 0, sizeof(VifState) - offsetof(VifState, reservedFlag));
                EeClearEvent(EeEventVif0);
                ch.qwc = 0;
                std::memset(&DmacHw32(0x10004000), 0, 16);
                v.done = true;
                ch.chcr &= ~kChcrStr;
                st &= ~(0x3u | 0xF00u | 0x0F000000u);
            } else {
                std::memset(&v.tagAddr, 0, offsetof(VifState, inProgress) - offsetof(VifState, tagAddr));
                // The ring-empty flag is taken from the copy made before the wipe; without it the
                // drain wake would no longer restart a waiting MFIFO channel.
                v.inProgress = keep.inProgress & 0x10;
                v.dmaMode = 0;
                v.queuedProgram = false;
                // The path 3 mask is held both here and in the GIF's status, so both are cleared
                // together.
                VifReg(1, kMskPath3) = 0;
                clear_gif_stat(kGifStatM3P);
                DmacHw32(kGifStat) &= ~kGifStatM3P;
                st = 0;
            }
            VifReg(idx, kErr) = 0;
            // Bytes an unfinished unpack had buffered are dropped, so they do not mix with the
            // data of the next one.
            vifUnpackUnits[idx].bufferBytes = 0;
        }
        return false;
    case kMark:
        st &= ~Stat::MRK;
        return true;
    default:
        return true;
    }
}
} // namespace

bool Vif0WriteRegister(u32 address, u32 value) {
    return write_common(0, address, value);
}
bool Vif1WriteRegister(u32 address, u32 value) {
    return write_common(1, address, value);
}

namespace {
u32 read_common(u32 idx, u32 address) {
    const u32 off = address - (idx ? kVif1Base : kVif0Base);
    if (!(off & 0xF) && off >= kRow0 && off < kRow0 + 0x80) {
        const u32 i = (off - kRow0) / 16;
        if (const VifVu1ThreadLink* thread = idx == 1 ? VifVu1Thread() : nullptr) thread->read_rows(Vif(1));
        return i < 4 ? Vif(idx).maskRow[i] : Vif(idx).maskCol[i - 4];
    }
    return DmacHw32(address);
}
void reset(u32 idx) {
    // The VU1 thread may be running VIF1's unpacks, whose cache the reset empties.
    if (idx == 1 && qor::vu::Vu1ThreadActive()) qor::vu::Vu1Thread().wait();
    std::memset(&Vif(idx), 0, sizeof(VifState));
    std::memset(&VifReg(idx, 0), 0, kVifPageBytes);
    cycles(idx) = 0;
    VifUnpackReset(idx);
}
} // namespace

u32 Vif0ReadRegister(u32 address) {
    return read_common(0, address);
}
u32 Vif1ReadRegister(u32 address) {
    return read_common(1, address);
}

void Vif0Reset() {
    reset(0);
}
void Vif1Reset() {
    reset(1);
}

namespace {
bool freeze(u32 idx, SaveStateBase& s) {
    // Rows held by the VU1 thread are brought back first, or the state would be saved with old
    // values.
    if (s.IsSaving() && idx == 1)
        if (const VifVu1ThreadLink* thread = VifVu1Thread()) thread->read_rows(Vif(1));
    if (!s.FreezeTag(idx ? "VIF1dma" : "VIF0dma")) return false;
    s.Freeze(cycles(idx));
    s.Freeze(Vif(idx));
    VifUnpackUnit& unit = vifUnpackUnits[idx];
    // The length comes before the bytes because loading needs it to know how many to read.
    s.Freeze(unit.bufferBytes);
    // A damaged length never reaches past the buffer.
    if (unit.bufferBytes > sizeof(unit.buffer) - 16) {
        unit.bufferBytes = 0;
        return false;
    }
    s.FreezeMem(unit.buffer, static_cast<s32>(unit.bufferBytes));
    return !s.HasError();
}
} // namespace

bool FreezeVif0Dma(SaveStateBase& state) {
    return freeze(0, state);
}
bool FreezeVif1Dma(SaveStateBase& state) {
    return freeze(1, state);
}

void VifInstall() {
    Vif0Reset();
    Vif1Reset();
    DmacSetChannelStart(0, Vif0DmaStart);
    DmacSetChannelStart(1, Vif1DmaStart);
    eeEventNeighbours.slot_handler[EeEventVif0] = Vif0DmaEvent;
    eeEventNeighbours.slot_handler[EeEventVif1] = Vif1DmaEvent;
    eeEventNeighbours.slot_handler[EeEventVif1Mfifo] = Vif1MfifoEvent;
    eeEventNeighbours.slot_handler[EeEventVif0VuFinish] = Vif0VuFinishEvent;
    eeEventNeighbours.slot_handler[EeEventVif1VuFinish] = Vif1VuFinishEvent;
    eeEventNeighbours.slot_handler[EeEventVu1ThreadBusy] = qor::vu::Vu1ClearBusy;
    eeEventNeighbours.vu_execute = qor::vu::VuExecuteBoth;
    DmacSetMfifoDrainWake(2, [] {
        // Only a VIF1 that found the ring empty is woken. Clearing the bit first keeps the new
        // event from reporting the ring empty again.
        if (vif1.inProgress & 0x10) {
            vif1.inProgress &= ~0x10;
            EeScheduleEvent(EeEventVif1Mfifo, 4);
        }
    });
}

} // namespace qor::vif
