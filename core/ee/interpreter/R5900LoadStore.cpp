// Loads and stores through the vtlb, the unaligned forms, and the timer polling that lets a loop see time.
#include "common/Console.h"
#include "core/ee/cache/Cache.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/interpreter/R5900Handlers.h"
#include "core/ee/vtlb/Vtlb.h"

namespace EeInterp {
namespace {
u32 address() {
    return gpr(Rs()).UL[0] + static_cast<u32>(Imm());
}

// A misaligned access is logged and skipped in place: no guest exception, execution goes on after it. In a
// delay slot the branch still transfers and the slot ends as any other does; leaving the instruction
// through the provider's cancel would drop the branch and leave the delay-slot flag set for whatever
// exception comes next.
bool aligned(u32 addr, u32 bytes, bool store) {
    if ((addr & (bytes - 1)) == 0) return true;
    LogError("Address Error, addr=0x%x [%s]", addr, store ? "store" : "load");
    return false;
}

// Loops that poll a timer page must see time pass.
void poll_timers(u32 addr) {
    if (Rt() != 0 && addr >= 0x10000000 && addr < 0x10002000) {
        ee_interp_scale_cycles();
        ee_interp_event_test_and_exit();
    }
}

constexpr u32 kLwlMask[4] = {0x00FFFFFF, 0x0000FFFF, 0x000000FF, 0};
constexpr u32 kLwlShift[4] = {24, 16, 8, 0};
constexpr u32 kLwrMask[4] = {0, 0xFF000000, 0xFFFF0000, 0xFFFFFF00};
constexpr u32 kLwrShift[4] = {0, 8, 16, 24};
constexpr u32 kSwlMask[4] = {0xFFFFFF00, 0xFFFF0000, 0xFF000000, 0};
constexpr u32 kSwrMask[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
} // namespace

void LB() {
    const u32 a = address();
    const s8 v = static_cast<s8>(VtlbRead8(a));
    set64(Rt(), static_cast<u64>(static_cast<s64>(v)));
    poll_timers(a);
}
void LBU() {
    const u32 a = address();
    const u8 v = VtlbRead8(a);
    set64(Rt(), v);
    poll_timers(a);
}
void LH() {
    const u32 a = address();
    if (!aligned(a, 2, false)) return;
    const s16 v = static_cast<s16>(VtlbRead16(a));
    set64(Rt(), static_cast<u64>(static_cast<s64>(v)));
    poll_timers(a);
}
void LHU() {
    const u32 a = address();
    if (!aligned(a, 2, false)) return;
    const u16 v = VtlbRead16(a);
    set64(Rt(), v);
    poll_timers(a);
}
void LW() {
    const u32 a = address();
    if (!aligned(a, 4, false)) return;
    const u32 v = VtlbRead32(a);
    set32(Rt(), v);
    poll_timers(a);
}
void LWU() {
    const u32 a = address();
    if (!aligned(a, 4, false)) return;
    const u32 v = VtlbRead32(a);
    set64(Rt(), v);
}
void LD() {
    const u32 a = address();
    if (!aligned(a, 8, false)) return;
    const u64 v = VtlbRead64(a);
    set64(Rt(), v);
}
void LQ() {
    const u128 v = VtlbRead128(address() & ~0xFu);
    if (Rt()) {
        gpr(Rt()).UD[0] = v.lo;
        gpr(Rt()).UD[1] = v.hi;
    }
}
void LWL() {
    const u32 a = address(), k = a & 3;
    const u32 m = VtlbRead32(a & ~3u);
    set32(Rt(), (gpr(Rt()).UL[0] & kLwlMask[k]) | (m << kLwlShift[k]));
}
void LWR() {
    const u32 a = address(), k = a & 3;
    const u32 m = VtlbRead32(a & ~3u);
    const u32 v = (m >> kLwrShift[k]) | (gpr(Rt()).UL[0] & kLwrMask[k]);
    if (!Rt()) return;
    // Only the whole-word case sign-extends; the others keep bits 32-63.
    if (k == 0)
        set32(Rt(), v);
    else
        gpr(Rt()).UL[0] = v;
}
void LDL() {
    const u32 a = address(), k = a & 7;
    const u64 m = VtlbRead64(a & ~7u);
    const u32 shift = 56 - 8 * k;
    const u64 mask = k == 7 ? 0 : (~0ull >> (8 * (k + 1)));
    set64(Rt(), (gpr(Rt()).UD[0] & mask) | (m << shift));
}
void LDR() {
    const u32 a = address(), k = a & 7;
    const u64 m = VtlbRead64(a & ~7u);
    const u64 mask = k == 0 ? 0 : ~(~0ull >> (8 * k));
    set64(Rt(), (m >> (8 * k)) | (gpr(Rt()).UD[0] & mask));
}

void SB() { VtlbWrite8(address(), gpr(Rt()).UC[0]); }
void SH() {
    const u32 a = address();
    if (aligned(a, 2, true)) VtlbWrite16(a, gpr(Rt()).US[0]);
}
void SW() {
    const u32 a = address();
    if (aligned(a, 4, true)) VtlbWrite32(a, gpr(Rt()).UL[0]);
}
void SD() {
    const u32 a = address();
    if (aligned(a, 8, true)) VtlbWrite64(a, gpr(Rt()).UD[0]);
}
void SQ() {
    VtlbWrite128(address() & ~0xFu, u128{gpr(Rt()).UD[0], gpr(Rt()).UD[1]});
}
void SWL() {
    const u32 a = address(), k = a & 3;
    const u32 m = VtlbRead32(a & ~3u);
    VtlbWrite32(a & ~3u, (gpr(Rt()).UL[0] >> kLwlShift[k]) | (m & kSwlMask[k]));
}
void SWR() {
    const u32 a = address(), k = a & 3;
    const u32 m = VtlbRead32(a & ~3u);
    VtlbWrite32(a & ~3u, (gpr(Rt()).UL[0] << kLwrShift[k]) | (m & kSwrMask[k]));
}
void SDL() {
    const u32 a = address(), k = a & 7;
    const u64 m = VtlbRead64(a & ~7u);
    const u64 keep = k == 7 ? 0 : (~0ull << (8 * (k + 1)));
    VtlbWrite64(a & ~7u, (gpr(Rt()).UD[0] >> (56 - 8 * k)) | (m & keep));
}
void SDR() {
    const u32 a = address(), k = a & 7;
    const u64 m = VtlbRead64(a & ~7u);
    const u64 keep = k == 0 ? 0 : (~0ull >> (64 - 8 * k));
    VtlbWrite64(a & ~7u, (gpr(Rt()).UD[0] << (8 * k)) | (m & keep));
}

void CACHE() {
    CacheOperation(Rt(), address());
}
void PREF() {}
} // namespace EeInterp
