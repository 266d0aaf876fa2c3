// The lower executor: memory, integer, flag, branch, move, divider, random, XGKICK and elementary functions.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/VuDividerRounding.h"
#include "common/VuElementaryFunctions.h"
#include "runtime/vucpu/vu_internal.h"

namespace hostvu {
namespace {

// Picks the executor for the lower word of an instruction pair and carries that instruction out.
// vu_lower_executor selects by the top seven bits, then by the low six, then through third_table.
// Executors write VF, VI and R straight into the state; the run loop's issue step then takes back
// the VF and VI results named by the decoder and queues them with their latency. Memory stores,
// flag settings, Q, P, jumps and XGKICK go through the shared vu_ calls instead. Operands are read
// as they stand at that moment, so stalls have to be over before an executor runs.
uint32_t is_of(uint32_t w) { return (w >> 11) & 15; }
uint32_t it_of(uint32_t w) { return (w >> 16) & 15; }
uint32_t fs_of(uint32_t w) { return (w >> 11) & 31; }
uint32_t ft_of(uint32_t w) { return (w >> 16) & 31; }
uint32_t fsf_of(uint32_t w) { return (w >> 21) & 3; }
uint32_t ftf_of(uint32_t w) { return (w >> 23) & 3; }
// Shifting left by 21 puts bit 10 in the sign position, so the field reads as -1024 to 1023: 0x7FF
// gives -1.
int32_t imm11(uint32_t w) { return int32_t(w << 21) >> 21; }
// Bit 21 of the word becomes bit 11 of the result, which is unsigned, 0 to 4095.
uint32_t imm12(uint32_t w) { return (w & 0x7FF) | (((w >> 21) & 1) << 11); }
// The four bits that hold the destination mask in other instructions supply bits 11 to 14 here;
// the result is unsigned, up to 0x7FFF.
uint32_t imm15(uint32_t w) { return (w & 0x7FF) | (((w >> 21) & 15) << 11); }
// Bits 6 to 10 as a signed value, -16 to 15: a field of 0x1F gives -1.
int32_t imm5(uint32_t w) { return int32_t(w << 21) >> 27; }

// VI registers hold 16-bit values sign-extended to 32 bits, so 0x7FFF + 1 is kept as 0xFFFF8000
// and compares as -32768. Writes to register 0 are dropped.
void set_vi(HostVuState& s, uint32_t r, uint32_t v) {
    if (r) s.vi[r] = sext16(v);
}

// The quadword at a quadword address, or null when it lies outside data memory.
uint8_t* quadword(HostVuState& s, uint32_t qaddr) {
    if (!s.data || s.data_size < 16) return nullptr;
    // The mask wraps addresses when the size is a power of two: with 0x4000 bytes, quadword 0x400
    // lands at 0. For another size the range test below still applies: with 24 bytes, address 16
    // passes the mask but would end at 32, which yields null.
    const uint32_t a = (qaddr * 16) & (s.data_size - 1);
    return a + 16 <= s.data_size ? s.data + a : nullptr;
}
// Wraps like quadword but makes no range test; retire checks the address again before it writes. A
// size of zero is handled apart because size - 1 would then be a mask of all ones.
uint32_t address_of(HostVuState& s, uint32_t qaddr) { return s.data_size ? (qaddr * 16) & (s.data_size - 1) : 0; }

// Reads memory at issue. A store from the preceding pair is already there, since it falls due in
// the tick between the two. Without a valid quadword the register keeps its value.
void load(HostVuState& s, uint32_t w, uint32_t qaddr) {
    const uint32_t ft = ft_of(w), mask = dest_mask(w);
    const uint8_t* q = quadword(s, qaddr);
    if (!q || !ft) return;
    for (int i = 0; i < 4; ++i)
        if (has_field(mask, i)) std::memcpy(&s.vf[ft].f[i], q + 4 * i, 4);
}
// The register is copied into the queue now, so later writes to it do not change what reaches
// memory.
void store(HostVuState& s, uint32_t w, uint32_t qaddr) {
    vu_queue_store(s, address_of(s, qaddr), s.vf[fs_of(w)].f, uint8_t(dest_mask(w)));
}
// The 16-bit value of the first destination field.
uint32_t load_word(HostVuState& s, uint32_t w, uint32_t qaddr) {
    const uint8_t* q = quadword(s, qaddr);
    if (!q) return 0;
    const uint32_t mask = dest_mask(w);
    // x is tried first: a mask of 0110 reads y, the word at byte offset 4, and ignores z. An empty
    // mask gives 0.
    for (int i = 0; i < 4; ++i)
        if (has_field(mask, i)) {
            uint32_t v;
            std::memcpy(&v, q + 4 * i, 4);
            return sext16(v);
        }
    return 0;
}
void store_word(HostVuState& s, uint32_t w, uint32_t qaddr, uint32_t value) {
    // The value goes out zero-extended in each word, so a VI of 0xFFFF8000 is stored as
    // 0x00008000; the mask picks the words written.
    const uint32_t words[4] = {value & 0xFFFF, value & 0xFFFF, value & 0xFFFF, value & 0xFFFF};
    vu_queue_store(s, address_of(s, qaddr), words, uint8_t(dest_mask(w)));
}

// Branches read VI through the bypass: right after an integer result the register still reads as before.
uint32_t vi_branch(const HostVuState& s, uint32_t r) {
    // issue clears bypass_valid after the lower executor has run, so the old value lasts for
    // exactly the next pair. If a register goes from 5 to 4, a branch in that pair still sees 5.
    return s.bypass_valid && s.bypass_reg == r ? s.bypass_old : s.vi[r];
}
// tpc is still the address of the branch itself, because advance moves it after issue. The offset
// counts pairs from the following one: at 0x100, -1 gives 0x100 again.
uint32_t branch_target(const HostVuState& s, uint32_t w) { return uint32_t(int32_t(s.tpc + 8) + imm11(w) * 8); }

// A negative sum wraps as an unsigned number: base 0 with offset -1 reaches the last quadword of a
// 0x4000-byte memory, 0x3FF0.
void lq(HostVuState& s, uint32_t w) { load(s, w, s.vi[is_of(w)] + imm11(w)); }
// The base register sits in the it field here, since the bits of is belong to the source VF; isw
// takes its base from is.
void sq(HostVuState& s, uint32_t w) { store(s, w, s.vi[it_of(w)] + imm11(w)); }
void ilw(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), load_word(s, w, s.vi[is_of(w)] + imm11(w))); }
void isw(HostVuState& s, uint32_t w) { store_word(s, w, s.vi[is_of(w)] + imm11(w), s.vi[it_of(w)]); }
void iaddiu(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), s.vi[is_of(w)] + imm15(w)); }
void isubiu(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), s.vi[is_of(w)] - imm15(w)); }
// The clip tests have VI1 as their fixed destination. They see s.clip as last retired, not
// judgements still in the queue.
void fceq(HostVuState& s, uint32_t w) { s.vi[1] = (s.clip & 0xFFFFFF) == (w & 0xFFFFFF); }
void fcset(HostVuState& s, uint32_t w) { vu_queue_fcset(s, w & 0xFFFFFF); }
void fcand(HostVuState& s, uint32_t w) { s.vi[1] = (s.clip & w & 0xFFFFFF) != 0; }
// Gives 1 when each of the 24 bits is set in the clip flags, the immediate or both.
void fcor(HostVuState& s, uint32_t w) { s.vi[1] = ((s.clip | w) & 0xFFFFFF) == 0xFFFFFF; }
void fseq(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), (s.status & 0xFFF) == imm12(w)); }
// 0xFC0 keeps the sticky bits 6 to 11; the immediate's low six bits have no effect.
void fsset(HostVuState& s, uint32_t w) { vu_queue_fsset(s, imm12(w) & 0xFC0); }
void fsand(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), s.status & imm12(w)); }
void fsor(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), (s.status & 0xFFF) | imm12(w)); }
// Both sides are cut to 16 bits because VI is sign-extended: a MAC of 0x8000 would otherwise
// differ from 0xFFFF8000.
void fmeq(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), (s.mac & 0xFFFF) == (s.vi[is_of(w)] & 0xFFFF)); }
void fmand(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), s.mac & s.vi[is_of(w)]); }
void fmor(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), s.vi[is_of(w)] | s.mac); }
// Twelve bits cover the two latest clip judgements, six bits each.
void fcget(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), s.clip & 0xFFF); }
void b(HostVuState& s, uint32_t w) { vu_set_branch(s, branch_target(s, w)); }
void bal(HostVuState& s, uint32_t w) {
    // The link is a pair index, not a byte address, and skips the delay slot: at 0x100 it is 0x110
    // / 8 = 0x22. jr multiplies it by 8 again.
    set_vi(s, it_of(w), (s.tpc + 16) / 8);
    vu_set_branch(s, branch_target(s, w));
}
void jr(HostVuState& s, uint32_t w) { vu_set_branch(s, (vi_branch(s, is_of(w)) & 0xFFFF) * 8); }
// The link is written before the target is read: with it = is the jump goes to the link itself, the pair
// after the delay slot.
void jalr(HostVuState& s, uint32_t w) {
    const uint32_t link = (s.tpc + 16) / 8;
    // Register 0 is excluded because it does not take the link; with both fields 0 the target is
    // address 0. When the registers match, the bypassed old value plays no part.
    const uint32_t target = it_of(w) && it_of(w) == is_of(w) ? link * 8 : (vi_branch(s, is_of(w)) & 0xFFFF) * 8;
    set_vi(s, it_of(w), link);
    vu_set_branch(s, target);
}
// Cond 0 and 1 compare two registers; 2 to 5 test the is register against zero. Signed comparison
// works because VI values are sign-extended. A branch not taken leaves the branch state untouched.
template <int Cond>
void branch_if(HostVuState& s, uint32_t w) {
    const int32_t a = int32_t(vi_branch(s, is_of(w))), b = int32_t(vi_branch(s, it_of(w)));
    bool take;
    if constexpr (Cond == 0) take = a == b;
    else if constexpr (Cond == 1) take = a != b;
    else if constexpr (Cond == 2) take = a < 0;
    else if constexpr (Cond == 3) take = a > 0;
    else if constexpr (Cond == 4) take = a <= 0;
    else take = a >= 0;
    if (take) vu_set_branch(s, branch_target(s, w));
}

