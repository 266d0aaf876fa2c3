/*
 * Answers the guest's loads and stores to the 16 hardware register pages. HwReset installs a set
 * of handlers for each page, and these reduce other widths to the page's read32 and write32,
 * except where a unit takes wider data. write32 returns true when the value is still to be stored
 * in the register image, which its caller then does, and false when the write has been dealt with.
 * Other units are reached through hook tables that HwReset empties, so hooks must be set after it.
 */
#include "core/ee/hw/HwPages.h"

#include "common/Console.h"
#include "common/ShiftJis.h"
#include "core/debug/trace/TraceSources.h"
#include "core/ee/counters/Counters.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/ipu/Ipu.h"
#include "core/ee/ipu/IpuDma.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/sif/Sif.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/vif/VifDma.h"

#include <cstring>
#include <string>
#include <utility>

namespace {
constexpr u32 kGifCtrl = 0x10003000, kGifMode = 0x10003010, kGifStat = 0x10003020, kVif1Stat = 0x10003C00;
constexpr u32 kGifChannel = 2, kChcrStr = 0x100, kVif1WaitsForGif = 8;
constexpr u32 kSioStatus = 0x1000F130, kConsoleOut = 0x1000F180, kSbusFlagSet = 0x1000F220,
              kSbusFlagClear = 0x1000F230, kSbusControl = 0x1000F240, kSbusF260 = 0x1000F260,
              kPgifFirst = 0x1000F300, kSif2Data = 0x1000F3E0, kPgifLast = 0x1000F3FF,
              kMemoryController = 0x1000F410, kMchRicm = 0x1000F430, kMchDrd = 0x1000F440;
constexpr size_t kConsoleLineMax = 1024;

std::string g_console_queue;
bool g_console_cr = false;
u32 g_rdram_reads = 0;
HwGifHooks g_gif;
HwPgifHooks g_pgif;
HwSbusHooks g_sbus;

bool pgif_window(u32 address) {
    return address >= kPgifFirst && address <= kPgifLast;
}

u32& reg(u32 address) {
    return DmacHw32(address);
}

// The console byte port: carriage returns become line feeds, a line goes out at its end or at 1024 bytes.
void console_byte(u8 c) {
    // A line feed straight after a carriage return is swallowed, since the return already ended
    // the line: 'A', '\r', '\n' gives "A\n" once.
    if (c == '\n' && g_console_cr) {
        g_console_cr = false;
        return;
    }
    g_console_cr = c == '\r';
    g_console_queue += c == '\r' ? '\n' : static_cast<char>(c);
    if (c != '\r' && c != '\n' && g_console_queue.size() < kConsoleLineMax) return;
    EeConsoleWrite(ShiftJisToUtf8(g_console_queue.c_str()));
    g_console_queue.clear();
}

// Bits 16 to 27 of the stored command choose the answer, and any of bits 6 to 9 set gives 0. A
// command of 0x00400005 selects 0x40 and returns its low five bits, 5. Command 0x21 answers 0x1F
// for two reads and 0 after that, until the count is restarted.
u32 rdram_answer() {
    const u32 c = reg(kMchRicm);
    if (c & 0x3C0) return 0;
    switch ((c >> 16) & 0xFFF) {
    case 0x21:
        return g_rdram_reads < 2 ? (g_rdram_reads++, 0x1F) : 0;
    case 0x23:
        return 0x0D0D;
    case 0x24:
        return 0x90;
    case 0x40:
        return c & 0x1F;
    default:
        return 0;
    }
}

// The last page's 32-bit read and write.
u32 intc_page_read32(u32 address) {
    if (pgif_window(address) && g_pgif.read32) return g_pgif.read32(address & 0x1FFFFFFC);
    switch (address) {
    case kSioStatus:
        return 0; // nothing feeds the SIO receive queue
    case kSbusControl:
        return reg(address) | 0xF0000102;
    case kMemoryController:
        return 0;
    case kMchRicm:
        return 0;
    case kMchDrd:
        return rdram_answer();
    default:
        return reg(address);
    }
}
u64 intc_page_read64(u32 address) {
    if (pgif_window(address)) LogDevWarning("64-bit read from %x", address);
    if (address == kSif2Data) {
        // Two words of the SIF2 FIFO, low half first.
        Sif2PopWord();
        // Each pop leaves its word in the port's register, so the low half must be read out before
        // the second pop replaces it.
        const u32 lo = reg(kSif2Data);
        Sif2PopWord();
        return u64{reg(kSif2Data)} << 32 | lo;
    }
    return intc_page_read32(address & ~3u);
}

bool intc_page_write32(u32 address, u32 value) {
    if (pgif_window(address) && g_pgif.write32) {
        g_pgif.write32(address & 0x1FFFFFFC, value);
        return false;
    }
    switch (address) {
    case DmacReg::INTC_STAT:
    case DmacReg::INTC_MASK:
        return IntcWrite32(address, value);
    case kConsoleOut:
        // The lowest byte goes out first: 0x0A214948 prints "HI!" and a line feed.
        for (int i = 0; i < 4; i++) console_byte(static_cast<u8>(value >> (8 * i)));
        return false;
    case kSbusFlagSet:
        // Ones in the value are added to this register, and the clear register below drops them
        // from its own word; zeros change nothing in either.
        reg(address) |= value;
        return false;
    case kSbusFlagClear:
        reg(address) &= ~value;
        return false;
    case kSbusControl:
        // Bits 18 and 19 act on the IOP; only bit 8 is kept.
        if ((value & (1u << 18)) && g_sbus.raise_iop_interrupt) g_sbus.raise_iop_interrupt();
        if ((value & (1u << 19)) && g_sbus.switch_to_ps1) g_sbus.switch_to_ps1();
        reg(address) = value & 0x100;
        return false;
    case kMchRicm:
        // Restarting the count gives command 0x21 two more answers of 0x1F. This value has bit 6
        // set, which makes rdram_answer return 0, so they appear only after a later write with
        // bits 6 to 9 clear.
        if ((value & 0x0FFF03C0) == 0x210040 && !(reg(kMchDrd) & 0x80)) g_rdram_reads = 0;
        reg(address) = value & 0x7FFFFFFF;
        return false;
    case DmacReg::D_ENABLEW:
        return DmacWrite32(address, value);
    default:
        return true;
    }
}

// A VIF1 event that is already pending keeps its own time and is not scheduled again.
void gif_soft_reset() {
    reg(kGifStat) = reg(kGifCtrl) = reg(kGifMode) = 0;
    if (g_gif.soft_reset) g_gif.soft_reset();
    // VIF1 waiting for the GIF looks again.
    if ((reg(kVif1Stat) & kVif1WaitsForGif) && !(cpuRegs.pendingEvents & (1u << EeEventVif1)))
        EeScheduleEvent(EeEventVif1, 1);
}

bool gif_vif_write32(u32 address, u32 value) {
    switch (address) {
    case kGifCtrl:
        reg(address) = value & 9;
        if (value & 1) gif_soft_reset();
        // Bit 3 is taken from the register and not from value, because a soft reset has just
        // cleared it: writing 9 leaves the status bit 0, writing 8 sets it.
        reg(kGifStat) = (reg(kGifStat) & ~8u) | (reg(kGifCtrl) & 8);
        return false;
    case kGifMode: {
        // Lifting the PATH3 mask restarts a transfer it held.
        const bool cancel = !(value & 1) && (reg(kGifStat) & 1) &&
                            ((DmacChannel(kGifChannel).chcr & kChcrStr) || (g_gif.path3_pending && g_gif.path3_pending()));
        reg(address) = value;
        if (cancel) {
            LogDevWarning("GIF Mode cancelling P3 Disable");
            EeScheduleEvent(EeEventGif, 8);
        }
        // The status mirrors mode bits 0 and 2. It may change only after cancel is worked out,
        // which needs the mask bit as it was before this write.
        reg(kGifStat) = (reg(kGifStat) & ~5u) | (value & 5);
        if (g_gif.set_mode) g_gif.set_mode(value & 5);
        return false;
    }
    default:
        break;
    }
    // VIF1's registers lie above VIF0's, so they are tested first; in the other order VIF0 would
    // take both. What lies below the two is simply stored.
    if (address >= qor::vif::kVif1Base) return qor::vif::Vif1WriteRegister(address, value);
    if (address >= qor::vif::kVif0Base) return qor::vif::Vif0WriteRegister(address, value);
    return true;
}

u32 gif_vif_read32(u32 address) {
    if (address >= qor::vif::kVif1Base) return qor::vif::Vif1ReadRegister(address);
    if (address >= qor::vif::kVif0Base) return qor::vif::Vif0ReadRegister(address);
    return reg(address);
}

// The IPU's registers fill the first 0x40 bytes of page 2; its FIFO ports are quadwords of page 7.
constexpr u32 kIpuPageBytes = 0x40, kIpuOutPort = 0x10007000, kIpuInPort = 0x10007010;
bool ipu_register(u32 address) { return (address & 0xFFF) < kIpuPageBytes; }

// The 32-bit read and write core of page P.
template <u32 P> u32 read32(u32 address) {
    if constexpr (P <= 1) return CountersRead16(address);
    else if constexpr (P == 2) return ipu_register(address) ? IpuRead32(address & 0x30) : reg(address);
    else if constexpr (P >= 4 && P <= 7) return 0; // the FIFOs: no unit gives data yet
    else if constexpr (P == 15) return intc_page_read32(address & ~3u);
    else if constexpr (P == 3) return gif_vif_read32(address & ~3u);
    else return reg(address);
}
// In the IPU's window only addresses that are multiples of 16 reach the unit, and the rest of that
// window ignores writes. Page 2 beyond the window is plain storage.
template <u32 P> bool write32(u32 address, u32 value) {
    if constexpr (P <= 1) return CountersWrite(address & ~3u, value);
    else if constexpr (P == 2) return !ipu_register(address) || ((address & 0xF) == 0 && IpuWrite32(address & 0x30, value));
    else if constexpr (P == 3) return gif_vif_write32(address & ~3u, value);
    else if constexpr (P >= 4 && P <= 7) return false; // a FIFO takes quadwords, stores nothing
    else if constexpr (P >= 8 && P <= 14) return DmacWrite32(address & ~3u, value);
    else if constexpr (P == 15) return intc_page_write32(address & ~3u, value);
    else return true;
}

// On this hardware a one written to INTC_STAT clears its bit and a one written to INTC_MASK flips
// it. Filling the other bytes with what was read would therefore act on bits the guest never
// wrote, so these words get zeros there.
bool zero_extended_narrow_write(u32 word_address) {
    return word_address == DmacReg::D_STAT || word_address == 0x1000E100 || word_address == DmacReg::INTC_STAT ||
           word_address == DmacReg::INTC_MASK;
}

template <u32 P, typename T> void narrow_write(u32 address, T value) {
    const u32 word_address = address & ~3u, shift = (address & 3) * 8;
    // A single byte must not be widened here, or the word write would print four.
    if (P == 15 && sizeof(T) == 1 && word_address == kConsoleOut) return console_byte(static_cast<u8>(value));
    u32 word;
    if (zero_extended_narrow_write(word_address)) {
        LogDevWarning(sizeof(T) == 1 ? "8bit write mem = %x value %x" : "16bit write mem = %x value %x", address,
                      static_cast<u32>(value));
        word = static_cast<u32>(value) << shift;
    } else {
        const u32 mask = (sizeof(T) == 1 ? 0xFFu : 0xFFFFu) << shift;
        // The neighbouring bytes are those a read of the register returns, which can differ from
        // the stored image. Writing the byte 0xAB at offset 2 of a word that reads 0x11223344
        // gives shift 16, mask 0x00FF0000 and the word 0x11AB3344.
        word = (read32<P>(word_address) & ~mask) | (static_cast<u32>(value) << shift);
    }
    if (write32<P>(word_address, word)) reg(word_address) = word;
}

template <u32 P> VtlbHandlerOps page_ops() {
    VtlbHandlerOps ops;
    ops.r8 = [](u32 a) { return static_cast<u8>(read32<P>(a & ~3u) >> ((a & 3) * 8)); };
    ops.r16 = [](u32 a) { return static_cast<u16>(read32<P>(a & ~3u) >> (((a >> 1) & 1) * 16)); };
    ops.r32 = [](u32 a) { return read32<P>(a); };
    ops.r64 = [](u32 a) {
        if constexpr (P == 15) return intc_page_read64(a);
        if constexpr (P == 2) {
            if (ipu_register(a)) return IpuRead64(a & 0x30);
        }
        // Pages 8 to 14 round the address down to the access's width. The upper half of the result
        // is zero, as one 32-bit register is read.
        return static_cast<u64>(read32<P>(P >= 8 && P <= 14 ? (a & ~7u) : a));
    };
    ops.r128 = [](u32 a) {
        // The last page answers quadwords only in its parallel GPU window.
        if constexpr (P == 15) {
            u32 w[4] = {};
            if (pgif_window(a) && g_pgif.read128) g_pgif.read128(a & 0x1FFFFFF0, w);
            return u128{u64{w[1]} << 32 | w[0], u64{w[3]} << 32 | w[2]};
        }
        if constexpr (P == 7) {
            u128 q{0, 0};
            // The quadword starts as zero, which is what the page's other addresses read as.
            if ((a & ~15u) == kIpuOutPort) IpuOutFifoReadSingle(reinterpret_cast<u8*>(&q));
            return q;
        }
        // Both halves of the quadword get the same zero-extended word.
        const u64 v = read32<P>(P >= 8 && P <= 14 ? (a & ~15u) : a);
        return u128{v, v};
    };
    ops.w8 = [](u32 a, u8 v) { narrow_write<P>(a, v); };
    ops.w16 = [](u32 a, u16 v) { narrow_write<P>(a, v); };
    ops.w32 = [](u32 a, u32 v) {
        if (write32<P>(a, v)) reg(a) = v;
    };
    // Wider writes reach the unit as their low word; the upper bits are dropped.
    ops.w64 = [](u32 a, u64 v) {
        if constexpr (P == 2) {
            if (ipu_register(a)) {
                // When the IPU leaves the storing to the caller, all eight bytes are kept, unlike
                // the single word stored for other pages.
                if (IpuWrite64(a & 0x30, v)) std::memcpy(&reg(a & ~7u), &v, sizeof v);
                return;
            }
        }
        if (write32<P>(a, static_cast<u32>(v))) reg(a & ~7u) = static_cast<u32>(v);
    };
    ops.w128 = [](u32 a, u128 v) {
        if constexpr (P == 7) {
            if ((a & ~15u) == kIpuInPort) IpuInFifoWriteSingle(reinterpret_cast<const u8*>(&v));
            return;
        }
        if constexpr (P == 15) {
            if (pgif_window(a) && g_pgif.write128) {
                const u32 w[4] = {static_cast<u32>(v.lo), static_cast<u32>(v.lo >> 32), static_cast<u32>(v.hi),
                                  static_cast<u32>(v.hi >> 32)};
                return g_pgif.write128(a & 0x1FFFFFF0, w);
            }
        }
        // The VIF FIFOs take whole quadwords.
        if constexpr (P == 4 || P == 5) {
            const u32 w[4] = {static_cast<u32>(v.lo), static_cast<u32>(v.lo >> 32), static_cast<u32>(v.hi),
                              static_cast<u32>(v.hi >> 32)};
            // Page 4 feeds VIF0 and page 5 VIF1. The words are passed lowest first.
            qor::vif::VifFifoWrite(P - 4, reinterpret_cast<const u8*>(w));
            return;
        }
        // The unit sees the address as given, while the word is stored at the start of its
        // quadword.
        if (write32<P>(a, static_cast<u32>(v.lo))) reg(a & ~15u) = static_cast<u32>(v.lo);
    };
    return ops;
}

template <u32... P> void install(std::integer_sequence<u32, P...>) {
    (MemoryReassignHwPage(P, page_ops<P>()), ...);
}
} // namespace

