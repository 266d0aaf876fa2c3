// The SIMD encoder: legacy SSE (with three-operand emulation) or VEX, from one descriptor.

#include "common/emitter/EmitterSimd.h"
#include "common/emitter/EmitterInternal.h"

#include "common/Assertions.h"

#include <utility>

using namespace simd;
using namespace x86;

// Encodes SSE and AVX instructions from packed descriptors, in one of two forms chosen by this
// flag. With VEX the prefix carries an extra register, so dst can differ from both sources. A
// legacy instruction overwrites its first operand, so the entry points first copy a source into
// dst, using a move that matches the descriptor's domain, or reorder commutative sources to avoid
// the copy.
bool UseVexEncoding = false;

namespace {

// Indexed by the VEX pp value, so one descriptor field serves both encodings.
constexpr u8 kLegacyPrefix[4] = {0, 0x66, 0xF3, 0xF2};

bool IsWide(SimdDescriptor d, const EmitterRegister& reg, bool rm_is_64) {
    return (Has(d, WideReg) && reg.Is64()) || (Has(d, WideRm) && rm_is_64);
}

// Without a width-dependent flag, W is a fixed part of the opcode; otherwise it follows the
// operand width.
bool VexW(SimdDescriptor d, const EmitterRegister& reg, bool rm_is_64) {
    if (!Has(d, WideReg) && !Has(d, WideRm)) return Has(d, VexW1);
    return IsWide(d, reg, rm_is_64);
}

// The VEX prefix; r, x, b are bit 3 of the reg register, the index and the base or rm register.
void EmitVexPrefix(SimdDescriptor d, u32 r, u32 x, u32 b, u32 vvvv, bool w, bool l) {
    const u32 pp = PrefixOf(d);
    const u32 map = MapOf(d);
    // The two-byte form has no room for W, X, B or a map. The XOR flips just the fields stored
    // inverted: r 0, vvvv 1, l false and pp 1 give 0x09, written as 0xF1.
    if (map == Map0F && !w && !x && !b) {
        EmitByte(0xC5);
        EmitByte(static_cast<u8>((r << 7 | vvvv << 3 | (l ? 4 : 0) | pp) ^ 0xF8));
        return;
    }
    EmitByte(0xC4);
    EmitByte(static_cast<u8>((r << 7 | x << 6 | b << 5 | map) ^ 0xE0));
    EmitByte(static_cast<u8>(((w ? 1u : 0u) << 7 | vvvv << 3 | (l ? 4 : 0) | pp) ^ 0x78));
}

void EmitLegacyOpcode(SimdDescriptor d) {
    EmitByte(0x0F);
    if (MapOf(d) == Map0F38) EmitByte(0x38);
    else if (MapOf(d) == Map0F3A) EmitByte(0x3A);
    EmitByte(static_cast<u8>(Opcode(d)));
}

void EmitLegacyRR(SimdDescriptor d, EmitterRegister reg, EmitterRegister rm) {
    // The mandatory prefix has to come before REX, which must sit directly ahead of the opcode.
    if (const u8 p = kLegacyPrefix[PrefixOf(d)]) EmitByte(p);
    EmitRex(IsWide(d, reg, rm.Is64()), reg.Bit3(), 0, rm.Bit3(), reg.NeedsRex40() || rm.NeedsRex40());
    EmitLegacyOpcode(d);
    EmitByte(static_cast<u8>(0xC0 | reg.Low3() << 3 | rm.Low3()));
}

void EmitLegacyRM(SimdDescriptor d, EmitterRegister reg, const IndirectOperand& m, int extra) {
    if (const u8 p = kLegacyPrefix[PrefixOf(d)]) EmitByte(p);
    EmitRex(IsWide(d, reg, m.width == 8), reg.Bit3(), MemoryRexX(m), MemoryRexB(m), reg.NeedsRex40());
    EmitLegacyOpcode(d);
    EmitModRMMemory(reg.Low3(), m, extra);
}

SimdDescriptor MoveDescriptor(SimdDescriptor d) {
    switch (MoveOf(d)) {
    case MoveDQA: return MOVDQA.aligned_load;
    case MoveAPD: return MOVAPD.aligned_load;
    default: return MOVAPS.aligned_load;
    }
}

void ReportDestroyedSource() {
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "SSE4 auto mov would destroy the second source!");
}

} // namespace

