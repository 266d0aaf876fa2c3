// GS display-mode and interrupt-mask calls, the OSD configuration, and the memory services.
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/kernel/guest_pointer.h"
#include "runtime/base/guest_memory_map.h"
#include "runtime/syscalls/ps2_syscalls.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

using namespace ee_ctx;

namespace {

namespace gs_reg {
constexpr uint32_t PMODE = 0x12000000, SMODE1 = 0x12000010, SMODE2 = 0x12000020, SRFSH = 0x12000030,
                   SYNCH1 = 0x12000040, SYNCH2 = 0x12000050, SYNCV = 0x12000060, IMR = 0x12001010;
}

// The mutex guards all the fields. In config, bits 1-2 hold the screen type, 13-15 the version,
// 16-20 a five-bit value and 21-31 the signed offset from UTC in minutes. config2 repeats the
// version from bit 16 and the five-bit value from bit 24.
struct OsdConfig {
    std::mutex mutex;
    uint32_t config = 0, config2 = 0;
    bool initialised = false;
};

OsdConfig& osd() {
    static OsdConfig o;
    return o;
}

// Breaks the same instant down as local time and as UTC, then lets mktime read both as local time;
// the difference is the offset. At UTC+2, 14:00 against 12:00 gives 7200 seconds, so 120 minutes.
int32_t local_utc_offset_minutes() {
    const std::time_t now = std::time(nullptr);
    // Called once, under the OSD mutex: the shared results of the C library are copied at once.
    const std::tm* localNow = std::localtime(&now);
    if (!localNow) return 0; // a time the C library cannot break down: UTC
    std::tm local = *localNow;
    const std::tm* utcNow = std::gmtime(&now);
    if (!utcNow) return 0;
    std::tm utc = *utcNow;
    // gmtime clears the daylight flag. Without the local flag copied over, mktime would read the
    // UTC fields as standard time and the offset would come out an hour short in summer.
    utc.tm_isdst = local.tm_isdst;
    const double diff = std::difftime(std::mktime(&local), std::mktime(&utc));
    // The range of a signed 11-bit number, which is the room config has from bit 21 up.
    return std::clamp(static_cast<int32_t>(diff / 60), -1024, 1023);
}

// The caller must hold the mutex. The flag makes this run once, and the setters raise it too, so
// defaults do not overwrite a configuration the game has stored.
void osd_defaults_locked(OsdConfig& o, EeKernelHost& host) {
    if (o.initialised) return;
    // With a session epoch the offset is fixed at 0, so the result does not depend on the host's
    // time zone.
    const int32_t offset = host.hasSessionEpoch() ? 0 : local_utc_offset_minutes();
    // The shift drops all but the low eleven bits of a negative offset: -60 becomes 0x7C4, stored
    // as 0xF8800000. The constant sets version 1 (0x2000) and the five-bit value 1 (0x10000),
    // matching the two ones in config2 below.
    o.config = (static_cast<uint32_t>(offset) << 21) | 0x12011u;
    o.config2 = 0x01010000u;
    o.initialised = true;
}

// Versions 3 to 7 read as 1, so a caller gets 0, 1 or 2.
uint32_t osd_version(uint32_t config) {
    const uint32_t v = (config >> 13) & 7;
    return v > 2 ? 1 : v;
}
uint32_t screen_type_stored(uint32_t type) {
    return type == 3 ? 0 : type;
}

// The four bytes GetOsdConfigParam2 reports.
std::array<uint8_t, 4> osd2_bytes(const OsdConfig& o) {
    // Bits 14-15 form a two-bit value in which 3 is not reported; it reads as 0.
    uint32_t high = (o.config2 >> 14) & 3;
    if (high == 3) high = 0;
    // The second byte carries two two-bit values in its high half, so a config2 of 0x5000 gives
    // 0x50. The last two bytes come from config, not from the copies in config2.
    return {static_cast<uint8_t>(o.config2 & 0xFF),
            static_cast<uint8_t>(high << 6 | ((o.config2 >> 12) & 3) << 4),
            static_cast<uint8_t>(osd_version(o.config)), static_cast<uint8_t>((o.config >> 16) & 0x1F)};
}

// True means failure. Besides missing RDRAM, it catches only the 16 KB scratchpad range while the
// host has no scratchpad; the mask ignores the top address bit. Other bad addresses pass and are
// left to resolve_guest_block.
bool osd_address_fails(EeKernelHost& host, uint8_t* rdram, uint32_t address) {
    const bool scratch = (address & 0x7FFFFFFFu) >= 0x70000000u && (address & 0x7FFFFFFFu) < 0x70004000u;
    return !rdram || (scratch && !host.scratchpad());
}

// The byte-sized counter keeps slots within 0 to 255; after 255 comes 0 again.
uint32_t tls_next_slot() {
    static std::mutex mutex;
    static uint8_t counter = 0;
    std::lock_guard lk(mutex);
    return counter++;
}

} // namespace

