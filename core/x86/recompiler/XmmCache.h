#pragma once
// The XMM register cache of one block: guest general registers and HI and LO, all 128 bits, held in XMM registers
// across the MMI operations that compile on them, and the FPU's data registers (lane 0) across the FPU
// operations that compile on them. Its pool is the host convention's caller-saved XMM
// registers above the scratch registers XMM0-XMM3; an instruction that is not compiled on the caches
// (a call, a memory access, the FPU's XMM work) starts with the cache written back and empty, so no call
// or other use of the XMM registers meets a held value. A guest register lives in at most one of the two
// caches: each takes it from the other first.

#include "core/x86/recompiler/RegCache.h"

namespace eerec {

// HI and LO are cached as registers 32 and 33, the FPU's fpr[i] as 34 + i.
inline constexpr u32 kXmmHi = 32, kXmmLo = 33, kXmmFpr = 34;

HostRegisterPool CacheXmmPool(CallingConvention convention);

void _resetXmmRegs();
// An XMM register holding guest register r: loaded with RegRead, marked modified with RegWrite (the
// instruction writes all 128 bits). Misuse reports through the assertion hook and gives an empty register.
EmitterRegister _allocXmmReg(u32 r, u8 mode);
void _clearNeededXmmRegs();
void _rankXmmRegs(const u16* next_use, u32 index);
// Guest register r out of the cache, written back if modified: before the x86 cache takes it.
void _flushXmmReg(u32 r);
// Every slot written back and freed.
void _flushXmmRegs();
// Every modified slot written back; the registers stay held, clean.
void _writebackXmmRegs();
// The host register holding guest register r (the numbering of _allocXmmReg), or -1; and r loaded from its
// home into host register `host`, the cache's records untouched.
int _xmmHostHolding(u32 r);
void _loadXmmHome(u32 r, int host);
// The same by host register, as the x86 cache's: for COP2 macro code.
u32 _heldXmmMask();
void _releaseXmmHost(int host);

// The stores that would make guest state in memory current as the cache stands now, for a side path that
// calls a handler while the main path goes on holding its registers; and the loads that bring every held
// register back from its home after such a call, which leaves no XMM register as it was.
struct XmmWritebacks {
    u32 slots = 0;
    u8 reg[16] = {};
};
XmmWritebacks _pendingXmmWritebacks();
void _emitXmmWritebacks(const XmmWritebacks& w);
void _emitXmmReloads();
// Every held register as the cache stands now, and their loads, for a side path emitted later.
XmmWritebacks _heldXmmRegs();
void _emitXmmReloads(const XmmWritebacks& held);

} // namespace eerec