// The three-register forms take their destination from bits 6 to 9, while the immediate forms
// write the it register.
void iadd(HostVuState& s, uint32_t w) { set_vi(s, (w >> 6) & 15, s.vi[is_of(w)] + s.vi[it_of(w)]); }
void isub(HostVuState& s, uint32_t w) { set_vi(s, (w >> 6) & 15, s.vi[is_of(w)] - s.vi[it_of(w)]); }
void iaddi(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), s.vi[is_of(w)] + uint32_t(imm5(w))); }
void iand(HostVuState& s, uint32_t w) { set_vi(s, (w >> 6) & 15, s.vi[is_of(w)] & s.vi[it_of(w)]); }
void ior(HostVuState& s, uint32_t w) { set_vi(s, (w >> 6) & 15, s.vi[is_of(w)] | s.vi[it_of(w)]); }

void fill(HostVuState& s, uint32_t w, uint32_t value) {
    const uint32_t ft = ft_of(w), mask = dest_mask(w);
    if (!ft) return;
    for (int i = 0; i < 4; ++i)
        if (has_field(mask, i)) s.vf[ft].f[i] = value;
}
void move(HostVuState& s, uint32_t w) {
    const uint32_t ft = ft_of(w), mask = dest_mask(w);
    const VuVector v = s.vf[fs_of(w)];
    if (!ft) return;
    for (int i = 0; i < 4; ++i)
        if (has_field(mask, i)) s.vf[ft].f[i] = v.f[i];
}
// Rotates by one field, so (1, 2, 3, 4) becomes (2, 3, 4, 1). The source is copied first because
// with fs = ft the new x would be written before w reads the old one.
void mr32(HostVuState& s, uint32_t w) {
    const uint32_t ft = ft_of(w), mask = dest_mask(w);
    const VuVector v = s.vf[fs_of(w)];
    if (!ft) return;
    for (int i = 0; i < 4; ++i)
        if (has_field(mask, i)) s.vf[ft].f[i] = v.f[(i + 1) & 3];
}
// The address is used before the increment: from 5 it loads quadword 5 and leaves 6. With register
// 0 the increment is dropped.
void lqi(HostVuState& s, uint32_t w) {
    const uint32_t is = is_of(w);
    load(s, w, s.vi[is]);
    set_vi(s, is, s.vi[is] + 1);
}
void sqi(HostVuState& s, uint32_t w) {
    const uint32_t it = it_of(w);
    store(s, w, s.vi[it]);
    set_vi(s, it, s.vi[it] + 1);
}
// The decrement comes first, so from 5 it loads quadword 4 and leaves 4.
void lqd(HostVuState& s, uint32_t w) {
    const uint32_t is = is_of(w);
    set_vi(s, is, s.vi[is] - 1);
    load(s, w, s.vi[is]);
}
void sqd(HostVuState& s, uint32_t w) {
    const uint32_t it = it_of(w);
    set_vi(s, it, s.vi[it] - 1);
    store(s, w, s.vi[it]);
}