namespace ps2_syscalls {

void GsSetCrt(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    EeKernelHost& host = kernel_host(runtime);
    const uint32_t interlace = arg_u32(*ctx, 0), mode = arg_u32(*ctx, 1), ffmode = arg_u32(*ctx, 2);
    const char* suffix = "";
    // Just this combination has a full register set to write; the others take the branch below and
    // touch SMODE2 and perhaps PMODE.
    if (host.hasHostGsBackend() && (interlace & 1) && mode == 2) {
        host.setGsRegister(gs_reg::SMODE1, 0x740814504ull);
        host.setGsRegister(gs_reg::SMODE2, ffmode ? 3 : 1);
        host.setGsRegister(gs_reg::SRFSH, 8);
        host.setGsRegister(gs_reg::SYNCH1, 0x7F5B61F06F040ull);
        host.setGsRegister(gs_reg::SYNCH2, 0x33A4D8ull);
        host.setGsRegister(gs_reg::SYNCV, 0xC7800601A01801ull);
        suffix = " (host GS: NTSC interlace video registers)";
    } else {
        if (host.hasHostGsBackend()) {
            static std::atomic<uint32_t> warned{0};
            // One bit per mode and interlace pair: mode 3 interlaced is bit 7. fetch_or returns
            // the old mask, so only the first call of a pair prints, even with several threads.
            // Modes 16 apart share a bit.
            const uint32_t bit = 1u << ((mode * 2 + (interlace & 1)) & 31);
            if (!(warned.fetch_or(bit) & bit))
                std::fprintf(
                    stderr,
                    "[kiro] GsSetCrt: only NTSC interlace (interlaced=1, video mode 2) has measured video "
                    "registers with a host GS; interlaced=%u video mode=0x%x ffmode=%u; keeping the legacy "
                    "registers\n",
                    interlace, mode, ffmode);
        }
        // Bit 0 is interlace and bit 1 the frame mode: interlaced with ffmode 1 gives 3.
        host.setGsRegister(gs_reg::SMODE2, ((ffmode << 1) & 2) | (interlace & 1));
        // The low two PMODE bits enable the two read circuits. If neither is on, the first is
        // switched on; a choice the game already made is kept.
        const uint64_t pmode = host.gsRegister(gs_reg::PMODE);
        if ((pmode & 3) == 0) host.setGsRegister(gs_reg::PMODE, pmode | 1);
    }
    std::printf("PS2 GsSetCrt: interlaced=%u, videoMode=%u, frameMode=%u%s\n", interlace, mode, ffmode,
                suffix);
    set_result(*ctx, 0);
}

void GsGetIMR(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    const uint64_t imr = runtime ? kernel_host(runtime).gsRegister(gs_reg::IMR) : 0;
    set_gpr_u64(*ctx, kV0, imr);
    // The full 64 bits are in v0 and the upper half again in v1, so callers that read a register
    // pair also get the whole value.
    set_gpr_u64(*ctx, kV1, imr >> 32);
    std::printf("PS2 GsGetIMR: Returning IMR=0x%llx pc=0x%x ra=0x%x\n", static_cast<unsigned long long>(imr),
                pc(*ctx), gpr_u32(*ctx, kRa));
}

void GsPutIMR(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    EeKernelHost& host = kernel_host(runtime);
    const uint64_t value = gpr_u64(*ctx, kA0);
    // Read before the write below, because the call returns the mask it replaced.
    const uint64_t previous = host.gsRegister(gs_reg::IMR);
    host.setGsRegister(gs_reg::IMR, value);
    set_gpr_u64(*ctx, kV0, previous);
    set_gpr_u64(*ctx, kV1, previous >> 32);
    std::printf("PS2 GsPutIMR:  new=0x%llx a0_64=0x%llx a0_32=0x%x a1_32=0x%x pc=0x%x ra=0x%x\n",
                static_cast<unsigned long long>(value), static_cast<unsigned long long>(value),
                arg_u32(*ctx, 0), arg_u32(*ctx, 1), pc(*ctx), gpr_u32(*ctx, kRa));
}

void GsSetVideoMode(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    std::printf("PS2 GsSetVideoMode: mode=0x%x\n", arg_u32(*ctx, 0));
}

void GetOsdConfigParam(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeKernelHost& host = kernel_host(runtime);
    const uint32_t address = arg_u32(*ctx, 0);
    if (osd_address_fails(host, rdram, address)) {
        std::fprintf(stderr, "PS2 GetOsdConfigParam error: Invalid parameter address: 0x%x\n", address);
        return set_result(*ctx, -1);
    }
    OsdConfig& o = osd();
    std::lock_guard lk(o.mutex);
    osd_defaults_locked(o, host);
    // An address that passed the check but does not resolve gets nothing written, and the call
    // still returns 0.
    if (uint8_t* p = resolve_guest_block(host, rdram, address, 4, false)) set_block_word(p, 0, o.config);
    set_result(*ctx, 0);
}

void SetOsdConfigParam(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeKernelHost& host = kernel_host(runtime);
    const uint32_t address = arg_u32(*ctx, 0);
    if (osd_address_fails(host, rdram, address)) {
        std::fprintf(stderr, "PS2 SetOsdConfigParam error: Invalid parameter address: 0x%x\n", address);
        return set_result(*ctx, -1);
    }
    const uint8_t* p = resolve_guest_block(host, rdram, address, 4, false);
    // An unresolved address counts as a zero word, which is then stored like any other.
    const uint32_t b = p ? block_word(p, 0) : 0;
    OsdConfig& o = osd();
    std::lock_guard lk(o.mutex);
    const uint32_t v = osd_version(b);
    const uint32_t d = o.config2;
    // The last mask leaves out bits 1-2 and 13-15, which are supplied in checked form instead. For
    // 0x6006, screen type 3 becomes 0 and version 3 becomes 1, so 0x2000 is stored.
    o.config = (b >> 21) << 21 | screen_type_stored((b >> 1) & 3) << 1 | v << 13 | (b & 0x1F1FF9u);
    // Version and five-bit value are mirrored from the new word. The low byte and bits 12-13 of
    // the old config2 stay, and bits 14-15 stay unless both are set, which clears them.
    o.config2 =
        v << 16 | ((b >> 16) & 0x1F) << 24 | (d & 0x30FF) | ((d & 0xC000) == 0xC000 ? 0 : (d & 0xC000));
    // Keeps a later getter from replacing this configuration with the defaults.
    o.initialised = true;
    set_result(*ctx, 0);
}

void GetOsdConfigParam2(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeKernelHost& host = kernel_host(runtime);
    const uint32_t address = arg_u32(*ctx, 0), count = arg_u32(*ctx, 1);
    OsdConfig& o = osd();
    std::lock_guard lk(o.mutex);
    osd_defaults_locked(o, host);
    const auto bytes = osd2_bytes(o);
    // At most four bytes are written, whatever the count. Bytes stored before a bad address stay
    // written although the call then returns -1.
    for (uint32_t i = 0; i < std::min<uint32_t>(count, 4); ++i) {
        uint8_t* p = resolve_guest_block(host, rdram, address + i, 1, false);
        if (!p) {
            std::fprintf(stderr, "PS2 GetOsdConfigParam2 error: Invalid parameter address: 0x%x\n",
                         address + i);
            return set_result(*ctx, -1);
        }
        *p = bytes[i];
    }
    set_result(*ctx, 0);
}

void SetOsdConfigParam2(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeKernelHost& host = kernel_host(runtime);
    const uint32_t address = arg_u32(*ctx, 0), count = arg_u32(*ctx, 1);
    OsdConfig& o = osd();
    std::lock_guard lk(o.mutex);
    // The defaults must be in place first, since a short count updates only some bytes and keeps
    // the rest.
    osd_defaults_locked(o, host);
    if (count == 0) return set_result(*ctx, 0);
    // Starts from the current values, so a count of 1 replaces only the first byte. The loop
    // changes this local copy alone; a bad address leaves the stored configuration untouched.
    auto bytes = osd2_bytes(o);
    for (uint32_t i = 0; i < std::min<uint32_t>(count, 4); ++i) {
        const uint8_t* p = resolve_guest_block(host, rdram, address + i, 1, false);
        if (!p) {
            std::fprintf(stderr, "PS2 SetOsdConfigParam2 error: Invalid parameter address: 0x%x\n",
                         address + i);
            return set_result(*ctx, -1);
        }
        bytes[i] = *p;
    }
    const uint32_t g = bytes[0], m = bytes[1], h = bytes[2], l = bytes[3];
    // Only the high half of m is kept, as bits 12-15, and a top pair of 3 is dropped to 0: 0x50
    // gives 5, but 0xD0 gives 1. An h of 3 or more becomes 1.
    o.config2 = (m < 0xC0 ? m >> 4 : (m >> 4) & 3) << 12 | g | l << 24 | (h < 3 ? h : 1) << 16;
    uint32_t c = o.config;
    // config takes the version only if the caller passed a third byte, and the five-bit value only
    // if it passed a fourth.
    if (count >= 3) c = (c & ~(7u << 13)) | (h > 2 ? 1 : h) << 13;
    if (count >= 4) c = (c & ~(0x1Fu << 16)) | (l & 0x1F) << 16;
    c = (c & ~6u) | screen_type_stored((c >> 1) & 3) << 1;
    o.config = c;
    o.initialised = true;
    set_result(*ctx, 0);
}

void SetupThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = kernel_host(runtime).scheduler();
    k.ensureCurrentThread(ctx, rdram);
    const uint32_t gp = arg_u32(*ctx, 0), stack = arg_u32(*ctx, 1);
    const int32_t requested = arg_s32(*ctx, 2);
    const uint32_t sp = gpr_u32(*ctx, kSp);
    // A gp of 0 keeps the register as it is; setupThread below reads it back, so it gets the right
    // value in both cases.
    if (gp != 0) set_gpr_s32(*ctx, kGp, static_cast<int32_t>(gp));
    // A negative size counts as 0.
    const uint32_t size = static_cast<uint32_t>(std::max(requested, 0));
    uint32_t top;
    if (stack == 0xFFFFFFFFu)
        top = (requested > 0 && static_cast<uint32_t>(requested) < kRdramSize)
                  ? kRdramSize - static_cast<uint32_t>(requested)
                  : kRdramSize;
    else if (stack == 0)
        top = sp;
    else
        top = stack + size;
    // The stack pointer must be 16-byte aligned, so it is rounded down to stay inside the stack:
    // base 0x100000 with size 0x4008 gives 0x104000.
    top &= ~15u;
    k.setupThread(stack == 0xFFFFFFFFu ? top : stack, size, gpr_u32(*ctx, kGp));
    set_gpr_u64(*ctx, kV0, top);
}

