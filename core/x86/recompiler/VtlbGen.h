#pragma once
// Memory-access code of the page-map path: the guest address looked up in the vtlb's virtual page map
// inline, one direct host access for pages of host memory and a call of a small TLB dispatcher stub for
// handler pages. The address register is the host convention's first argument register, the value
// register its second (the second XMM argument register for 128 bits); results come back in RAX, or XMM0
// for 128 bits. RAX is scratch: it carries the page-map entry into the stubs.

#include "common/emitter/EmitterTypes.h"

#include <functional>

namespace eerec {

// The stubs' area: 640 bytes filled with INT3, each stub in a 32-byte slot at base + mode * 256 + index *
// 32 (mode 0 reads, 1 writes; index 0-4 for 8, 16, 32, 64 and 128 bits, reads of 8, 16 and 32 bits
// sign-extending at 5, 6 and 7).
inline constexpr u32 kTlbDispatcherBytes = 640, kTlbStubBytes = 32;

// Emits the stubs at the write pointer and moves it past the area; at every recompiler reset.
void VtlbGenDispatchers();
const u8* VtlbGenDispatcherArea();
const u8* VtlbGenStub(bool write, u32 bits, bool sign);

EmitterRegister VtlbAddressRegister();
EmitterRegister VtlbValueRegister(u32 bits);

// Gives the destination of a read once the access path is known; empty: the result stays in RAX (XMM0).
using VtlbAllocDest = std::function<EmitterRegister()>;

// The address into the address register and the value into the value register (a 32-bit XMM value as
// its low 32 bits), then the page-map entry added to the address: negative for a handler page.
void VtlbGenPrepRegs(EmitterRegister addr_reg, EmitterRegister value_reg, u32 bits, bool xmm);
// From the host address in the address register: 8 and 16 bits extended, 32 bits zero- or sign-extended,
// 64 bits, or 128 bits aligned; into dest (RAX or XMM0 by default).
void VtlbGenDirectRead(u32 bits, bool sign, EmitterRegister dest = x86::EmptyRegister);
// The low bits of the value register (its low-byte form for 8 bits) at the host address.
void VtlbGenDirectWrite(u32 bits);

// Reads and writes at a run-time address (the page-map path); a 32-bit XMM destination or value moves
// through the integer registers.
EmitterRegister VtlbGenRead(u32 bits, bool sign, bool xmm, EmitterRegister addr_reg, const VtlbAllocDest& alloc_dest = {});
EmitterRegister VtlbGenReadQuad(EmitterRegister addr_reg, const VtlbAllocDest& alloc_dest = {});
void VtlbGenWrite(u32 bits, bool xmm, EmitterRegister addr_reg, EmitterRegister value_reg);
// The same at a compile-time address. Its page is looked up when the access runs, not when it is compiled:
// a TLB write changes the virtual map under compiled blocks, and clears only the code of the page remapped.
EmitterRegister VtlbGenReadConst(u32 bits, bool sign, bool xmm, u32 address, const VtlbAllocDest& alloc_dest = {});
EmitterRegister VtlbGenReadQuadConst(u32 address, const VtlbAllocDest& alloc_dest = {});
void VtlbGenWriteConst(u32 bits, bool xmm, u32 address, EmitterRegister value_reg);

// The virtual address in the first argument register to its physical address in RAX through the TLB game
// fix's page list; the argument register is left holding the offset in the page.
void VtlbGenV2P();

} // namespace eerec