uint32_t signed_max(uint32_t sign) { return (sign & 0x80000000u) | kMaxFinite; }

// The divider rounds once to nearest; operands are clamped, so only zeros fall outside its reach.
float rounded_or(std::optional<float> nearest, float otherwise) { return nearest ? *nearest : otherwise; }

void div(HostVuState& s, uint32_t w) {
    const float a = clamped(s.vf[fs_of(w)].f[fsf_of(w)]), b = clamped(s.vf[ft_of(w)].f[ftf_of(w)]);
    if (b != 0.0f)
        vu_queue_q(s, as_bits(rounded_or(a != 0.0f ? vu_divider::quotient(a, b) : std::nullopt, a / b)), 0, 7);
    else
        vu_queue_q(s, signed_max(as_bits(a) ^ as_bits(b)), a != 0.0f ? kStatusD : kStatusI, 7);
}
void sqrt_op(HostVuState& s, uint32_t w) {
    const float b = clamped(s.vf[ft_of(w)].f[ftf_of(w)]);
    const float root = rounded_or(b != 0.0f ? vu_divider::root(b) : std::nullopt, std::sqrt(std::fabs(b)));
    vu_queue_q(s, as_bits(root), b < 0.0f ? kStatusI : 0, 7);
}
void rsqrt(HostVuState& s, uint32_t w) {
    const float a = clamped(s.vf[fs_of(w)].f[fsf_of(w)]), b = clamped(s.vf[ft_of(w)].f[ftf_of(w)]);
    const float root = std::sqrt(std::fabs(b));
    if (root != 0.0f)
        vu_queue_q(s, as_bits(rounded_or(a != 0.0f ? vu_divider::root_quotient(a, b) : std::nullopt, a / root)),
                   b < 0.0f ? kStatusI : 0, 13);
    else
        vu_queue_q(s, signed_max(as_bits(a)), a != 0.0f ? kStatusD : kStatusI, 13);
}
// Nothing is left to do here: issue_cycle has already held the pair back for Q or P.
void wait_nop(HostVuState&, uint32_t) {}
// Takes the low 16 bits of the raw pattern without conversion: 1.0, 0x3F800000, gives 0.
void mtir(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), s.vf[fs_of(w)].f[fsf_of(w)] & 0xFFFF); }
void mfir(HostVuState& s, uint32_t w) { fill(s, w, sext16(s.vi[is_of(w)])); }
void ilwr(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), load_word(s, w, s.vi[is_of(w)])); }
void iswr(HostVuState& s, uint32_t w) { store_word(s, w, s.vi[is_of(w)], s.vi[it_of(w)]); }
// A 23-bit shift register fed by bits 4 and 22. From a mantissa of 0x10 the shift gives 0x20 and
// the feedback 1, so R becomes 0x3F800021. The exponent of 1.0 keeps R in [1, 2); a mantissa of
// zero stays zero until rinit or rxor changes it.
void rnext(HostVuState& s, uint32_t w) {
    const uint32_t m = s.r & 0x7FFFFF;
    s.r = (((m << 1) | (((m >> 4) ^ (m >> 22)) & 1)) & 0x7FFFFF) | kOne;
    fill(s, w, s.r);
}
void rget(HostVuState& s, uint32_t w) { fill(s, w, s.r); }
void rinit(HostVuState& s, uint32_t w) { s.r = (s.vf[fs_of(w)].f[fsf_of(w)] & 0x7FFFFF) | kOne; }
void rxor(HostVuState& s, uint32_t w) { s.r = ((s.r ^ s.vf[fs_of(w)].f[fsf_of(w)]) & 0x7FFFFF) | kOne; }
void mfp(HostVuState& s, uint32_t w) { fill(s, w, s.p); }
void xtop(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), s.top & 0x3FF); }
void xitop(HostVuState& s, uint32_t w) { set_vi(s, it_of(w), s.itop & 0x3FF); }
// Starts the transfer only; xgkick_step copies the packet in the cycles that follow, so later
// stores can still reach quadwords not yet copied.
void xgkick(HostVuState& s, uint32_t w) { vu_start_xgkick(s, s.vi[is_of(w)]); }

