// The FPU operations that are integer work on the register bits: ABS.S, NEG.S, MAX.S, MIN.S and the
// compares; ADD.S, SUB.S and MUL.S on their common path (operands of ordinary exponents whose result needs
// no clamp or flush), which is the interpreter's fast path step for step, with its handler for the rest;
// and the call of the handler of the other arithmetic, which needs neither the PC nor a flushed register
// cache (it touches no general register and never leaves the block). ADD.S, SUB.S, MUL.S, MAX.S, MIN.S,
// ABS.S, NEG.S and the compares keep their registers in the XMM cache, so that a chain of them within a
// block stays in registers.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecFpuClamped.h"
#include "core/x86/recompiler/RecFpuFull.h"
#include "core/x86/recompiler/RecOps.h"
#include "core/x86/recompiler/Recompiler.h"
#include "core/x86/recompiler/XmmCache.h"

#include "common/emitter/EmitterSimd.h"
#include "core/ee/interpreter/R5900OpcodeTables.h"

#include <bit>
#include <vector>

using namespace x86;

namespace eerec::ops {
namespace {
constexpr s32 kOverUnder = 0xC000, kCondition = 0x800000, kMagnitude = 0x7FFFFFFF;
constexpr SimdDescriptor kAddSd = Desc(PF2, Map0F, 0x58), kMulSd = Desc(PF2, Map0F, 0x59),
                          kSubSd = Desc(PF2, Map0F, 0x5C), kAndPd = Desc(P66, Map0F, 0x54, MoveAPD, Commutative);

u32 fs() { return rd(); }
u32 ft() { return rt(); }
u32 fd() { return sa(); }
IndirectOperand fpr(u32 r) {
    return state_op(&fpuRegs.fpr[r], 4);
}
IndirectOperand fcr31() {
    return state_op(&fpuRegs.fcr[31], 4);
}
// The console's FPU words compiled here that set O and U on every path without reading them: the
// arithmetic (its handler writes both), the sign operations and MAX.S and MIN.S; and the compares, which
// neither read nor write them and never leave the block. Under the fast unit of the clamp settings none.
bool writes_over_under(u32 w) {
    if ((w >> 26) != 17 || ((w >> 21) & 0x1F) != 16 || fpu_clamped_unit()) return false;
    switch (w & 0x3F) {
    case 0: case 1: case 2: return !fpu_full_mode();
    case 5: case 7: case 40: case 41: return true;
    default: return false;
    }
}
bool is_compare(u32 w) {
    return (w >> 26) == 17 && ((w >> 21) & 0x1F) == 16 && (w & 0x39) == 0x30 && !fpu_clamped_unit() &&
           !fpu_full_mode();
}
// Whether the block keeps the FPU registers known to be ordinary (g.fpr_ordinary) past this word: not in
// step mode, whose differential needs every block to run to its end.
bool keeps_ordinary_facts() {
    return !eeRecOptions.step_blocks;
}
// The most one arithmetic word emits with its handler's path.
constexpr size_t kFpuWordBytes = 2048;
// A result that neither clamps nor flushes clears O and U; their sticky copies stay. Nothing is emitted
// where a later word of the block sets them again on every path with only compares between, which
// nothing can see in between (the handler's path of this word rejoins before that word).
void clear_over_under() {
    for (u32 ahead = 1; ahead <= 8; ahead++) {
        const std::optional<u32> w = word_compiled_next(ahead, kFpuWordBytes);
        if (!w || writes_over_under(*w)) {
            if (w) return;
            break;
        }
        if (!is_compare(*w)) break;
    }
    EmitAluMemImm(x86::AND, fcr31(), ~kOverUnder);
}

// The order of sign and magnitude, -0 below +0, as a signed word: a negative value's magnitude bits
// inverted. From the register in src into dst.
void sign_magnitude_order(EmitterRegister dst, EmitterRegister src) {
    EmitMovRegReg(dst, src);
    EmitShiftRegImm(x86::SAR, dst, 31);
    EmitAluRegImm(x86::AND, dst, kMagnitude);
    EmitAluRegReg(x86::XOR, dst, src);
}
// The operands fs and ft of the FPU words that compile on the XMM cache, and their destination fd: in the
// cache where its pool holds the three, else in memory with the cache written back. The handler's side
// path stores what the cache holds modified as it was before fd was taken, and reloads every held register
// after the call.
struct FpuOperands {
    bool cached = false;
    EmitterRegister s, t, d;
    XmmWritebacks home;
    explicit FpuOperands(bool reads_ft = true, bool writes_fd = true) {
        if (CacheXmmPool(GetCallingConvention()).count < 3) {
            _flushXmmRegs();
            return;
        }
        cached = true;
        s = _allocXmmReg(kXmmFpr + fs(), RegRead);
        if (reads_ft) t = _allocXmmReg(kXmmFpr + ft(), RegRead);
        home = _pendingXmmWritebacks();
        if (writes_fd) d = _allocXmmReg(kXmmFpr + fd(), RegWrite);
    }
    // An operand's bits into a general register.
    void fs_bits(EmitterRegister a) const {
        if (cached)
            EmitMOVQToGpr(a, s);
        else
            EmitMovLoad(a, fpr(fs()));
    }
    void ft_bits(EmitterRegister b) const {
        if (cached)
            EmitMOVQToGpr(b, t);
        else
            EmitMovLoad(b, fpr(ft()));
    }
    void bits(EmitterRegister a, EmitterRegister b) const {
        fs_bits(a);
        ft_bits(b);
    }
    // The operands as singles into two scratch XMM registers.
    void values(EmitterRegister a, EmitterRegister b) const {
        if (cached) {
            EmitSimdRegMove(MOVAPS_PAIR, a, s);
            EmitSimdRegMove(MOVAPS_PAIR, b, t);
        } else {
            EmitMOVDLoad(a, fpr(fs()));
            EmitMOVDLoad(b, fpr(ft()));
        }
    }
    void store_single(EmitterRegister x) const {
        if (cached)
            EmitMOVSS(d, d, x);
        else
            EmitMOVSSStore(fpr(fd()), x);
    }
    void store_bits(EmitterRegister r) const {
        if (cached)
            EmitMOVQFromGpr(d, r);
        else
            EmitMovStore(fpr(fd()), r);
    }
};

// dst = the bits of fs changed by op with a constant.
// In the cache, the same operation on the XMM register with the value in lane 0 of a constant (the other
// lanes of an FPU register mean nothing).
alignas(16) constexpr u32 kMagnitudeLane[4] = {0x7FFFFFFF, 0, 0, 0}, kSignLane[4] = {0x80000000, 0, 0, 0};
void sign_op(const AluObject& op, s32 value, const u32* lane) {
    const FpuOperands o(false, true);
    clear_over_under();
    // The exponent stays.
    fpr_fact_copied(fd(), fs());
    if (o.cached) {
        EmitSimdOp3Mem(op.PS, o.d, o.s, state_op(lane, 16));
        return;
    }
    o.fs_bits(EAX);
    EmitAluRegImm(op, EAX, value);
    o.store_bits(EAX);
}

// MAX.S (keep fs where its order is at least ft's) and MIN.S (at most).
void select(ConditionCode keep_fs) {
    const FpuOperands o;
    clear_over_under();
    // The result is one of the operands.
    const bool both = (g.fpr_ordinary >> fs() & 1) && (g.fpr_ordinary >> ft() & 1);
    g.fpr_ordinary = (g.fpr_ordinary & ~(1u << fd())) | u32{both} << fd();
    o.bits(EAX, EDX);
    sign_magnitude_order(ECX, EAX);
    sign_magnitude_order(R8D, EDX);
    EmitAluRegReg(x86::CMP, ECX, R8D);
    EmitCMOVccRegReg(keep_fs, EDX, EAX);
    o.store_bits(EDX);
}

// The compares' order: every zero exponent is zero, the rest go by sign and magnitude, as a signed word.
// The value's bits in EAX into dst; EAX is taken, EDX holds zero.
// A value known to be ordinary needs no test of its exponent.
void value_order(EmitterRegister dst, bool ordinary) {
    EmitMovRegReg(dst, EAX);
    EmitAluRegImm(x86::AND, dst, kMagnitude);
    if (!ordinary) {
        EmitTestRegImm(EAX, 0x7F800000);
        EmitCMOVccRegReg(CondE, dst, EDX);
    }
    EmitShiftRegImm(x86::SAR, EAX, 31);
    EmitAluRegReg(x86::XOR, dst, EAX);
    EmitAluRegReg(x86::SUB, dst, EAX);
}
void compare(ConditionCode holds) {
    const FpuOperands o(true, false);
    EmitAluRegReg(x86::XOR, EDX, EDX);
    o.fs_bits(EAX);
    value_order(ECX, g.fpr_ordinary >> fs() & 1);
    o.ft_bits(EAX);
    value_order(R8D, g.fpr_ordinary >> ft() & 1);
    EmitAluRegReg(x86::XOR, EAX, EAX);
    EmitAluRegReg(x86::CMP, ECX, R8D);
    EmitSETcc(holds, AL);
    EmitShiftRegImm(x86::SHL, EAX, 23);
    EmitAluMemImm(x86::AND, fcr31(), ~kCondition);
    EmitAluMemReg(x86::OR, fcr31(), EAX);
}
// To the slow path unless the word in r has an exponent of 1 to 254: one added to the exponent leaves a
// bit set above its lowest (0 and 255 wrap to 1 and 0). ECX is taken.
void need_ordinary(EmitterRegister r, std::vector<u8*>& slow) {
    EmitLea(ECX, MakeRegDispAddress(r.WithWidth(8), 0x800000), true);
    EmitTestRegImm(ECX, 0x7F000000);
    slow.push_back(EmitJccNear(CondE, 0));
}

// The single in XMM0, its bits also in EAX, to the slow path unless its exponent plus 2 has a bit of the
// mask set.
void result_exponent_check(s32 exponent_mask, std::vector<u8*>& slow) {
    EmitMOVQToGpr(RAX, XMM0);
    EmitLea(ECX, MakeRegDispAddress(RAX, 2 << 23), true);
    EmitTestRegImm(ECX, exponent_mask);
    slow.push_back(EmitJccNear(CondE, 0));
}

// The double in XMM0 truncated toward zero to float precision, as float bits in XMM0 and EAX. The
// conversion is exact for the exponents the mask leaves; the rest go to the slow path.
alignas(16) constexpr u64 kTruncate24[2] = {~u64{0x1FFFFFFF}, ~u64{0x1FFFFFFF}};
void truncated_result(s32 exponent_mask, std::vector<u8*>& slow) {
    EmitSimdOp3Mem(kAndPd, XMM0, XMM0, state_op(kTruncate24, 16));
    EmitCVTSD2SS(XMM0, XMM0, XMM0);
    result_exponent_check(exponent_mask, slow);
}

void fpu_handler_call_here() {
    EmitMovMemImm(state_op(&cpuRegs.code, 4), static_cast<s32>(g.code));
    EmitCallRegArgs(reinterpret_cast<const void*>(R5900GetOpcodeInfo(g.code).interpret));
}

// fd = fs + ft, fs - ft or fs * ft. The sum of operands at most 24 exponents apart is exact in a double,
// as is every product; the multiplier's short product (ft's mantissa bit 1 set and nothing below the
// result's last place) takes the slow path. The operands' bits go to the general registers for the tests
// and straight to the XMM registers for the value, so that a chain of operations waits only on the latter.
enum class Arith { Add, Sub, Mul };
// The double product of the singles in a and b into RAX; XMM1 and XMM2 are taken.
void double_product_bits(EmitterRegister a, EmitterRegister b) {
    EmitCVTSS2SD(XMM1, XMM1, a);
    EmitCVTSS2SD(XMM2, XMM2, b);
    EmitSimdOp3(kMulSd, XMM1, XMM1, XMM2);
    EmitMOVQToGpr(RAX, XMM1);
}
// The multiplier's short product (ft's mantissa bit 1 set, in EDX, and nothing below the result's last
// place) to the slow path; product() leaves the double product's bits in RAX.
template <typename Product>
void short_product_test(Product product, std::vector<u8*>& slow) {
    EmitTestRegImm(EDX, 2);
    u8* whole = EmitJccNear(CondE, 0);
    product();
    EmitTestRegImm(EAX, 0x1FFFFFFF);
    slow.push_back(EmitJccNear(CondE, 0));
    SetJump32Target(whole);
}
// Where the host rounds as the instruction says, the single operation truncating toward zero gives the
// exact result truncated, which is what the double path computes: one operation on the value's chain. The
// double product is made only for the multiplier's short-product test.
void arith_rounded(Arith op, const FpuOperands& o, std::vector<u8*>& slow) {
    EmitterRegister a = XMM1, b = XMM2;
    if (o.cached) {
        a = o.s;
        b = o.t;
    } else {
        EmitMOVDLoad(a, fpr(fs()));
        EmitMOVDLoad(b, fpr(ft()));
    }
    EmitScalarRounded(op == Arith::Mul ? ScalarArith::Mul : op == Arith::Sub ? ScalarArith::Sub : ScalarArith::Add,
                      false, EmbeddedRounding::TowardZero, XMM0, a, b);
    if (op == Arith::Mul) short_product_test([&] { double_product_bits(a, b); }, slow);
    result_exponent_check(op == Arith::Mul ? 0x7E000000 : 0x70000000, slow);
}

// The handler's path of a word that leaves fd and the operands it tested known to be ordinary: their words
// tested again after the call (in memory, where the call leaves them current), and the block left after
// the word where one is not, with every register home.
void ordinary_after_handler(u32 check, const PendingWritebacks& gprs) {
    std::vector<u8*> broken;
    for (u32 r = 0; r < 32; r++) {
        if (!(check >> r & 1)) continue;
        EmitMovLoad(EAX, fpr(r));
        need_ordinary(EAX, broken);
    }
    if (broken.empty()) return;
    u8* holds = EmitJccNear(Always, 0);
    for (u8* j : broken) SetJump32Target(j);
    _emitWritebacks(gprs);
    store_pc(g.code_pc + 4);
    g.exits.push_back({EmitJccNear(Always, 0), g.block_cycles});
    SetJump32Target(holds);
}

void arith(Arith op) {
    std::vector<u8*> slow;
    const FpuOperands o;
    const bool rounded = eeRecOptions.rounded_singles;
    const u32 known = g.fpr_ordinary, operands = 1u << fs() | 1u << ft();
    const bool s_known = known >> fs() & 1, t_known = known >> ft() & 1;
    // The product's tests need only ft's bits.
    if (op != Arith::Mul || !s_known) o.fs_bits(EAX);
    o.ft_bits(EDX);
    if (!rounded) o.values(XMM0, XMM1);
    // ft's sign does not matter to the tests: the value takes it from the XMM register.
    if (!s_known) need_ordinary(EAX, slow);
    if (!t_known) need_ordinary(EDX, slow);
    if (op != Arith::Mul) {
        // Magnitudes (the words less their sign) at most 24 << 23 apart.
        EmitLea(ECX, MakeBaseIndexOperand(RAX, RAX), true);
        EmitLea(R8D, MakeBaseIndexOperand(RDX, RDX), true);
        EmitAluRegReg(x86::SUB, RCX, R8);
        EmitAluRegImm(x86::ADD, RCX, 24 << 24);
        EmitAluRegImm(x86::CMP, RCX, 48 << 24);
        slow.push_back(EmitJccNear(CondAE, 0));
    }
    if (rounded) {
        arith_rounded(op, o, slow);
    } else {
        EmitCVTSS2SD(XMM0, XMM0, XMM0);
        EmitCVTSS2SD(XMM1, XMM1, XMM1);
        // fs + (-ft) is fs - ft exactly, signed zeros included.
        EmitSimdOp3(op == Arith::Mul ? kMulSd : op == Arith::Sub ? kSubSd : kAddSd, XMM0, XMM0, XMM1);
        if (op == Arith::Mul) short_product_test([] { EmitMOVQToGpr(RAX, XMM0); }, slow);
        truncated_result(op == Arith::Mul ? 0x7E000000 : 0x70000000, slow);
    }
    o.store_single(XMM0);
    clear_over_under();
    // The handler's path after the block's end.
    const u8* resume = GetWritePointer();
    const XmmWritebacks home = o.home, held = o.cached ? _heldXmmRegs() : XmmWritebacks{};
    const bool facts = keeps_ordinary_facts();
    const u32 check = facts ? (operands & ~known) | 1u << fd() : 0;
    const PendingWritebacks gprs = facts ? _pendingWritebacks() : PendingWritebacks{};
    if (facts) g.fpr_ordinary = known | operands | 1u << fd();
    add_cold_path(
        [=] {
            for (u8* j : slow) SetJump32Target(j);
            _emitXmmWritebacks(home);
            fpu_handler_call_here();
            _emitXmmReloads(held);
            ordinary_after_handler(check, gprs);
            EmitBranchRel(JMP, resume);
        },
        static_cast<u32>(std::popcount(home.slots) + std::popcount(held.slots) + 2 * std::popcount(check) +
                         std::popcount(gprs.slots) + 2 * std::popcount(gprs.consts) + 1));
}
} // namespace

// The full-precision unit and the clamped fast unit work on the registers in memory. The sign and order
// operations are the full-precision unit's as they are here.
bool compiled_by_unit(bool full_shares = false) {
    if (fpu_full_mode()) {
        if (full_shares) return false;
        _flushXmmRegs();
        return compile_fpu_full();
    }
    if (!fpu_clamped_unit()) return false;
    _flushXmmRegs();
    return compile_fpu_clamped();
}
void ADD_S() {
    if (!compiled_by_unit()) arith(Arith::Add);
}
void SUB_S() {
    if (!compiled_by_unit()) arith(Arith::Sub);
}
void MUL_S() {
    if (!compiled_by_unit()) arith(Arith::Mul);
}

void ABS_S() {
    if (!compiled_by_unit(true)) sign_op(x86::AND, kMagnitude, kMagnitudeLane);
}
void NEG_S() {
    if (!compiled_by_unit(true)) sign_op(x86::XOR, static_cast<s32>(0x80000000u), kSignLane);
}
void MAX_S() {
    if (!compiled_by_unit(true)) select(CondGE);
}
void MIN_S() {
    if (!compiled_by_unit(true)) select(CondLE);
}
void C_F() { EmitAluMemImm(x86::AND, fcr31(), ~kCondition); }
void C_EQ() {
    if (!compiled_by_unit()) compare(CondE);
}
void C_LT() {
    if (!compiled_by_unit()) compare(CondL);
}
void C_LE() {
    if (!compiled_by_unit()) compare(CondLE);
}

bool keeps_fpr_facts(u32 w, bool native) {
    const u32 op = w >> 26;
    if (op == 49) return false; // LWC1
    if (op != 17) return native;
    const bool mov_s = ((w >> 21) & 0x1F) == 16 && (w & 0x3F) == 6;
    return native && (writes_over_under(w) || is_compare(w) || mov_s);
}

// The handler reads and writes the FPU record: what the cache holds modified is stored first and every
// held register loaded again after the call, so that a cached destination takes the handler's result and
// the chain goes on in registers.
void fpu_handler_call() {
    if (compiled_by_unit()) return;
    _emitXmmWritebacks(_pendingXmmWritebacks());
    fpu_handler_call_here();
    _emitXmmReloads();
}

} // namespace eerec::ops