void EeConsoleWrite(std::string_view text) {
    BufferedTraceSource& console = Consoles().eeConsole;
    if (console.IsEnabled()) console.Write(text);
}

void HwSetGifHooks(const HwGifHooks& hooks) {
    g_gif = hooks;
}

void HwSetPgifHooks(const HwPgifHooks& hooks) {
    g_pgif = hooks;
}

void HwSetSbusHooks(const HwSbusHooks& hooks) {
    g_sbus = hooks;
}

void HwReset() {
    // Clearing comes first because the start values below are written into the same image.
    std::memset(eeHw, 0, sizeof eeHw);
    g_gif = HwGifHooks{};
    g_pgif = HwPgifHooks{};
    g_sbus = HwSbusHooks{};
    g_console_queue.clear();
    g_console_cr = false;
    g_rdram_reads = 0;
    reg(kSbusF260) = 0x1D000060;
    reg(DmacReg::D_ENABLEW) = reg(DmacReg::D_ENABLER) = 0x1201;
    CountersReset();
    SifReset();
    IpuReset();
    IpuDmaReset();
    // The current hooks are fetched and put back so that only video_decode changes.
    IpuHooks ipu_hooks = IpuGetHooks();
    ipu_hooks.video_decode = CountersNoteVideoDecode;
    IpuSetHooks(ipu_hooks);
    // The GS side of the reset has the video timing recomputed for its mode.
    UpdateVSyncRate(false);
    // Expands to one page_ops instance for each of the pages 0 to 15.
    install(std::make_integer_sequence<u32, 16>{});
}