// The elementary functions: the unit's own rules on the raw patterns of VF[fs], P after its latency.
template <vu_efu::Function F, uint32_t Latency>
void efu(HostVuState& s, uint32_t w) {
    vu_queue_p(s, vu_efu::evaluate(F, s.vf[fs_of(w)].f, fsf_of(w)), Latency);
}

// v joins bits 6 to 10 of the word with its lowest two bits, as vu_lower_executor builds it.
VuExecFn third_table(uint8_t unit, uint32_t v) {
    switch (v) {
    case 0x30: return &move;
    case 0x31: return &mr32;
    case 0x34: return &lqi;
    case 0x35: return &sqi;
    case 0x36: return &lqd;
    case 0x37: return &sqd;
    case 0x38: return &div;
    case 0x39: return &sqrt_op;
    case 0x3A: return &rsqrt;
    case 0x3B: return &wait_nop;
    case 0x3C: return &mtir;
    case 0x3D: return &mfir;
    case 0x3E: return &ilwr;
    case 0x3F: return &iswr;
    case 0x40: return &rnext;
    case 0x41: return &rget;
    case 0x42: return &rinit;
    case 0x43: return &rxor;
    case 0x68: return &xtop;
    case 0x69: return &xitop;
    default: break;
    }
    if (unit == 0) return nullptr; // the rest exist only on VU1
    switch (v) {
    case 0x64: return &mfp;
    case 0x6C: return &xgkick;
    case 0x70: return &efu<vu_efu::Function::Esadd, 11>;
    case 0x71: return &efu<vu_efu::Function::Ersadd, 18>;
    case 0x72: return &efu<vu_efu::Function::Eleng, 18>;
    case 0x73: return &efu<vu_efu::Function::Erleng, 24>;
    case 0x74: return &efu<vu_efu::Function::Eatanxy, 54>;
    case 0x75: return &efu<vu_efu::Function::Eatanxz, 54>;
    case 0x76: return &efu<vu_efu::Function::Esum, 12>;
    case 0x78: return &efu<vu_efu::Function::Esqrt, 12>;
    case 0x79: return &efu<vu_efu::Function::Ersqrt, 18>;
    case 0x7A: return &efu<vu_efu::Function::Ercpr, 12>;
    case 0x7B: return &wait_nop;
    case 0x7C: return &efu<vu_efu::Function::Esin, 29>;
    case 0x7D: return &efu<vu_efu::Function::Eatan, 54>;
    case 0x7E: return &efu<vu_efu::Function::Eexp, 44>;
    default: return nullptr;
    }
}

} // namespace

