// The emitter's thread state, its operand model and the REX/ModRM/SIB rules.

#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterInternal.h"

#include "common/Assertions.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

#ifdef _WIN32
constexpr CallingConvention kHostConvention = CallingConvention::Win64;
#else
constexpr CallingConvention kHostConvention = CallingConvention::SysV;
#endif

// Constant-initialised: a thread reaches it without a guard or an initialiser call.
struct EmitterState {
    u8* write = nullptr;
    const u8* base = nullptr;
    CallingConvention convention = kHostConvention;
};

// In a library loaded at run time this is a dynamic TLS block. The sanitizers' leak checker takes a block
// that starts 16 bytes into a page for one with a header in front and scans the wild range it reads there;
// aligned to 64 bytes, no block starts there.
alignas(64) thread_local EmitterState t_state;

} // namespace

CallingConvention HostCallingConvention() {
    return kHostConvention;
}

void SetWritePointer(u8* pointer) {
    t_state.write = pointer;
}
u8* GetWritePointer() {
    return t_state.write;
}
void AdvanceWritePointer(s64 bytes) {
    t_state.write += bytes;
}
void SetBaseAddress(const void* base) {
    t_state.base = static_cast<const u8*>(base);
}
const u8* GetBaseAddress() {
    return t_state.base;
}
void SetCallingConvention(CallingConvention convention) {
    t_state.convention = convention;
}
CallingConvention GetCallingConvention() {
    return t_state.convention;
}

EmitterRegister ArgumentRegister(int index) {
    static constexpr EmitterRegister win64[4] = {x86::RCX, x86::RDX, x86::R8, x86::R9};
    static constexpr EmitterRegister sysv[4] = {x86::RDI, x86::RSI, x86::RDX, x86::RCX};
    return t_state.convention == CallingConvention::Win64 ? win64[index & 3] : sysv[index & 3];
}

void EmitByte(u8 value) {
    *t_state.write++ = value;
}
void EmitU16(u16 value) {
    std::memcpy(t_state.write, &value, 2);
    t_state.write += 2;
}
void EmitU32(u32 value) {
    std::memcpy(t_state.write, &value, 4);
    t_state.write += 4;
}
void EmitU64(u64 value) {
    std::memcpy(t_state.write, &value, 8);
    t_state.write += 8;
}

void EmitOpcode0F(u8 prefix, u16 opcode) {
    if (prefix) EmitByte(prefix);
    EmitByte(0x0F);
    if ((opcode & 0xFF) == 0x38 || (opcode & 0xFF) == 0x3A) {
        EmitU16(opcode);
    } else {
        EmitByte(static_cast<u8>(opcode));
    }
}

void EmitterFail(const char* message) {
    ReportAssertionFailure(__FILE__, __LINE__, __func__, message);
    std::abort();
}

// ---- operands ----

AddressExpression MakeBaseIndexOperand(EmitterRegister base, EmitterRegister index) {
    return {base, index, 1, 0};
}
AddressExpression MakeIndirectOperand(EmitterRegister base, EmitterRegister index, s32 factor, s64 displacement) {
    return {base, index, factor, displacement};
}
AddressExpression MakeRegDispOperand(EmitterRegister reg, s64 displacement) {
    return {x86::EmptyRegister, reg, 0, displacement};
}
AddressExpression MakeRegDispAddress(EmitterRegister reg, s64 displacement) {
    return MakeRegDispOperand(reg, displacement);
}
AddressExpression MakeScaledIndexOperand(EmitterRegister index, s32 factor) {
    return {x86::EmptyRegister, index, factor, 0};
}
AddressExpression MakeAbsoluteAddress(const void* pointer) {
    return {x86::EmptyRegister, x86::EmptyRegister, 0, reinterpret_cast<s64>(pointer)};
}

AddressExpression AddressAddRegister(AddressExpression expr, EmitterRegister reg) {
    if (!expr.index.IsEmpty() && expr.index.SameRegister(reg)) {
        expr.factor++;
    } else if (!expr.base.IsEmpty() && expr.base.SameRegister(reg)) {
        expr.base = x86::EmptyRegister;
        expr.index = reg;
        expr.factor = 2;
    } else if (expr.base.IsEmpty()) {
        expr.base = reg;
    } else {
        expr.index = reg;
    }
    return expr;
}

AddressExpression MakePointerOperand(AddressExpression expr, const void* pointer, EmitterRegister scratch) {
    const s64 p = reinterpret_cast<s64>(pointer);
    if (FitsS32(p)) {
        expr.displacement += p;
        return expr;
    }
    if (const u8* base = GetBaseAddress(); base && FitsS32(p - reinterpret_cast<s64>(base))) {
        expr = AddressAddRegister(expr, x86::BaseRegister);
        expr.displacement += p - reinterpret_cast<s64>(base);
        return expr;
    }
    EmitLoadAddress(scratch, pointer);
    return AddressAddRegister(expr, scratch);
}

IndirectOperand MakeAbsoluteOperand(const void* address, s32 width) {
    IndirectOperand m;
    m.width = width;
    m.base = x86::EmptyRegister;
    m.index = x86::EmptyRegister;
    m.displacement = reinterpret_cast<s64>(address);
    return m;
}