void heapAreaSetup(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeKernelHost& host = kernel_host(runtime);
    // Rounded up to 16 bytes: 0x100001 becomes 0x100010. The guest gets this address back, not the
    // one it passed.
    const uint32_t start = (arg_u32(*ctx, 0) + 15) & ~15u;
    const uint32_t size = arg_u32(*ctx, 1);
    uint32_t end;
    // Both values ask for all the room there is: the heap ends where the current thread's stack
    // begins, or at 32 MB when no stack is known.
    if (size == 0 || size == 0xFFFFFFFFu) {
        const GuestThread* t = host.scheduler().currentThread();
        end = t && t->stack ? t->stack : 0x2000000u;
    } else {
        end = start + size;
    }
    // A range that would end below its start, as when start plus size wraps, becomes an empty
    // heap.
    host.setHeapRange(start, std::max(start, end));
    set_result(*ctx, static_cast<int32_t>(start));
}

void EndOfHeap(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    set_result(*ctx, static_cast<int32_t>(runtime ? kernel_host(runtime).heapEnd() : 0x2000000u));
}

void InitTLB(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t entries = kernel_host(runtime).clearTlb();
    set_cop0(*ctx, Index, 0);
    // Random points at the last entry, 47 for 48 entries; the test avoids wrapping below zero when
    // there are none.
    set_cop0(*ctx, Random, entries ? entries - 1 : 0);
    for (Cop0 r : {EntryLo0, EntryLo1, Context, PageMask, EntryHi})
        set_cop0(*ctx, r, 0);
    set_result(*ctx, 0);
}