VuExecFn vu_lower_executor(uint8_t unit, uint32_t w) {
    // Zero would otherwise select lq and 0x8000033C move, both with register 0 and an empty mask,
    // so neither would have an effect.
    if (w == 0 || w == 0x8000033C) return &wait_nop;
    if (w > 0x81FFFFFF) return nullptr;
    switch (w >> 25) {
    case 0x00: return &lq;
    case 0x01: return &sq;
    case 0x04: return &ilw;
    case 0x05: return &isw;
    case 0x08: return &iaddiu;
    case 0x09: return &isubiu;
    case 0x10: return &fceq;
    case 0x11: return &fcset;
    case 0x12: return &fcand;
    case 0x13: return &fcor;
    case 0x14: return &fseq;
    case 0x15: return &fsset;
    case 0x16: return &fsand;
    case 0x17: return &fsor;
    case 0x18: return &fmeq;
    case 0x1A: return &fmand;
    case 0x1B: return &fmor;
    case 0x1C: return &fcget;
    case 0x20: return &b;
    case 0x21: return &bal;
    case 0x24: return &jr;
    case 0x25: return &jalr;
    case 0x28: return &branch_if<0>;
    case 0x29: return &branch_if<1>;
    case 0x2C: return &branch_if<2>;
    case 0x2D: return &branch_if<3>;
    case 0x2E: return &branch_if<4>;
    case 0x2F: return &branch_if<5>;
    case 0x40: break;
    default: return nullptr;
    }
    // Only the group with 0x40 in the top seven bits gets here; the low six bits now decide.
    switch (w & 63) {
    case 0x30: return &iadd;
    case 0x31: return &isub;
    case 0x32: return &iaddi;
    case 0x34: return &iand;
    case 0x35: return &ior;
    default: break;
    }
    if ((w & 63) < 0x3C) return nullptr;
    // Low bits 0x3C to 0x3F lead here. With 0x3D and 12 in bits 6 to 10, the index is 12 * 4 + 1 =
    // 0x31, mr32.
    return third_table(unit, ((w >> 6) & 31) * 4 + (w & 3));
}

} // namespace hostvu