IndirectOperand MakeSibOperand(const AddressExpression& in) {
    AddressExpression e = in;
    IndirectOperand m;
    m.displacement = e.displacement;
    // RSP cannot be an index: with a plain sum the two registers change places.
    if (!e.base.IsEmpty() && e.index.id == 4 && e.factor <= 1) std::swap(e.base, e.index);
    if (e.index.id == 4 && e.base.IsEmpty()) {
        m.base = e.index;
        m.index = e.index;
        m.scale = e.factor;
        return m;
    }
    if (e.index.id == 4) EmitterFail("RSP cannot be a scaled index");
    if (e.index.IsEmpty()) {
        m.index = e.base;
        m.scale = 0;
        m.base = e.base.id == 4 ? e.base : x86::EmptyRegister;
        return m;
    }
    m.base = e.base;
    m.index = e.index;
    switch (e.factor) {
    case 0:
    case 1: m.scale = 0; break;
    case 2: m.scale = 1; break;
    case 4: m.scale = 2; break;
    case 8: m.scale = 3; break;
    case 3:
    case 5:
    case 9:
        m.scale = e.factor == 3 ? 1 : e.factor == 5 ? 2 : 3;
        m.base = e.index;
        break;
    default: EmitterFail("Unsupported address factor");
    }
    return m;
}

IndirectOperand MakeMemory(const AddressExpression& expr, s32 width) {
    return MakeSibOperand(expr).WithWidth(width);
}

// ---- encoding ----

void EmitRex(bool w, u32 r, u32 x, u32 b, bool force) {
    const u8 rex = static_cast<u8>(0x40 | (w ? 8 : 0) | (r & 1) << 2 | (x & 1) << 1 | (b & 1));
    if (rex != 0x40 || force) EmitByte(rex);
}

u32 MemoryRexX(const IndirectOperand& m) {
    return m.NeedsSib() ? m.index.Bit3() : 0;
}
u32 MemoryRexB(const IndirectOperand& m) {
    return m.NeedsSib() ? m.base.Bit3() : m.index.Bit3();
}

static u32 ModFor(s64 d, u32 low3) {
    if (d == 0 && low3 != 5) return 0;
    return FitsS8(d) ? 1 : 2;
}

static void EmitDisplacement(u32 mod, s64 d) {
    if (mod == 1) EmitByte(static_cast<u8>(d));
    else if (mod == 2) EmitU32(static_cast<u32>(d));
}

void EmitModRMMemory(u32 reg_field, const IndirectOperand& m, int immediate_bytes) {
    const u32 r = (reg_field & 7) << 3;
    const s64 d = m.displacement;
    if (!m.HasRegisters()) {
        const u8* base = GetBaseAddress();
        const s64 from_base = d - reinterpret_cast<s64>(base);
        if (base && FitsS8(from_base)) {
            EmitByte(static_cast<u8>(0x40 | r | 3));
            EmitByte(static_cast<u8>(from_base));
            return;
        }
        const s64 rel = d - (reinterpret_cast<s64>(GetWritePointer()) + 5 + immediate_bytes);
        if (FitsS32(rel)) {
            EmitByte(static_cast<u8>(r | 5));
            EmitU32(static_cast<u32>(rel));
            return;
        }
        if (base && FitsS32(from_base)) {
            EmitByte(static_cast<u8>(0x80 | r | 3));
            EmitU32(static_cast<u32>(from_base));
            return;
        }
        // The last form sign-extends its 32 bits: any other address would be silently wrong code.
        if (!FitsS32(d)) EmitterFail("Absolute address out of 32-bit, RIP and base reach");
        EmitByte(static_cast<u8>(r | 4));
        EmitByte(0x25);
        EmitU32(static_cast<u32>(d));
        return;
    }
    if (!FitsS32(d)) EmitterFail("Displacement out of 32-bit reach");
    if (!m.NeedsSib()) {
        const u32 low = m.index.Low3();
        const u32 mod = ModFor(d, low);
        if (low == 4) {
            EmitByte(static_cast<u8>(mod << 6 | r | 4));
            EmitByte(static_cast<u8>(0x20 | low));
        } else {
            EmitByte(static_cast<u8>(mod << 6 | r | low));
        }
        EmitDisplacement(mod, d);
        return;
    }
    const u32 index_field = m.index.IsEmpty() ? 4 : m.index.Low3();
    const u32 sib_prefix = static_cast<u32>(m.scale) << 6 | index_field << 3;
    if (m.base.IsEmpty()) {
        EmitByte(static_cast<u8>(r | 4));
        EmitByte(static_cast<u8>(sib_prefix | 5));
        EmitU32(static_cast<u32>(d));
        return;
    }
    const u32 mod = ModFor(d, m.base.Low3());
    EmitByte(static_cast<u8>(mod << 6 | r | 4));
    EmitByte(static_cast<u8>(sib_prefix | m.base.Low3()));
    EmitDisplacement(mod, d);
}