void EmitSIMDImpl(SimdDescriptor d, EmitterRegister dst, EmitterRegister src1, EmitterRegister src2, int extra) {
    if (UseVexEncoding) {
        // Moves the high register into vvvv, which holds all four bits, so B stays 0 and the
        // two-byte prefix remains possible. Other maps need three bytes anyway.
        if (Has(d, Commutative) && MapOf(d) == Map0F && src2.IsHigh() && !src1.IsHigh()) std::swap(src1, src2);
        const u32 vvvv = Has(d, NoSecondSource) ? 0 : static_cast<u32>(src1.id) & 15;
        // src2 counts too, since dst may be a general register while the source is a YMM.
        const bool l = dst.width == 32 || src2.width == 32;
        EmitVexPrefix(d, dst.Bit3(), 0, src2.Bit3(), vvvv, VexW(d, dst, src2.Is64()), l);
        EmitByte(static_cast<u8>(Opcode(d)));
        EmitByte(static_cast<u8>(0xC0 | dst.Low3() << 3 | src2.Low3()));
        return;
    }
    if (Has(d, NoSecondSource)) src1 = dst;
    // Copying src1 into dst would destroy src2. Swapping makes src1 equal dst, so no copy is
    // needed.
    if (!dst.SameRegister(src1) && dst.SameRegister(src2)) {
        if (Has(d, Commutative)) std::swap(src1, src2);
        else ReportDestroyedSource();
    }
    if (!dst.SameRegister(src1)) EmitLegacyRR(MoveDescriptor(d), dst, src1);
    EmitLegacyRR(d, dst, src2);
}

void EmitSIMDImplMem(SimdDescriptor d, EmitterRegister dst, EmitterRegister src1, const IndirectOperand& m,
                     int extra) {
    if (UseVexEncoding) {
        const u32 vvvv = Has(d, NoSecondSource) ? 0 : static_cast<u32>(src1.id) & 15;
        EmitVexPrefix(d, dst.Bit3(), MemoryRexX(m), MemoryRexB(m), vvvv, VexW(d, dst, m.width == 8),
                      dst.width == 32);
        EmitByte(static_cast<u8>(Opcode(d)));
        EmitModRMMemory(dst.Low3(), m, extra);
        return;
    }
    if (Has(d, NoSecondSource)) src1 = dst;
    if (!dst.SameRegister(src1)) {
        if (Has(d, Commutative)) {
            // Loading m first makes a copy of src1 unnecessary; the count is 0 because this load
            // carries no immediate.
            EmitLegacyRM(MOVAPS.aligned_load, dst, m, 0);
            EmitLegacyRR(d, dst, src1);
            return;
        }
        EmitLegacyRR(MoveDescriptor(d), dst, src1);
    }
    EmitLegacyRM(d, dst, m, extra);
}

void EmitSIMDImplDigit(SimdDescriptor d, EmitterRegister dst, EmitterRegister src, int extra) {
    // The opcode extension rides in the reg field as a fake register; width 0 keeps it from
    // counting as 64-bit.
    const EmitterRegister digit{0, static_cast<s32>(DigitOf(d))};
    if (UseVexEncoding) {
        EmitVexPrefix(d, 0, 0, src.Bit3(), static_cast<u32>(dst.id) & 15, VexW(d, digit, src.Is64()),
                      src.width == 32);
        EmitByte(static_cast<u8>(Opcode(d)));
        EmitByte(static_cast<u8>(0xC0 | DigitOf(d) << 3 | src.Low3()));
        return;
    }
    if (!dst.SameRegister(src)) EmitLegacyRR(MoveDescriptor(d), dst, src);
    EmitLegacyRR(d, digit, dst);
}