void wordSearch(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeKernelHost& host = kernel_host(runtime);
    // The start rounds up and the end down, so only whole words inside the range are compared:
    // 0x1001 to 0x100B searches just the word at 0x1004.
    const uint32_t begin = (arg_u32(*ctx, 0) + 3) & ~3u, end = arg_u32(*ctx, 1) & ~3u,
                   value = arg_u32(*ctx, 2);
    // Folds the two unmapped kernel segments onto physical addresses, so a stored 0x80012340
    // matches a search for 0xA0012340 or 0x00012340. Other values compare as they are.
    auto physical = [](uint32_t x) { return (x >= 0x80000000u && x <= 0xBFFFFFFFu) ? x & 0x1FFFFFFFu : x; };
    uint32_t found = 0;
    for (uint32_t a = begin; rdram && a < end; a += 4) {
        const uint8_t* p = resolve_guest_block(host, rdram, a, 4, false);
        // The first address without host memory ends the search, and the answer is 0 as for a word
        // not found.
        if (!p) break;
        const uint32_t w = block_word(p, 0);
        if (w == value || physical(w) == physical(value)) {
            found = a;
            break;
        }
    }
    set_result(*ctx, static_cast<int32_t>(found));
}

// A copy whose source or destination would leave its memory region is refused as a whole.
void Copy(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeKernelHost& host = kernel_host(runtime);
    const uint32_t count = arg_u32(*ctx, 2);
    if (rdram && count) {
        uint8_t* dst = resolve_guest_block(host, rdram, arg_u32(*ctx, 0), count, false);
        const uint8_t* src = resolve_guest_block(host, rdram, arg_u32(*ctx, 1), count, false);
        // memmove, because the guest may pass overlapping blocks. A refused copy still returns 0.
        if (dst && src) std::memmove(dst, src, count);
    }
    set_result(*ctx, 0);
}

void GetEntryAddress(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // A table of four-byte entries: number 3 is read from 0x80011F8C. An entry that does not
    // resolve returns 0.
    const uint8_t* p =
        resolve_guest_block(kernel_host(runtime), rdram, 0x80011F80u + 4u * arg_u32(*ctx, 0), 4, false);
    set_result(*ctx, p ? static_cast<int32_t>(block_word(p, 0)) : 0);
}

void GetThreadTLS(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    GuestThread* t = kernel_host(runtime).scheduler().currentThread();
    if (!t) return set_result(*ctx, 0);
    // The block is assigned and cleared on a thread's first call only, so later calls return the
    // same address with its data intact. Without RDRAM nothing is assigned and the answer is 0.
    if (t->tlsAddress == 0 && rdram) {
        // Slot 2 is at 0xE0200 and slot 255 at 0xEFF00, so the blocks stay within 0xE0000 to
        // 0xEFFFF.
        t->tlsAddress = 0xE0000u + 256u * tls_next_slot();
        std::memset(rdram + t->tlsAddress, 0, 256);
    }
    set_result(*ctx, static_cast<int32_t>(t->tlsAddress));
}

} // namespace ps2_syscalls
