#include "core/x86/recompiler/VtlbGen.h"

#include "common/Assertions.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/x86/recompiler/RecCompile.h"

#include <cstdlib>
#include <cstring>

using namespace x86;

namespace eerec {
namespace {

u8* g_area = nullptr;

int size_index(u32 bits) {
    switch (bits) {
    case 8: return 0;
    case 16: return 1;
    case 32: return 2;
    case 64: return 3;
    default: return 4;
    }
}

bool win64() {
    return GetCallingConvention() == CallingConvention::Win64;
}

// Byte registers 4-7 are AH-BH without REX: the low bytes of RSP-RDI need their REX forms.
EmitterRegister low_byte(EmitterRegister r) {
    return r.id >= 4 && r.id <= 7 ? MakeReg(1, r.id + 16) : r.WithWidth(1);
}

const void* read_table(u32 bits) {
    switch (bits) {
    case 8: return vtlbdata.read8;
    case 16: return vtlbdata.read16;
    case 32: return vtlbdata.read32;
    case 64: return vtlbdata.read64;
    default: return vtlbdata.read128;
    }
}
const void* write_table(u32 bits) {
    switch (bits) {
    case 8: return vtlbdata.write8;
    case 16: return vtlbdata.write16;
    case 32: return vtlbdata.write32;
    case 64: return vtlbdata.write64;
    default: return vtlbdata.write128;
    }
}

// RAX holds the page-map entry, the address register the entry plus the guest address: the handler's id
// is the entry's low byte, and the sum less the id is the physical address.
void emit_handler_index(EmitterRegister addr) {
    EmitMovExtend8RegReg(MOVZX, EAX, AL);
    EmitAluRegReg(SUB, addr, RAX);
}

// MOV EAX, EAX, which the emitter drops as a move to itself: it clears RAX's upper half.
void emit_zero_extend_eax() {
    EmitByte(0x89);
    EmitByte(0xC0);
}

// The result in RAX extended as the access wants it: a handler's narrower result leaves the upper bits
// of RAX undefined, so unsigned results are zero-extended too.
void emit_extend_result(u32 bits, bool sign) {
    switch (bits) {
    case 8: EmitMovExtend8RegReg(sign ? MOVSX : MOVZX, sign ? RAX : EAX, AL); break;
    case 16: EmitMovExtend16RegReg(sign ? MOVSX : MOVZX, sign ? RAX : EAX, AX); break;
    case 32:
        if (sign)
            EmitMOVSXDRegReg(RAX, EAX);
        else
            emit_zero_extend_eax();
        break;
    default: break;
    }
}

// A stub's frame: the 16-byte alignment of the call, with the shadow area on Win64. Under System V one
// push does it (the stubs must fit their 32-byte slots); the pop takes a scratch register.
void frame_open() {
    if (win64())
        EmitAluRegImm(SUB, RSP, 40);
    else
        EmitPushReg(RAX);
}
void frame_close() {
    if (win64())
        EmitAluRegImm(ADD, RSP, 40);
    else
        EmitPopReg(RCX);
}

void emit_read_stub(u32 bits, bool sign) {
    const EmitterRegister addr = ArgumentRegister(0);
    const IndirectOperand handler = table_entry(read_table(bits), RAX, 8);
    if (bits == 128 && win64()) {
        // The result comes back through a buffer in the frame whose address is the hidden first argument.
        EmitAluRegImm(SUB, RSP, 56);
        EmitMovExtend8RegReg(MOVZX, EAX, AL);
        EmitMovRegReg(EDX, ECX);
        EmitAluRegReg(SUB, EDX, EAX);
        EmitLea(RCX, MakeRegDispOperand(RSP, 32));
        EmitIndirectBranchMem(CALL, handler);
        EmitSimdLoad(MOVUPS, XMM0, MakeMemory(MakeRegDispOperand(RAX, 0), 16));
        EmitAluRegImm(ADD, RSP, 56);
        EmitRet();
        return;
    }
    frame_open();
    emit_handler_index(addr);
    EmitIndirectBranchMem(CALL, handler);
    if (bits == 128) {
        // Two eightbytes in RAX and RDX.
        EmitMOVQFromGpr(XMM0, RAX);
        EmitPINSRQ(XMM0, XMM0, RDX, 1);
    } else {
        emit_extend_result(bits, sign);
    }
    frame_close();
    EmitRet();
}

void emit_write_stub(u32 bits) {
    const EmitterRegister addr = ArgumentRegister(0);
    const IndirectOperand handler = table_entry(write_table(bits), RAX, 8);
    if (bits == 128 && win64()) {
        // Passed by reference: a copy in the frame.
        EmitAluRegImm(SUB, RSP, 56);
        emit_handler_index(addr);
        EmitSimdStore(MOVUPS, MakeMemory(MakeRegDispOperand(RSP, 32), 16), XMM1);
        EmitLea(RDX, MakeRegDispOperand(RSP, 32));
        EmitIndirectBranchMem(CALL, handler);
        EmitAluRegImm(ADD, RSP, 56);
        EmitRet();
        return;
    }
    frame_open();
    emit_handler_index(addr);
    if (bits == 128) {
        EmitMOVQToGpr(ArgumentRegister(1), XMM1);
        EmitPEXTRQ(ArgumentRegister(2), XMM1, 1);
    }
    EmitIndirectBranchMem(CALL, handler);
    frame_close();
    EmitRet();
}

void emit_stub_call(bool write, u32 bits, bool sign) {
    EmitBranchRel(CALL, VtlbGenStub(write, bits, sign));
}

// The result register of a read and the move of the stub's result into the destination.
EmitterRegister default_dest(u32 bits) {
    return bits == 128 ? XMM0 : RAX;
}
void move_result(EmitterRegister dest, u32 bits, bool xmm) {
    if (bits == 128) {
        if (!dest.SameRegister(XMM0)) EmitSimdRegMove(MOVAPS_PAIR, dest, XMM0);
    } else if (xmm) {
        EmitMOVQFromGpr(dest, EAX);
    } else if (!dest.SameRegister(RAX)) {
        EmitMovRegReg(dest.WithWidth(8), RAX);
    }
}

// The page-map path once the address register holds entry plus address: the direct access, or the stub.
EmitterRegister emit_read_paths(u32 bits, bool sign, bool xmm, const VtlbAllocDest& alloc_dest) {
    const EmitterRegister dest = alloc_dest ? alloc_dest() : (xmm ? XMM0 : default_dest(bits));
    u8* handler = EmitForwardJump(1, CondS);
    if (xmm && bits == 32) {
        EmitMOVSSLoad(dest, MakeMemory(MakeRegDispOperand(VtlbAddressRegister(), 0), 4));
    } else {
        VtlbGenDirectRead(bits, sign, dest);
    }
    u8* done = EmitForwardJump(1, Always);
    SetForwardJumpTarget(handler, 1);
    emit_stub_call(false, bits, sign);
    move_result(dest, bits, xmm);
    SetForwardJumpTarget(done, 1);
    return dest;
}

void emit_write_paths(u32 bits) {
    u8* handler = EmitForwardJump(1, CondS);
    VtlbGenDirectWrite(bits);
    u8* done = EmitForwardJump(1, Always);
    SetForwardJumpTarget(handler, 1);
    emit_stub_call(true, bits, false);
    SetForwardJumpTarget(done, 1);
}

// The value into the value register: 128 bits into its XMM register, a 32-bit XMM value's low bits.
void move_value(EmitterRegister value_reg, u32 bits, bool xmm) {
    const EmitterRegister value = VtlbValueRegister(bits);
    if (bits == 128) {
        if (!value_reg.SameRegister(value)) EmitSimdRegMove(MOVAPS_PAIR, value, value_reg);
    } else if (xmm) {
        EmitMOVQToGpr(value.WithWidth(4), value_reg);
    } else if (!value_reg.SameRegister(value)) {
        EmitMovRegReg(value, value_reg.WithWidth(8));
    }
}

// The page-map entry of a page known at compile time into RAX, and the address added to it.
void emit_const_lookup(u32 address) {
    const EmitterRegister addr = VtlbAddressRegister();
    EmitMovRegImm(addr.WithWidth(4), address);
    EmitMovLoad(RAX, state_op(&vtlbdata.vmap[address >> kVtlbPageShift], 8));
    EmitAluRegReg(ADD, addr, RAX);
}

} // namespace

EmitterRegister VtlbAddressRegister() {
    return ArgumentRegister(0);
}
EmitterRegister VtlbValueRegister(u32 bits) {
    return bits == 128 ? XMM1 : ArgumentRegister(1);
}

void VtlbGenDispatchers() {
    g_area = GetWritePointer();
    std::memset(g_area, 0xCC, kTlbDispatcherBytes);
    for (u32 mode = 0; mode < 2; mode++) {
        for (u32 index = 0; index < (mode ? 5u : 8u); index++) {
            u8* slot = g_area + mode * 256 + index * kTlbStubBytes;
            SetWritePointer(slot);
            const u32 bits = 8u << (index < 5 ? index : index - 5);
            if (mode)
                emit_write_stub(bits);
            else
                emit_read_stub(bits, index >= 5);
            if (GetWritePointer() > slot + kTlbStubBytes) {
                ReportAssertionFailure("EE recompiler", 0, "VtlbGenDispatchers", "a TLB dispatcher stub outgrew its slot");
                std::abort();
            }
        }
    }
    SetWritePointer(g_area + kTlbDispatcherBytes);
}

const u8* VtlbGenDispatcherArea() {
    return g_area;
}

const u8* VtlbGenStub(bool write, u32 bits, bool sign) {
    u32 index = static_cast<u32>(size_index(bits));
    if (!write && sign && bits <= 32) index += 5;
    return g_area + (write ? 256 : 0) + index * kTlbStubBytes;
}

void VtlbGenPrepRegs(EmitterRegister addr_reg, EmitterRegister value_reg, u32 bits, bool xmm) {
    const EmitterRegister addr = VtlbAddressRegister();
    if (!value_reg.IsEmpty()) move_value(value_reg, bits, xmm);
    if (!addr_reg.SameRegister(addr)) EmitMovRegReg(addr.WithWidth(4), addr_reg.WithWidth(4));
    EmitMovRegReg(EAX, addr.WithWidth(4));
    EmitShiftRegImm(SHR, EAX, kVtlbPageShift);
    EmitMovLoad(RAX, table_entry(vtlbdata.vmap, RAX, 8));
    EmitAluRegReg(ADD, addr, RAX);
}

void VtlbGenDirectRead(u32 bits, bool sign, EmitterRegister dest) {
    if (dest.IsEmpty()) dest = default_dest(bits);
    const AddressExpression at = MakeRegDispOperand(VtlbAddressRegister(), 0);
    switch (bits) {
    case 8: EmitMovExtend8Load(sign ? MOVSX : MOVZX, sign ? dest.WithWidth(8) : dest.WithWidth(4), MakeMemory(at, 1)); break;
    case 16: EmitMovExtend16Load(sign ? MOVSX : MOVZX, sign ? dest.WithWidth(8) : dest.WithWidth(4), MakeMemory(at, 2)); break;
    case 32:
        if (sign)
            EmitMOVSXDLoad(dest.WithWidth(8), MakeMemory(at, 4));
        else
            EmitMovLoad(dest.WithWidth(4), MakeMemory(at, 4));
        break;
    case 64: EmitMovLoad(dest.WithWidth(8), MakeMemory(at, 8)); break;
    default: EmitSimdLoad(MOVAPS, dest, MakeMemory(at, 16)); break;
    }
}

void VtlbGenDirectWrite(u32 bits) {
    const IndirectOperand at = MakeMemory(MakeRegDispOperand(VtlbAddressRegister(), 0), bits == 128 ? 16 : static_cast<s32>(bits / 8));
    const EmitterRegister value = VtlbValueRegister(bits);
    switch (bits) {
    case 8: EmitMovStore(at, low_byte(value)); break;
    case 16: EmitMovStore(at, value.WithWidth(2)); break;
    case 32: EmitMovStore(at, value.WithWidth(4)); break;
    case 64: EmitMovStore(at, value.WithWidth(8)); break;
    default: EmitSimdStore(MOVAPS, at, value); break;
    }
}

EmitterRegister VtlbGenRead(u32 bits, bool sign, bool xmm, EmitterRegister addr_reg, const VtlbAllocDest& alloc_dest) {
    VtlbGenPrepRegs(addr_reg, x86::EmptyRegister, bits, xmm);
    return emit_read_paths(bits, sign, xmm, alloc_dest);
}

EmitterRegister VtlbGenReadQuad(EmitterRegister addr_reg, const VtlbAllocDest& alloc_dest) {
    return VtlbGenRead(128, false, false, addr_reg, alloc_dest);
}

void VtlbGenWrite(u32 bits, bool xmm, EmitterRegister addr_reg, EmitterRegister value_reg) {
    VtlbGenPrepRegs(addr_reg, value_reg, bits, xmm);
    emit_write_paths(bits);
}

EmitterRegister VtlbGenReadConst(u32 bits, bool sign, bool xmm, u32 address, const VtlbAllocDest& alloc_dest) {
    emit_const_lookup(address);
    return emit_read_paths(bits, sign, xmm, alloc_dest);
}

EmitterRegister VtlbGenReadQuadConst(u32 address, const VtlbAllocDest& alloc_dest) {
    return VtlbGenReadConst(128, false, false, address & ~15u, alloc_dest);
}

void VtlbGenWriteConst(u32 bits, bool xmm, u32 address, EmitterRegister value_reg) {
    // The value first: the lookup takes the address register, which may be the value's own.
    move_value(value_reg, bits, xmm);
    emit_const_lookup(bits == 128 ? address & ~15u : address);
    emit_write_paths(bits);
}

void VtlbGenV2P() {
    const EmitterRegister arg = ArgumentRegister(0);
    const u32* list = VtlbPpmap();
    if (!list) {
        // Without the list a virtual address is its own physical one.
        EmitMovRegReg(EAX, arg.WithWidth(4));
        EmitAluRegImm(AND, arg.WithWidth(4), 0xFFF);
        return;
    }
    EmitMovRegReg(EAX, arg.WithWidth(4));
    EmitShiftRegImm(SHR, EAX, kVtlbPageShift);
    EmitMovRegImm64(R11, reinterpret_cast<s64>(list));
    EmitMovLoad(EAX, MakeMemory(MakeIndirectOperand(R11, RAX, 4, 0), 4));
    EmitAluRegImm(AND, arg.WithWidth(4), 0xFFF);
    EmitAluRegReg(OR, EAX, arg.WithWidth(4));
}

} // namespace eerec
