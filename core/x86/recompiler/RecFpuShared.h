#pragma once
// What the FPU's arithmetic units share: the operands of the FPU record, the control-word switch, the PS2
// adder's alignment, the zero-divisor path and the multiply fix of "FpuMulHack".

#include "core/x86/recompiler/RecCompile.h"

#include "common/emitter/EmitterSimd.h"

#include <vector>

namespace eerec::ops::fpu {
inline constexpr s32 kDivFlagsKeep = static_cast<s32>(0xFFFCFFFFu);
inline constexpr s32 kInvalidFlags = 0x20040, kDivideFlags = 0x10020, kCondition = 0x800000;

inline constexpr SimdDescriptor kAndPs = simd::Desc(simd::NoPrefix, simd::Map0F, 0x54, simd::MoveAPS, simd::Commutative),
                                      kOrPs = simd::Desc(simd::NoPrefix, simd::Map0F, 0x56, simd::MoveAPS, simd::Commutative),
                                      kXorPs = simd::Desc(simd::NoPrefix, simd::Map0F, 0x57, simd::MoveAPS, simd::Commutative);
// Lane 0 carries the guest value; lanes 1..3 are kept by AND and inverted by XOR.
alignas(16) inline constexpr u32 kMaxMask[4] = {0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
alignas(16) inline constexpr u32 kSignMask[4] = {0x80000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

inline u32 fs() { return rd(); }
inline u32 ft() { return rt(); }
inline u32 fd() { return sa(); }
inline u32 funct() { return g.code & 0x3F; }

IndirectOperand fpr(u32 r);
IndirectOperand fcr31();
IndirectOperand acc();
IndirectOperand acc_overflow();
IndirectOperand constant(const void* c);

// Runs the instruction's code under another control word when it differs from the FPU's: loads it at the
// start and the FPU's back at the end.
class ControlWordScope {
public:
    explicit ControlWordScope(u32 word);
    ~ControlWordScope();
    ControlWordScope(const ControlWordScope&) = delete;
    ControlWordScope& operator=(const ControlWordScope&) = delete;

private:
    u32 fpu_;
    bool switched_;
};
// The FPU's control word with round-to-nearest, for the square roots; the division's control word.
u32 nearest_control_word();
u32 division_control_word();

void join(std::vector<u8*>& jumps);

// The PS2 adder's alignment on the words in EAX (a) and EDX (b): the operand with the smaller exponent loses
// its low (difference - 1) bits, or all but its sign from a difference of 25. ECX and R8D are taken.
void align_words();

// The single in r compared with zero, as the host's compare sees it (denormals are zero under DAZ): the
// jump taken when it is not zero. t is taken.
u8* jump_unless_zero(EmitterRegister r, EmitterRegister t);
// fs zero sets the invalid flags, else the divide-by-zero flags. t is taken.
void zero_divisor_flags(EmitterRegister dividend, EmitterRegister t);
// r takes the sign of its single with magnitude 0x7FFFFFFF.
void signed_maximum(EmitterRegister r);

// FCR31's condition bit set when the flags of the compare just emitted hold the condition, else cleared.
void set_condition_from_flags(ConditionCode holds);

// Under "FpuMulHack", 0.25 (the single in a) times pi (in b), by their bits, gives the game's constant in a:
// the jump past the multiply goes to done. Nothing is emitted without the fix.
void multiply_fix(EmitterRegister a, EmitterRegister b, std::vector<u8*>& done);
} // namespace eerec::ops::fpu
