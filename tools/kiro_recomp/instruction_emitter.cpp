/*
 * Turns one decoded guest instruction into C++ text that does its work on the guest's state.
 * emit_instruction builds a Text from the caller's register forms, lets it try one section per
 * group of instructions and last the operation table, then writes back the forms that the
 * instruction leaves and carries the value facts past it. Instructions must therefore be emitted
 * in the order they run, as each text relies on the forms and facts left by those before it. Facts
 * that prove a result exact or in range select cheaper texts. The functions at the end answer
 * questions about an instruction, some by emitting it and searching the text.
 */
#include "tools/kiro_recomp/instruction_emitter.h"

#include "tools/kiro_recomp/quotient_bounds.h"
#include "tools/kiro_recomp/text_format.h"

#include <optional>
#include <algorithm>
#include <string_view>
#include <utility>

namespace kiro {

namespace {

// Sign-extends the low word of each named local to all 64 bits. Register 0 is skipped, as it has
// no local. This makes the text alone: the caller must also clear the registers' bits in its mask
// of word forms, or later reads would extend them again.
std::string widen_text(uint32_t regs) {
    std::string t;
    for (int r = 1; r < 32; ++r)
        if ((regs >> r) & 1) t += textf("r%d = uint64_t(int64_t(int32_t(r%d))); ", r, r);
    return t;
}

// The guest registers, as the current function holds them: in locals when cached, else in the context.
// Reads see the forms before the instruction; its writes change `after`.
struct Text {
    uint64_t cached = 0; // bits 0-31 general registers, 32-63 FPU registers
    // In the word form a local holds the register's low word zero-extended, while the guest's
    // register is that word sign-extended: a guest -1 is 0x00000000FFFFFFFF in the local. A reader
    // of all 64 bits has to extend it first, as sd and ud do.
    uint32_t word = 0;   // locals in the word form
    // Kept apart from word so that an instruction whose destination is also a source still reads
    // that source in its old form, whatever order the pieces of its text are built in.
    uint32_t after = 0;  // the forms once the instruction has run
    // A set bit takes the runtime call and the way out on a fault from the loads and stores
    // through that base, see checked.
    uint32_t direct = 0; // bases whose accesses a check before them found in plain RDRAM
    uint32_t rising = 0; // see RegisterForms
    // Points into the RegisterForms that this Text was built from, so the Text must not outlive
    // them. The wrappers below keep to this by using it while their argument or temporary is
    // alive.
    const ValueFacts* facts;
    const char* fcr31 = "c->fcr31"; // or the local that holds it
    bool overwritten = false;       // the O and U flags of this instruction are written again before a read
    std::string pass;               // see Fcr31Use
    HiLoAfter hilo = HiLoAfter::Read;
    explicit Text(const RegisterForms& f)
        : cached(f.cached), word(f.word), after(f.word), direct(f.direct), rising(f.rising), facts(&f.facts) {}
    // The form that leaves O and U alone on its fast path where they are overwritten, or where the pass's
    // end decides them.
    const char* keep() const { return overwritten || !pass.empty() ? "<false>" : ""; }
    // The same choice as a trailing template argument, for the forms whose first arguments are
    // their fast and slow operations, as in <fpu_scale_fast, false>.
    const char* keep_argument() const { return *keep() ? ", false" : ""; }
    // A quotient or root rounded in float registers (float_readers.h).
    const char* in_floats() const { return facts->read_as_float ? ", kFpuInFloats" : ""; }
    // FCR31's arguments of a form with a slow path: the pass it notes there, if any.
    std::string fcr31_args() const {
        return pass.empty() ? textf(", %s", fcr31) : textf(", %s, &fcr31_slow_pass, %s", fcr31, pass.c_str());
    }
    // Bit 0 of cached stands for HI/LO. Without the test of r, r0 would pass for a local whenever
    // HI/LO are cached.
    bool local(int r) const { return r != 0 && (cached >> r) & 1; }
    bool word_form(int r) const { return local(r) && (word >> r) & 1; }
    // The value is known to be a sign-extended word: r0, or a local in the word form.
    bool sign_extended(int r) const { return r == 0 || word_form(r); }
    bool local_f(int r) const { return (cached >> (32 + r)) & 1; }
    // Bit 0 (r0 is never cached) stands for the first pipeline's HI and LO.
    bool local_hilo() const { return cached & 1; }
    // Half 0 is the first pipeline's, which may sit in a local; half 1 is the second's and stays
    // in the context. The text can be assigned to as well as read.
    std::string lo(int k) const { return k == 0 && local_hilo() ? "lo0" : textf("c->lo.ud[%d]", k); }
    std::string hi(int k) const { return k == 0 && local_hilo() ? "hi0" : textf("c->hi.ud[%d]", k); }
    std::string fb(int r) const { return local_f(r) ? textf("f%d", r) : textf("fbits(c, %d)", r); }
    // A cached FPU register also keeps the exact value of its bits as a double (see fpu_value).
    std::string fdbl(int r) const {
        return local_f(r) ? textf("d%d", r) : textf("fpu_value(fbits(c, %d))", r);
    }
    // An exact form's operands: a known constant as literals, which the host folds into the operation (a
    // constant is a float of exponent 1-254, so its double is its value).
    bool constant_f(int r) const { return (facts->constant >> r) & 1; }
    std::string exact_bits(int r) const {
        return constant_f(r) ? textf("0x%08Xu", facts->constant_bits[r]) : fb(r);
    }
    // Written as an odd integer times a power of two, which needs no decimal point (nor the locale's).
    std::string exact_double(int r) const {
        if (!constant_f(r)) return fdbl(r);
        const uint32_t b = facts->constant_bits[r];
        // For the bits 0x3FC00000 (1.5) m is 0xC00000 with 22 trailing zeros, so the odd part is 3
        // and the exponent 127 - 150 + 22 = -1, which gives 0x3p-1. The 150 is the exponent's bias
        // of 127 plus the 23 mantissa bits. The leading one put in here is right for exponents 1
        // to 254; it also keeps m from being zero, for which __builtin_ctz is undefined.
        const uint32_t m = (b & 0x7FFFFFu) | 0x800000u;
        const int zeros = __builtin_ctz(m);
        return textf("%s0x%Xp%d", (b >> 31) ? "-" : "", m >> zeros, static_cast<int>((b >> 23) & 0xFF) - 150 + zeros);
    }
    std::string exact_pair(int r) const { return exact_bits(r) + ", " + exact_double(r); }
    // The two locals of a cached register change together, since later texts read whichever form
    // suits them. An f written alone would leave the next sum or compare the old value in d.
    std::string setf(int r, const std::string& e) const {
        return local_f(r) ? textf("f%d = %s; d%d = fpu_value(f%d);", r, e.c_str(), r, r)
                          : textf("set_f(c, %d, %s);", r, e.c_str());
    }
    // A compare of the exact values: every zero exponent is zero and exponent 255 a number, as on the console.
    std::string fpu_compare(const Instruction& in, const char* op) const {
        return textf("set_fpu_condition(%s, %s %s %s);", fcr31, exact_double(in.fs()).c_str(), op,
                     exact_double(in.ft()).c_str());
    }
    // An operand in both forms; a known constant as literals, so that the host keeps no register for it (a
    // loop's constants stay in theirs across the whole loop otherwise) and folds the tests of its bits.
    std::string fpair(int r) const { return constant_f(r) ? exact_pair(r) : fb(r) + ", " + fdbl(r); }
    // A result that the operation gives in both forms; args end before its double.
    std::string setf_both(int fd, const std::string& call, const std::string& tail) const {
        // call comes without its closing parenthesis: the double follows as the next argument, and
        // tail and the parenthesis after that. With the call "fpu_mul_d(f1, d1, f2, d2", fd 3 and
        // the tail ", fcr31" the text is f3 = fpu_mul_d(f1, d1, f2, d2, d3, fcr31); so the
        // operation fills d3 itself.
        if (local_f(fd)) return textf("f%d = %s, d%d%s);", fd, call.c_str(), fd, tail.c_str());
        // The context keeps the bits alone, so the double goes to a variable that ends with the
        // block.
        return textf("{ double unused; set_f(c, %d, %s, unused%s)); }", fd, call.c_str(), tail.c_str());
    }
    std::string setf_pair(const char* op, int fd, int fs, int ft) const {
        return setf_both(fd, textf("%s(%s, %s", op, fpair(fs).c_str(), fpair(ft).c_str()), fcr31_args());
    }
    // One-operand forms get FCR31 without the pass that fcr31_args may add.
    std::string setf_one(const char* op, int fd, int fs) const {
        return setf_both(fd, textf("%s(%s", op, fpair(fs).c_str()), textf(", %s", fcr31));
    }

    // The signed 64-bit reading. A word-form local goes through int32_t so that its bit 31 fills
    // the upper half: 0x80000000 reads as -2147483648, not as 2147483648. r0 becomes a literal
    // zero, which the host compiler can fold.
    std::string sd(int r) const {
        if (word_form(r)) return textf("int64_t(int32_t(r%d))", r);
        if (local(r)) return textf("int64_t(r%d)", r);
        return r ? textf("c->r[%d].sd[0]", r) : "int64_t(0)";
    }
    std::string ud(int r) const {
        if (word_form(r)) return textf("uint64_t(int64_t(int32_t(r%d)))", r);
        if (local(r)) return textf("r%d", r);
        return r ? textf("c->r[%d].ud[0]", r) : "uint64_t(0)";
    }
    // The low word is the same in both forms of a local, so neither this nor uw asks which form it
    // is in.
    std::string sw(int r) const {
        if (local(r)) return textf("int32_t(r%d)", r);
        return r ? textf("c->r[%d].sw[0]", r) : "int32_t(0)";
    }
    std::string uw(int r) const {
        if (local(r)) return textf("uint32_t(r%d)", r);
        return r ? textf("c->r[%d].uw[0]", r) : "uint32_t(0)";
    }
    // The 128-bit value comes from the context even where the lower half is cached. The caller
    // must have stored that half first; registers_in_context tells for which registers.
    std::string g(int r) { return textf("g(c, %d)", r); }
    // The result may use all 64 bits, so the register leaves the word form. For r0 the expression
    // is dropped together with the assignment.
    std::string set64(int rd, const std::string& e) {
        if (local(rd)) {
            after &= ~(1u << rd);
            return textf("r%d = uint64_t(%s);", rd, e.c_str());
        }
        after &= ~(1u << rd);
        return rd ? textf("c->r[%d].ud[0] = uint64_t(%s);", rd, e.c_str()) : "";
    }
    // A 32-bit result: a local keeps the word, zero-extended, until something needs all 64 bits.
    std::string set32(int rd, const std::string& e) {
        if (local(rd)) {
            after |= 1u << rd;
            return textf("r%d = uint64_t(uint32_t(%s));", rd, e.c_str());
        }
        after |= 1u << rd; // the context holds the sign-extended word
        // Assigning an int32_t to the signed half extends the sign, so the context's copy needs no
        // widening. For r0 the text is empty and e is dropped.
        return rd ? textf("c->r[%d].sd[0] = int32_t(%s);", rd, e.c_str()) : "";
    }
    // A sum or shift of zero-extended words whose result the facts keep below 2^32 is its own zero
    // extension: no truncation, so the host may fold it into an address.
    uint8_t bits_of(int r) const { return r == 0 ? 1 : facts->word_bits[r]; }
    // The local must be in the word form and its width must be known; a width of 0 stands for none
    // known.
    bool zero_extended(int r) const { return r != 0 && word_form(r) && bits_of(r) != 0; }
    // Unlike set32 this cuts nothing off. The caller must have made sure that rd is a local and
    // that e stays below 2^32, or stray upper bits would end up in a word-form local.
    std::string set_word(int rd, const std::string& e) {
        after |= 1u << rd;
        return textf("r%d = %s;", rd, e.c_str());
    }
    // Two words of at most 31 bits sum to at most 2^32 - 2, so nothing reaches bit 32. A width of
    // 32 on either side could carry and is refused.
    bool carry_free_add(int rd, int rs, int rt) const {
        return local(rd) && zero_extended(rs) && zero_extended(rt) && std::max(bits_of(rs), bits_of(rt)) < 32;
    }
    // A 30-bit word shifted by 2 just fills 32 bits and passes. Shifted by 3, its top bit would
    // survive in the 64-bit local, where set32 would have cut it off.
    bool carry_free_shift(int rd, int rt, int sa) const {
        return local(rd) && zero_extended(rt) && bits_of(rt) + sa <= 32;
    }
    // A bitwise result is a sign-extended word when both operands are.
    std::string set_bits(int rd, int rs, int rt, const char* op, bool invert = false) {
        const char* pre = invert ? "~(" : "";
        const char* post = invert ? ")" : "";
        if (sign_extended(rs) && sign_extended(rt))
            return set32(rd, textf("%s%s %s %s%s", pre, uw(rs).c_str(), op, uw(rt).c_str(), post));
        return set64(rd, textf("%s%s %s %s%s", pre, ud(rs).c_str(), op, ud(rt).c_str(), post));
    }
    // ORI and XORI zero-extend their immediate, so bits 16 and up of rs pass through unchanged and
    // a sign-extended word stays one. Otherwise all 64 bits must be kept.
    std::string set_bits_imm(int rt, int rs, const char* op, uint32_t imm) {
        if (sign_extended(rs)) return set32(rt, textf("%s %s 0x%Xu", uw(rs).c_str(), op, imm));
        return set64(rt, textf("%s %s 0x%Xu", ud(rs).c_str(), op, imm));
    }
    // MOVZ/MOVN: the destination keeps the word form only when both values have it.
    std::string set_if(int rd, int rs, const std::string& cond) {
        // A conditional move into r0 has no effect at all, so not even the test is emitted.
        if (!rd) return "";
        if (word_form(rd) && sign_extended(rs))
            return textf("if (%s) %s", cond.c_str(), set32(rd, uw(rs)).c_str());
        // When the condition fails rd keeps its old value, so a word-form rd is widened before the
        // test. Otherwise the two outcomes would leave the local in different forms while after
        // can record just one. The condition or the source may name rd itself: their texts read
        // its low word, which widening does not change.
        const std::string widen = word_form(rd) ? widen_text(1u << rd) : "";
        return widen + textf("if (%s) %s", cond.c_str(), set64(rd, ud(rs)).c_str());
    }
    std::string imm_s(const Instruction& in) { return textf("%d", in.simm()); }
    // The sum is 32-bit and unsigned, so a negative offset wraps to the right address: 0x1000 with
    // -4 gives 0xFFC.
    std::string addr(const Instruction& in) {
        return textf("uint32_t(%s + %s)", uw(in.rs).c_str(), imm_s(in).c_str());
    }

    // What the sections pass around: the instruction, and the Site text with its own address and
    // that of the branch it was given.
    struct Ctx {
        const Instruction& in;
        std::string site;
    };

    // An access with a mask (the quadword ones) takes the runtime's form even through a checked
    // base, since host_address applies no mask.
    bool checked(const Ctx& x, const char* mask) const { return !*mask && ((direct >> x.in.rs) & 1); }
    // A local in the word form is its own zero extension: the address needs no truncation first.
    std::string host_address(const Instruction& in) const {
        // Where the base was summed from such a word without truncation, the difference is the index.
        if (const int by = facts->offset_from[in.rs]; word_form(in.rs) && by && by != in.rs && zero_extended(by))
            return textf("rdram + r%d + int64_t(r%d - r%d) + int64_t(%d)", by, in.rs, by, in.simm());
        // The offset is added in 64 bits and does not wrap at 2^32 as in addr. That relies on the
        // check of the base made before the access.
        if (word_form(in.rs)) return textf("rdram + r%d + int64_t(%d)", in.rs, in.simm());
        // A register outside the word form may hold bits above 31, so its low word is taken first.
        return textf("rdram + uint64_t(%s) + int64_t(%d)", uw(in.rs).c_str(), in.simm());
    }
    // assign is text that finds the loaded value in v. It stands after the read and its way out,
    // so a failed read leaves the destination as it was. The read is emitted even when assign is
    // empty, as for a load into r0, because it can still fault.
    std::string load(const Ctx& x, const char* type, const std::string& assign, const char* mask = "") {
        if (checked(x, mask))
            return textf("{ const %s v = ram_at<%s>(%s); %s }", type, type, host_address(x.in).c_str(),
                         assign.c_str());
        return textf(
            "{ const uint32_t a = %s%s; %s v; if (!read<%s>(rdram, c, rt, a, v, %s)) goto kiro_exit; %s }",
            addr(x.in).c_str(), mask, type, type, x.site.c_str(), assign.c_str());
    }
    // The value is converted to the access's type, so a byte or halfword store may pass the whole
    // word: 0x1234 stored as uint8_t writes 0x34.
    std::string store(const Ctx& x, const char* type, const std::string& value, const char* mask = "") {
        if (checked(x, mask))
            return textf("ram_put<%s>(%s, %s(%s));", type, host_address(x.in).c_str(), type, value.c_str());
        return textf(
            "{ const uint32_t a = %s%s; if (!write<%s>(rdram, c, rt, a, %s(%s), %s)) goto kiro_exit; }",
            addr(x.in).c_str(), mask, type, type, value.c_str(), x.site.c_str());
    }
    // A signed add or subtract that raises the overflow exception and leaves the destination unchanged.
    std::string overflow(const Ctx& x, const char* type, const char* op, const std::string& a,
                         const std::string& b, const std::string& assign) {
        // assign finds the result in r and stands after the goto. With int32_t, 0x7FFFFFFF + 1
        // overflows, raises the exception and skips the assignment.
        return textf("{ %s r; if (__builtin_%s_overflow(%s, %s, &r)) { raise(c, kExcOverflow, %s); goto "
                     "kiro_exit; } %s }",
                     type, op, a.c_str(), b.c_str(), x.site.c_str(), assign.c_str());
    }
    std::string trap(const Ctx& x, const std::string& cond) {
        return textf("if (%s) { raise(c, kExcTrap, %s); goto kiro_exit; }", cond.c_str(), x.site.c_str());
    }
    // A lane operation of the 128-bit registers: the support header's function of the mnemonic's name.
    std::string mmi(std::string_view op, const Instruction& in) {
        // An rd of 0 drops the whole operation. That suits operations whose one result is rd,
        // which emit_by_table makes sure of before it comes here.
        return in.rd ? textf("set_g(c, %d, %.*s(%s, %s));", in.rd, int(op.size()), op.data(),
                             g(in.rs).c_str(), g(in.rt).c_str())
                     : "";
    }
    std::string mmi_shift(std::string_view op, const Instruction& in) {
        return in.rd ? textf("set_g(c, %d, %.*s(%s, %d));", in.rd, int(op.size()), op.data(),
                             g(in.rt).c_str(), in.sa)
                     : "";
    }
    std::string set_rd_g(const Instruction& in, const std::string& e) {
        return in.rd ? textf("set_g(c, %d, %s);", in.rd, e.c_str()) : "";
    }
    // Passes the bits alone. setf then derives the double of a cached fd from the result.
    std::string fpu3(const char* op, const Instruction& in) {
        return setf(in.fd(), textf("%s(%s, %s, %s)", op, fcr31, fb(in.fs()).c_str(), fb(in.ft()).c_str()));
    }
    // ACC stays in the context: its bits, and beside them the mark of an ACC that overflowed.
    std::string fpu_acc(const Instruction& in, const char* op) {
        return textf("set_acc(c, %s%s(%s, %s, %s, acc_overflowed(c)));", op, keep(), fpair(in.fs()).c_str(),
                     fpair(in.ft()).c_str(), fcr31);
    }
    // Both forms take the old ACC from the context; to_acc says whether the result goes back there
    // or into fd. The two support functions take their arguments in different orders, so a change
    // to one call cannot be copied to the other.
    std::string fpu_madd(const Instruction& in, bool sub, bool to_acc) {
        const char* s = sub ? "true" : "false";
        if (to_acc)
            return textf("set_acc(c, fpu_madda_d%s(accbits(c), %s, %s, %s, %s, acc_overflowed(c)));", keep(),
                         fpair(in.fs()).c_str(), fpair(in.ft()).c_str(), s, fcr31);
        return setf_both(in.fd(),
                         textf("fpu_madd_d%s(accbits(c), acc_overflowed(c), %s, %s, %s", keep(),
                               fpair(in.fs()).c_str(), fpair(in.ft()).c_str(), s),
                         textf(", %s", fcr31));
    }
    // src says where the second operand comes from, in emit_by_table's numbering: 0 the register
    // ft, 1 a single field of it, 2 Q, 3 I.
    std::string vu(const Instruction& in, const char* op, int src, bool to_acc) const {
        return textf("vu_fmac(c, VuOp::%s, %u, %d, %d, %d, %d, %d, %s);", op, in.vdest(), in.sa, in.rd, in.rt,
                     src, in.vbc(), to_acc ? "true" : "false");
    }
    static constexpr uint32_t kVu0Data = 0x11004000;
    // The register counts quadwords, so it is multiplied by 16, and the mask wraps the result
    // within 4096 bytes. An index of 0x101 gives 0x1010, masked to 0x010, and so the address
    // 0x11004010.
    std::string vu_mem(const char* vi_expr) {
        return textf("uint32_t(0x%08Xu + ((uint32_t(%s) * 16u) & 0xFF0u))", kVu0Data, vi_expr);
    }
    // VU0 has 16 integer registers; the fields that name them are five bits wide.
    std::string vi(int r) { return textf("c->vi[%d]", r & 15); }
    // Register 0 takes no write; the test looks at the masked number, so a field of 16 counts as 0
    // too. The cast keeps 16 bits: 0xFFFF + 1 stores 0.
    std::string set_vi(int r, const std::string& e) {
        return (r & 15) ? textf("c->vi[%d] = uint16_t(%s);", r & 15, e.c_str()) : "";
    }

    // Stores every cached register into the context, the word forms widened on the way, since the
    // context holds full 64-bit values. The locals themselves stay as they are, so after does not
    // change.
    std::string sync_out() const {
        std::string t;
        for (int r = 1; r < 32; ++r)
            if (word_form(r))
                t += textf("c->r[%d].ud[0] = widen_word(r%d); ", r, r);
            else if (local(r))
                t += textf("c->r[%d].ud[0] = r%d; ", r, r);
        for (int r = 0; r < 32; ++r)
            if (local_f(r)) t += textf("set_f(c, %d, f%d); ", r, r);
        if (local_hilo()) t += "c->lo.ud[0] = lo0; c->hi.ud[0] = hi0; ";
        return t;
    }
    // The opposite of sync_out. The general registers come back with all 64 bits, so no local is
    // in the word form afterwards, which is why after is cleared. The double of each FPU register
    // is derived anew from its bits.
    std::string sync_in() {
        std::string t;
        after = 0;
        for (int r = 1; r < 32; ++r)
            if (local(r)) t += textf(" r%d = c->r[%d].ud[0];", r, r);
        for (int r = 0; r < 32; ++r)
            if (local_f(r)) t += textf(" f%d = fbits(c, %d); d%d = fpu_value(f%d);", r, r, r, r);
        if (local_hilo()) t += " lo0 = c->lo.ud[0]; hi0 = c->hi.ud[0];";
        return t;
    }
    // Two sign-extended words are equal exactly when their low words are.
    std::string equal(int a, int b, const char* op) const {
        if (sign_extended(a) && sign_extended(b)) return textf("%s %s %s", uw(a).c_str(), op, uw(b).c_str());
        return textf("%s %s %s", ud(a).c_str(), op, ud(b).c_str());
    }
    std::string branch_condition(const Instruction& in);
    bool emit(const Instruction& in, uint32_t branch, std::string& out);
    // Each section answers nothing for an operation that is not its own, and leaves out alone. For
    // its own it sets out and answers true, also when the text is empty: an instruction without
    // effect is still a translated one.
    std::optional<bool> emit_integer(const Instruction& in, const Ctx& x, std::string& out);
    std::optional<bool> emit_memory(const Instruction& in, const Ctx& x, std::string& out);
    std::optional<bool> emit_mmi(const Instruction& in, const Ctx& x, std::string& out);
    std::optional<bool> emit_cop0(const Instruction& in, const Ctx& x, std::string& out);
    std::optional<bool> emit_cop1(const Instruction& in, const Ctx& x, std::string& out);
    std::optional<bool> emit_cop2(const Instruction& in, const Ctx& x, std::string& out);
    bool emit_by_table(const Instruction& in, std::string& out);
};

// The FMAC operation of a VU0 macro instruction, as the support header's VuOp names it: the mnemonic without
// its "v", its Q or I suffix and the "a" of a result in the accumulator. Empty when it is no such operation.
const char* vu_fmac_operation(const Instruction& in) {
    using namespace operand;
    // Matches on the row's format and its exact reads and writes rather than on a list of
    // operations, so a row must be fs with one second operand, with or without ACC as input, into
    // fd or ACC.
    const OpFacts& f = op_facts(in.op);
    const bool vu = f.format == Format::Vu || f.format == Format::VuBc || f.format == Format::VuQ ||
                    f.format == Format::VuI;
    const uint16_t second = f.format == Format::VuQ || f.format == Format::VuI ? Cop : Ft;
    if (!vu || (f.reads & ~Acc) != (Fs | second) || (f.writes != Fd && f.writes != Acc)) return "";
    // The letters come off from the outside in, so the order of these steps matters. A mnemonic
    // like vmaddaq would lose its v, then the q, then the a of the accumulator, and end as madd.
    std::string_view m = op_mnemonic(in.op).substr(1);
    if (f.format == Format::VuQ || f.format == Format::VuI) m.remove_suffix(1);
    if (f.writes == Acc) m.remove_suffix(1);
    static constexpr std::pair<std::string_view, const char*> kNames[] = {
        {"add", "Add"}, {"sub", "Sub"},  {"madd", "Madd"}, {"msub", "Msub"},
        {"max", "Max"}, {"mini", "Min"}, {"mul", "Mul"},
    };
    for (const auto& [name, op] : kNames)
        if (m == name) return op;
    return "";
}

} // namespace

std::string hex32(uint32_t v) {
    return textf("0x%08Xu", v);
}

// This pair goes with each runtime access, exception and trap, so that a fault can be placed at
// its guest instruction. A branch of 0 means that none goes with it.
std::string site_text(const Instruction& in, uint32_t branch) {
    return textf("Site{%s, %s}", hex32(in.address).c_str(), branch ? hex32(branch).c_str() : "0u");
}

// The operations whose text follows from their row of the table alone.
bool Text::emit_by_table(const Instruction& in, std::string& out) {
    const OpFacts& f = op_facts(in.op);
    if (f.format == Format::MmiShift) {
        out = mmi_shift(op_mnemonic(in.op), in);
        return true;
    }
    if (f.format == Format::Mmi && f.writes == operand::Rd) {
        out = mmi(op_mnemonic(in.op), in);
        return true;
    }
    if (const char* op = vu_fmac_operation(in); *op) {
        const int source = f.format == Format::VuBc  ? 1
                           : f.format == Format::VuQ ? 2
                           : f.format == Format::VuI ? 3
                                                     : 0;
        out = vu(in, op, source, f.writes == operand::Acc);
        return true;
    }
    return false;
}

// Gives the test alone; jumping and running the delay slot are the caller's part. The likely forms
// share the test of the plain ones, from which they differ just in when the slot runs. The
// registers are read in their forms before the branch. An operation without a condition gives
// "false".
std::string Text::branch_condition(const Instruction& in) {
    switch (in.op) {
    case Op::BEQ:
    case Op::BEQL:
        // A register compared with itself is the usual way to write an unconditional branch, so
        // the text is a literal that the host compiler folds.
        return in.rs == in.rt ? "true" : equal(in.rs, in.rt, "==");
    case Op::BNE:
    case Op::BNEL:
        return in.rs == in.rt ? "false" : equal(in.rs, in.rt, "!=");
    case Op::BLEZ:
    case Op::BLEZL:
        // These tests look at the sign of the full 64-bit register, which sd restores for a
        // word-form local. Testing the zero-extended local directly would take every negative word
        // for a positive one.
        return textf("%s <= 0", sd(in.rs).c_str());
    case Op::BGTZ:
    case Op::BGTZL:
        return textf("%s > 0", sd(in.rs).c_str());
    case Op::BLTZ:
    case Op::BLTZL:
    case Op::BLTZAL:
    case Op::BLTZALL:
        return textf("%s < 0", sd(in.rs).c_str());
    case Op::BGEZ:
    case Op::BGEZL:
    case Op::BGEZAL:
    case Op::BGEZALL:
        return textf("%s >= 0", sd(in.rs).c_str());
    case Op::BC0F:
    case Op::BC0FL:
        return "!cop0_condition(rdram, c, rt)";
    case Op::BC0T:
    case Op::BC0TL:
        return "cop0_condition(rdram, c, rt)";
    case Op::BC1F:
    case Op::BC1FL:
        return textf("!fpu_condition(%s)", fcr31);
    case Op::BC1T:
    case Op::BC1TL:
        return textf("fpu_condition(%s)", fcr31);
    case Op::BC2F:
    case Op::BC2FL:
        return "(c->vpu_stat & 1u) == 0"; // VU0 runs to its end inside the call
    case Op::BC2T:
    case Op::BC2TL:
        return "(c->vpu_stat & 1u) != 0";
    default:
        return "false";
    }
}

// The integer instructions; nothing for the others.
std::optional<bool> Text::emit_integer(const Instruction& in, const Ctx& x, std::string& out) {
    // In this section a 32-bit operation reads low words and ends in set32, a 64-bit one reads sd
    // or ud and ends in set64. The choice decides the destination's form, so the two must not be
    // mixed.
    const int rs = in.rs, rt = in.rt, rd = in.rd, sa = in.sa;
    const std::string& S = x.site;
    switch (in.op) {
    case Op::SLL:
        // The all-zero word is the guest's nop, a shift of r0 into r0.
        out = (in.word == 0)                 ? ""
              : carry_free_shift(rd, rt, sa) ? set_word(rd, textf("r%d << %d", rt, sa))
                                             : set32(rd, uw(rt) + textf(" << %d", sa));
        return true;
    case Op::SRL:
        // The operand is 32 bits wide, so zeros come in at bit 31: 0x80000000 shifted by 4 gives
        // 0x08000000. SRA below shifts the signed word and gives 0xF8000000.
        out = set32(rd, uw(rt) + textf(" >> %d", sa));
        return true;
    case Op::SRA:
        out = set32(rd, sw(rt) + textf(" >> %d", sa));
        return true;
    case Op::SLLV:
        // The guest uses the low five bits of the count, so 33 shifts by 1. The mask is also
        // needed by the host, where shifting a 32-bit value by 32 or more is undefined. The 64-bit
        // shifts mask with 63 for the same reasons.
        out = set32(rd, textf("%s << (%s & 31)", uw(rt).c_str(), uw(rs).c_str()));
        return true;
    case Op::SRLV:
        out = set32(rd, textf("%s >> (%s & 31)", uw(rt).c_str(), uw(rs).c_str()));
        return true;
    case Op::SRAV:
        out = set32(rd, textf("%s >> (%s & 31)", sw(rt).c_str(), uw(rs).c_str()));
        return true;
    case Op::DSLLV:
        out = set64(rd, textf("%s << (%s & 63)", ud(rt).c_str(), uw(rs).c_str()));
        return true;
    case Op::DSRLV:
        out = set64(rd, textf("%s >> (%s & 63)", ud(rt).c_str(), uw(rs).c_str()));
        return true;
    case Op::DSRAV:
        out = set64(rd, textf("%s >> (%s & 63)", sd(rt).c_str(), uw(rs).c_str()));
        return true;
    case Op::DSLL:
        out = set64(rd, ud(rt) + textf(" << %d", sa));
        return true;
    case Op::DSRL:
        out = set64(rd, ud(rt) + textf(" >> %d", sa));
        return true;
    case Op::DSRA:
        out = set64(rd, sd(rt) + textf(" >> %d", sa));
        return true;
    case Op::DSLL32:
        // The field holds 0 to 31 and the operation adds 32 to it, which covers the counts from 32
        // to 63.
        out = set64(rd, ud(rt) + textf(" << %d", sa + 32));
        return true;
    case Op::DSRL32:
        out = set64(rd, ud(rt) + textf(" >> %d", sa + 32));
        return true;
    case Op::DSRA32:
        out = set64(rd, sd(rt) + textf(" >> %d", sa + 32));
        return true;
    case Op::MOVZ:
        out = set_if(rd, rs, ud(rt) + " == 0");
        return true;
    case Op::MOVN:
        out = set_if(rd, rs, ud(rt) + " != 0");
        return true;
    case Op::MFHI:
        out = set64(rd, hi(0));
        return true;
    case Op::MFLO:
        out = set64(rd, lo(0));
        return true;
    case Op::MTHI:
        out = hi(0) + " = " + ud(rs) + ";";
        return true;
    case Op::MTLO:
        out = lo(0) + " = " + ud(rs) + ";";
        return true;
    case Op::MFHI1:
        // The second pipeline's HI and LO have no locals, so these four moves name the context
        // directly.
        out = set64(rd, "c->hi.ud[1]");
        return true;
    case Op::MFLO1:
        out = set64(rd, "c->lo.ud[1]");
        return true;
    case Op::MTHI1:
        out = "c->hi.ud[1] = " + ud(rs) + ";";
        return true;
    case Op::MTLO1:
        out = "c->lo.ud[1] = " + ud(rs) + ";";
        return true;
    case Op::MULT:
    case Op::MULTU:
    case Op::MULT1:
    case Op::MULTU1:
    case Op::MADD:
    case Op::MADDU:
    case Op::MADD1:
    case Op::MADDU1: {
        const bool pipe1 =
            in.op == Op::MULT1 || in.op == Op::MULTU1 || in.op == Op::MADD1 || in.op == Op::MADDU1;
        const bool acc = in.op == Op::MADD || in.op == Op::MADDU || in.op == Op::MADD1 || in.op == Op::MADDU1;
        const bool u = in.op == Op::MULTU || in.op == Op::MULTU1 || in.op == Op::MADDU || in.op == Op::MADDU1;
        // Selects the HI/LO pair that receives the result: 1 for the second pipeline's forms, 0
        // for the others.
        const int k = pipe1 ? 1 : 0;
        // The shortcuts fit a plain product of the first pipeline alone. A multiply-add needs the
        // old HI/LO and its full sum, and hilo says nothing about the second pair.
        if (!acc && !pipe1 && hilo != HiLoAfter::Read) {
            // The low word alone keeps a chain of products 32 bits wide.
            const std::string w = "w = " + uw(rs) + " * " + uw(rt) + ";";
            // Nothing sees this product's HI/LO, so rd is all that is left to write. With an rd of
            // 0 the whole instruction goes.
            if (hilo == HiLoAfter::Dead) {
                out = rd ? "{ const uint32_t " + w + " " + set32(rd, "w") + " }" : "";
                return true;
            }
            // The low 32 bits of a product are the same for signed and unsigned operands, so w
            // serves both and just the high half needs two functions. HI stands as an expression
            // of its own, which the host compiler can drop where a later write replaces it unread.
            // rd comes last, because it may be rs or rt, which the high half still reads.
            out = textf("{ const uint32_t %s %s = uint64_t(int64_t(int32_t(w))); %s = uint64_t(%s(%s, %s)); %s }",
                        w.c_str(), lo(0).c_str(), hi(0).c_str(), u ? "multu_hi" : "mult_hi", uw(rs).c_str(),
                        uw(rt).c_str(), set32(rd, "w").c_str());
            return true;
        }
        const std::string call =
            acc ? textf("%s(%s, %s, %s, %s)", u ? "maddu" : "madd", lo(k).c_str(), hi(k).c_str(),
                        uw(rs).c_str(), uw(rt).c_str())
                : textf("%s(%s, %s)", u ? "multu" : "mult", uw(rs).c_str(), uw(rt).c_str());
        // These multiplies also put the low word into rd, for which an rd of 0 adds no text. Both
        // halves are complete in p before anything is assigned, so rd may name a source.
        out = textf("{ const HiLo p = %s; %s = uint64_t(p.lo); %s = uint64_t(p.hi); %s }", call.c_str(),
                    lo(k).c_str(), hi(k).c_str(), set32(rd, "p.lo").c_str());
        return true;
    }
    case Op::DIV:
    case Op::DIVU:
    case Op::DIV1:
    case Op::DIVU1: {
        // Unlike the multiplies, the divisions write no general register: the guest fetches the
        // quotient from LO and the remainder from HI.
        const int k = (in.op == Op::DIV1 || in.op == Op::DIVU1) ? 1 : 0;
        const bool u = in.op == Op::DIVU || in.op == Op::DIVU1;
        out = textf("{ const HiLo p = %s(%s, %s); %s = uint64_t(p.lo); %s = uint64_t(p.hi); }",
                    u ? "divu" : "div", uw(rs).c_str(), uw(rt).c_str(), lo(k).c_str(), hi(k).c_str());
        return true;
    }
    case Op::ADD:
        out = overflow(x, "int32_t", "add", sw(rs), sw(rt), set32(rd, "r"));
        return true;
    case Op::SUB:
        out = overflow(x, "int32_t", "sub", sw(rs), sw(rt), set32(rd, "r"));
        return true;
    case Op::DADD:
        out = overflow(x, "int64_t", "add", sd(rs), sd(rt), set64(rd, "r"));
        return true;
    case Op::DSUB:
        out = overflow(x, "int64_t", "sub", sd(rs), sd(rt), set64(rd, "r"));
        return true;
    case Op::ADDI:
        out = overflow(x, "int32_t", "add", sw(rs), imm_s(in), set32(rt, "r"));
        return true;
    case Op::DADDI:
        out = overflow(x, "int64_t", "add", sd(rs), "int64_t(" + imm_s(in) + ")", set64(rt, "r"));
        return true;
    case Op::ADDU:
        out = carry_free_add(rd, rs, rt) ? set_word(rd, textf("r%d + r%d", rs, rt)) : set32(rd, uw(rs) + " + " + uw(rt));
        return true;
    case Op::SUBU:
        // A difference may fall below zero, so it has no form without truncation, as the sum above
        // has.
        out = set32(rd, uw(rs) + " - " + uw(rt));
        return true;
    case Op::DADDU:
        out = set64(rd, ud(rs) + " + " + ud(rt));
        return true;
    case Op::DSUBU:
        out = set64(rd, ud(rs) + " - " + ud(rt));
        return true;
    case Op::AND:
        out = set_bits(rd, rs, rt, "&");
        return true;
    case Op::OR:
        out = set_bits(rd, rs, rt, "|");
        return true;
    case Op::XOR:
        out = set_bits(rd, rs, rt, "^");
        return true;
    case Op::NOR:
        out = set_bits(rd, rs, rt, "|", true);
        return true;
    case Op::SLT:
        // The compare takes all 64 bits, but its result is 0 or 1 and therefore a word: the
        // destination takes the word form even when the sources have none.
        out = set32(rd, sd(rs) + " < " + sd(rt));
        return true;
    case Op::SLTU:
        out = set32(rd, ud(rs) + " < " + ud(rt));
        return true;
    // A negative immediate prints as, say, -4u, which is 0xFFFFFFFC, and the 32-bit sum wraps to
    // the right word. The form without truncation is kept to positive steps for this reason: added
    // to a 64-bit local, 0xFFFFFFFC would carry into bit 32.
    case Op::ADDIU:
        // A rising base's step: the check keeps every value it takes below 2^32.
        if (rt == rs && in.simm() > 0 && (rising >> rs) & 1 && word_form(rs))
            out = set_word(rt, textf("r%d + %du", rs, static_cast<int>(in.simm())));
        else
            out = set32(rt, uw(rs) + textf(" + %du", static_cast<int>(in.simm())));
        return true;
    case Op::DADDIU:
        // The immediate passes through int64_t so that a negative one extends its sign over all 64
        // bits before the unsigned sum.
        out = set64(rt, ud(rs) + textf(" + uint64_t(int64_t(%d))", in.simm()));
        return true;
    case Op::SLTI:
        out = set32(rt, sd(rs) + textf(" < int64_t(%d)", in.simm()));
        return true;
    case Op::SLTIU:
        // The immediate is sign-extended first and compared as unsigned after that. So -1 stands
        // for the largest 64-bit value, and every register value but that one is below it.
        out = set32(rt, ud(rs) + textf(" < uint64_t(int64_t(%d))", in.simm()));
        return true;
    case Op::ANDI:
        // The zero-extended immediate clears everything above bit 15, so the result is a word
        // whatever rs held, and its low word is all that needs reading.
        out = set32(rt, uw(rs) + textf(" & 0x%Xu", in.uimm()));
        return true;
    case Op::ORI:
        out = set_bits_imm(rt, rs, "|", in.uimm());
        return true;
    case Op::XORI:
        out = set_bits_imm(rt, rs, "^", in.uimm());
        return true;
    case Op::LUI:
        // An immediate of 0x8000 gives 0x80000000. The local keeps it zero-extended in the word
        // form, and a later 64-bit read makes it 0xFFFFFFFF80000000.
        out = set32(rt, textf("0x%Xu", in.uimm() << 16));
        return true;
    case Op::MFSA:
        out = set64(rd, "c->sa");
        return true;
    case Op::MTSA:
        out = "c->sa = " + uw(rs) + " & 15u;"; // the register holds a byte count
        return true;
    case Op::MTSAB:
        // The low four bits of the register and of the immediate are combined by exclusive or: 5
        // in the register with an immediate of 3 gives a count of 6 bytes.
        out = textf("c->sa = (%s & 15u) ^ %uu;", uw(rs).c_str(), in.uimm() & 15);
        return true;
    case Op::MTSAH:
        // Here the count is in halfwords, so three bits of each side matter and the result is
        // doubled into bytes: 5 with an immediate of 1 gives 4 halfwords, that is 8.
        out = textf("c->sa = ((%s & 7u) ^ %uu) * 2u;", uw(rs).c_str(), in.uimm() & 7);
        return true;
    case Op::SYNC:
    case Op::CACHE:
    case Op::PREF:
    case Op::PMFHL_NONE:
    case Op::PMTHL_NONE:
        // An empty text with a true answer: these have nothing to do in the generated code but
        // count as handled, so no later section or table row is asked about them.
        out.clear();
        return true;
    // Every cached register goes out before the call and comes back after it, and sync_in leaves
    // no local in the word form. When syscall answers false the function returns at once; its
    // registers are in the context by then. The number passed on is the instruction's 20-bit code
    // field.
    case Op::SYSCALL:
        // The system call reads and writes the registers in the context.
        out = sync_out() +
              textf("if (!syscall(rdram, c, rt, %uu, %s)) return;", (in.word >> 6) & 0xFFFFF, S.c_str()) +
              sync_in();
        return true;
    case Op::BREAK:
        out = textf("break_trap(rdram, c, rt, %s); goto kiro_exit;", S.c_str());
        return true;
    case Op::TGE:
        out = trap(x, sd(rs) + " >= " + sd(rt));
        return true;
    case Op::TGEU:
        out = trap(x, ud(rs) + " >= " + ud(rt));
        return true;
    case Op::TLT:
        out = trap(x, sd(rs) + " < " + sd(rt));
        return true;
    case Op::TLTU:
        out = trap(x, ud(rs) + " < " + ud(rt));
        return true;
    case Op::TEQ:
        out = trap(x, ud(rs) + " == " + ud(rt));
        return true;
    case Op::TNE:
        out = trap(x, ud(rs) + " != " + ud(rt));
        return true;
    case Op::TGEI:
        out = trap(x, sd(rs) + textf(" >= int64_t(%d)", in.simm()));
        return true;
    case Op::TGEIU:
        out = trap(x, ud(rs) + textf(" >= uint64_t(int64_t(%d))", in.simm()));
        return true;
    case Op::TLTI:
        out = trap(x, sd(rs) + textf(" < int64_t(%d)", in.simm()));
        return true;
    case Op::TLTIU:
        out = trap(x, ud(rs) + textf(" < uint64_t(int64_t(%d))", in.simm()));
        return true;
    case Op::TEQI:
        out = trap(x, sd(rs) + textf(" == int64_t(%d)", in.simm()));
        return true;
    case Op::TNEI:
        out = trap(x, sd(rs) + textf(" != int64_t(%d)", in.simm()));
        return true;
    default:
        return std::nullopt;
    }
}

// The loads and stores instructions; nothing for the others.
std::optional<bool> Text::emit_memory(const Instruction& in, const Ctx& x, std::string& out) {
    const int rt = in.rt;
    const std::string& S = x.site;
    switch (in.op) {
    case Op::LB:
        // The byte is read unsigned and int8_t extends its sign: 0x80 becomes the word 0xFFFFFF80.
        // LBU leaves out that cast and gives 0x80.
        out = load(x, "uint8_t", set32(rt, "int8_t(v)"));
        return true;
    case Op::LBU:
        out = load(x, "uint8_t", set32(rt, "v"));
        return true;
    case Op::LH:
        out = load(x, "uint16_t", set32(rt, "int16_t(v)"));
        return true;
    case Op::LHU:
        out = load(x, "uint16_t", set32(rt, "v"));
        return true;
    case Op::LW:
    case Op::LL:
        // The bit for SC is set by the text after the read, so an LL that faults does not set it.
        out = load(x, "uint32_t", set32(rt, "v") + (in.op == Op::LL ? " ll_bit(c) = 1;" : ""));
        return true;
    case Op::LWU:
        // LWU fills the upper half with zeros. A value with bit 31 set is then no sign-extended
        // word, so this load goes through set64 and takes rt out of the word form.
        out = load(x, "uint32_t", set64(rt, "v"));
        return true;
    case Op::LD:
        out = load(x, "uint64_t", set64(rt, "v"));
        return true;
    case Op::LQ:
        // A quadword address is rounded down to a multiple of 16 instead of raising a fault:
        // 0x100C reads from 0x1000. rt is set in the context, as for every 128-bit value.
        out = load(x, "Reg128", rt ? textf("set_g(c, %d, v);", rt) : "", " & ~15u");
        return true;
    case Op::SB:
        out = store(x, "uint8_t", uw(rt));
        return true;
    case Op::SH:
        out = store(x, "uint16_t", uw(rt));
        return true;
    case Op::SW:
        out = store(x, "uint32_t", uw(rt));
        return true;
    // rt is both the value to store and the register that receives the outcome, so it is
    // overwritten after the store, with 1 or 0. The outcome is taken from the bit before the
    // store, and a store that faults leaves with both rt and the bit unchanged.
    case Op::SC:
        // Stores only while the bit that LL set holds; ERET and every SC clear it.
        out = "{ const uint32_t ok = ll_bit(c); if (ok) " + store(x, "uint32_t", uw(rt)) + " " +
              set32(rt, "ok") + " ll_bit(c) = 0; }";
        return true;
    case Op::SD:
        out = store(x, "uint64_t", ud(rt));
        return true;
    case Op::SQ:
        out = store(x, "Reg128", g(rt), " & ~15u");
        return true;
    case Op::LWL:
    case Op::LWR:
    case Op::LDL:
    case Op::LDR: {
        // These loads replace part of rt and keep its other bytes, so the function gets the
        // register's number and works on the context's copy. registers_in_context lists rt for
        // them for that reason.
        const char* fn = in.op == Op::LWL   ? "lwl"
                         : in.op == Op::LWR ? "lwr"
                         : in.op == Op::LDL ? "ldl"
                                            : "ldr";
        out =
            textf("if (!%s(rdram, c, rt, %s, %d, %s)) goto kiro_exit;", fn, addr(in).c_str(), rt, S.c_str());
        return true;
    }
    case Op::SWL:
    case Op::SWR:
    case Op::SDL:
    case Op::SDR: {
        // The partial stores just need rt's value, which may come straight from a local: 64 bits
        // of it for SDL and SDR, the low word for the other two.
        const bool dw = in.op == Op::SDL || in.op == Op::SDR;
        const char* fn = in.op == Op::SWL   ? "swl"
                         : in.op == Op::SWR ? "swr"
                         : in.op == Op::SDL ? "sdl"
                                            : "sdr";
        out = textf("if (!%s(rdram, c, rt, %s, %s, %s)) goto kiro_exit;", fn, addr(in).c_str(),
                    dw ? ud(rt).c_str() : uw(rt).c_str(), S.c_str());
        return true;
    }
    // Without such a proof, or with rt in the context, setf is used instead: it derives the double
    // with fpu_value, which takes any bits.
    case Op::LWC1:
        // A proven word is an exact zero or a float in range: the host's double of it is its value.
        out = ((facts->proven_bases >> in.rs) & 1 || facts->exact_reload) && local_f(rt)
                  ? load(x, "uint32_t", textf("f%d = v; d%d = fpu_host(v);", rt, rt))
                  : load(x, "uint32_t", setf(rt, "v"));
        return true;
    case Op::SWC1:
        out = store(x, "uint32_t", fb(rt));
        return true;
    case Op::LQC2:
        // vf0 is a constant register and takes no write, but the read is still emitted, as it can
        // fault.
        out = load(x, "Reg128", rt ? textf("__builtin_memcpy(c->vf[%d], &v, 16);", rt) : "", " & ~15u");
        return true;
    case Op::SQC2:
        out = store(x, "Reg128", textf("bit_cast<Reg128>(c->vf[%d])", rt), " & ~15u");
        return true;
    default:
        return std::nullopt;
    }
}

// The MMI instructions; nothing for the others.
std::optional<bool> Text::emit_mmi(const Instruction& in, const Ctx& , std::string& out) {
    // These operations use the context's 128-bit registers through g and set_g. Those that change
    // HI/LO write both pipelines' halves, so cached copies of either must be stored before and
    // loaded again after.
    const int rs = in.rs, rt = in.rt, rd = in.rd, sa = in.sa;
    switch (in.op) {
    case Op::PLZCW:
        // Writes the two low words and no more: the upper 64 bits of rd keep their value, which
        // set_g would replace.
        out =
            rd ? textf("{ const Reg128 v = plzcw(%s); c->r[%d].uw[0] = v.uw[0]; c->r[%d].uw[1] = v.uw[1]; }",
                       g(rs).c_str(), rd, rd)
               : "";
        return true;
    case Op::QFSRV:
        // The byte count of the shift is the one that MTSA, MTSAB or MTSAH left in the context.
        out = set_rd_g(in, textf("qfsrv(%s, %s, c->sa)", g(rs).c_str(), g(rt).c_str()));
        return true;
    case Op::PMFHI:
        out = set_rd_g(in, "bit_cast<Reg128>(c->hi)");
        return true;
    case Op::PMFLO:
        out = set_rd_g(in, "bit_cast<Reg128>(c->lo)");
        return true;
    case Op::PMTHI:
        out = textf("c->hi = bit_cast<R5900HiLo>(%s);", g(rs).c_str());
        return true;
    case Op::PMTLO:
        out = textf("c->lo = bit_cast<R5900HiLo>(%s);", g(rs).c_str());
        return true;
    case Op::PMFHL_LW:
    case Op::PMFHL_UW:
    case Op::PMFHL_SLW:
    case Op::PMFHL_LH:
    case Op::PMFHL_SH:
        // The five variants share one function, which tells them apart by the instruction's sa
        // field.
        out = set_rd_g(in, textf("pmfhl(bit_cast<Reg128>(c->lo), bit_cast<Reg128>(c->hi), %d)", sa));
        return true;
    case Op::PMTHL_LW:
        out = textf("pmthl(c, %s);", g(rs).c_str());
        return true;
    case Op::PMULTW:
    case Op::PMADDW:
    case Op::PMSUBW:
    case Op::PMULTUW:
    case Op::PMADDUW: {
        // mode is what happens to the old HI/LO: 1 adds the products to it, -1 subtracts them, 0
        // replaces it.
        const int mode = (in.op == Op::PMADDW || in.op == Op::PMADDUW) ? 1 : in.op == Op::PMSUBW ? -1 : 0;
        const bool u = in.op == Op::PMULTUW || in.op == Op::PMADDUW;
        out =
            textf("{ const HiLo128 r = pmultw(%s, %s, %d, hilo(c), %s); set_hilo(c, r); %s }", g(rs).c_str(),
                  g(rt).c_str(), mode, u ? "true" : "false", set_rd_g(in, "pmultw_rd(r)").c_str());
        return true;
    }
    case Op::PMULTH:
    case Op::PMADDH:
    case Op::PMSUBH: {
        const int mode = in.op == Op::PMADDH ? 1 : in.op == Op::PMSUBH ? -1 : 0;
        // The call fills d, the value for rd, beside the new HI/LO. Both are complete before
        // either is stored, so rd may name a source.
        out = textf("{ Reg128 d; const HiLo128 r = pmulth(%s, %s, %d, hilo(c), d); set_hilo(c, r); %s }",
                    g(rs).c_str(), g(rt).c_str(), mode, set_rd_g(in, "d").c_str());
        return true;
    }
    case Op::PHMADH:
    case Op::PHMSBH:
        out =
            textf("{ Reg128 d; const HiLo128 r = phmadh(%s, %s, %s, d); set_hilo(c, r); %s }", g(rs).c_str(),
                  g(rt).c_str(), in.op == Op::PHMSBH ? "true" : "false", set_rd_g(in, "d").c_str());
        return true;
    case Op::PDIVW:
    case Op::PDIVUW:
        // The parallel divisions leave their results in HI/LO alone, so no general register is
        // set.
        out = textf("set_hilo(c, pdivw(%s, %s, hilo(c), %s));", g(rs).c_str(), g(rt).c_str(),
                    in.op == Op::PDIVUW ? "true" : "false");
        return true;
    case Op::PDIVBW:
        out = textf("set_hilo(c, pdivbw(%s, %s));", g(rs).c_str(), g(rt).c_str());
        return true;
    default:
        return std::nullopt;
    }
}

// The COP0 instructions; nothing for the others.
std::optional<bool> Text::emit_cop0(const Instruction& in, const Ctx& , std::string& out) {
    const int rt = in.rt, rd = in.rd;
    switch (in.op) {
    case Op::MFC0:
        out = set32(rt, textf("mfc0(c, rt, %d, %uu)", rd, in.word & 0x3F));
        return true;
    case Op::MTC0:
        out = textf("mtc0(c, rt, %d, %uu, %s);", rd, in.word & 0x3F, uw(rt).c_str());
        return true;
    case Op::EI:
        // EI sets bit 16 of the status register and DI clears the same bit; the others keep their
        // values.
        out = "c->cop0_status |= 0x10000u;";
        return true;
    case Op::DI:
        out = "c->cop0_status &= ~0x10000u;";
        return true;
    case Op::TLBR:
    case Op::TLBWI:
    case Op::TLBWR:
    case Op::TLBP:
        out.clear();
        return true; // the runtime keeps the TLB
    default:
        return std::nullopt;
    }
}

// The COP1 instructions; nothing for the others.
std::optional<bool> Text::emit_cop1(const Instruction& in, const Ctx& , std::string& out) {
    const int rt = in.rt;
    switch (in.op) {
    case Op::MFC1:
        // A move of the bits, not a conversion: 1.0 arrives as 0x3F800000. MTC1 is the way back,
        // where setf derives the double as well.
        out = set32(rt, fb(in.fs()));
        return true;
    case Op::MTC1:
        out = setf(in.fs(), uw(rt));
        return true;
    case Op::CFC1:
        out = set32(rt, textf("cfc1(%s, %d)", fcr31, in.fs()));
        return true;
    case Op::CTC1:
        out = textf("ctc1(%s, %d, %s);", fcr31, in.fs(), uw(rt).c_str());
        return true;
    case Op::ADD_S:
    case Op::SUB_S: {
        // The cases go from the most special to the general: a running sum held as a float, an
        // exact result, a bounded one, and last the full operation with all its tests. Each
        // cheaper form leaves out tests that the facts have settled, so a case may move forward
        // just where its own condition proves enough.
        const bool add = in.op == Op::ADD_S;
        // A sum of one sign needs no test of its operands' exponents.
        const char* op = !same_sign_sum(in, *facts) ? (add ? "add" : "sub") : add ? "add_same_sign" : "sub_other_sign";
        // Bounded operands whose every result stays in range: only the distance test (not for a sum of one
        // sign) and a zero sum are left.
        const bool bounded = bounded_result(in, *facts).known;
        // A running sum that the copy holds as a float (zero_rounding.h): the host's float sum under round
        // toward zero, its one operation on the sum's chain.
        if ((bounded || exact_result(in, *facts).known()) && (facts->zero_sums >> in.fd()) & 1 && local_f(in.fd())) {
            // fd's old value is the running sum in loop_z and may stand on either side; the other
            // operand is its double cast to float.
            auto value = [&](int r) {
                return r == in.fd() ? textf("loop_z%d", r) : "static_cast<float>(" + exact_double(r) + ")";
            };
            // A difference is passed as a sum with its second operand negated, so one support
            // function serves both operations.
            out = textf("fpu_sum_zero_bounded<%s%s>(%s, %s%s, loop_z%d%s);", near_sum(in, *facts) ? "true" : "false",
                        keep_argument(), value(in.fs()).c_str(), add ? "" : "-", value(in.ft()).c_str(), in.fd(),
                        fcr31_args().c_str());
            return true;
        }
        // The bounded form gets its fast operation as a template argument. The first question is
        // whether this copy runs under round toward zero, since the fast operations of one
        // rounding mode do not fit the other. Then the facts class the sum as of one sign, as
        // near, or as neither, and in the nearest mode proven_k picks between two versions for
        // sums not of one sign.
        out = exact_result(in, *facts).known()
                  ? setf_both(in.fd(),
                              textf("fpu_%s_exact%s(%s, %s", add ? "add" : "sub", keep(), exact_pair(in.fs()).c_str(),
                                    exact_pair(in.ft()).c_str()),
                              textf(", %s", fcr31))
              : bounded ? setf_both(in.fd(),
                                    textf("fpu_%s_bounded<%s%s%s>(%s, %s",
                                          !facts->round_zero ? (add ? "add" : "sub")
                                          : add              ? "zero_mode"
                                                             : "sub_zero_mode",
                                          // Under round toward zero the host's float sum is the adder's.
                                          facts->round_zero ? (same_sign_sum(in, *facts) || near_sum(in, *facts) ||
                                                                       facts->measured_near
                                                                   ? (add ? "fpu_add_near_zero_fast"
                                                                          : "fpu_sub_near_zero_fast")
                                                               : add ? "fpu_add_zero_fast"
                                                                     : "fpu_sub_zero_fast")
                                          : same_sign_sum(in, *facts) ? (facts->read_as_float ? "fpu_add_same_sign_floats_fast"
                                                                                              : "fpu_add_same_sign_bounded_fast")
                                          // A proven copy's way in found the host rounding to nearest.
                                          : near_sum(in, *facts) || facts->measured_near
                                              ? (facts->proven_k ? "fpu_add_near_nearest_fast"
                                                                                    : "fpu_add_near_bounded_fast")
                                          : facts->proven_k ? (facts->zeroed_sum ? "fpu_add_zeroed_nearest_fast"
                                                                                 : "fpu_add_bounded_nearest_fast")
                                                            : "fpu_add_bounded_fast",
                                          facts->round_zero && add ? ", fpu_add_slow" : "", keep_argument(),
                                          fpair(in.fs()).c_str(), fpair(in.ft()).c_str()),
                                    fcr31_args())
                        : setf_pair(textf("fpu_%s_d%s", op, keep()).c_str(), in.fd(), in.fs(), in.ft());
        return true;
    }
    // The order of the cases is: an exact product, a bounded one by a power of two, the other
    // bounded ones, and then without bounds a power of two, a product that is never short, and the
    // full form with every test.
    case Op::MUL_S: {
        // By a known power of two in ft the product needs no truncation, only its exponent's test. (By one in
        // fs it can be short of the exact one, see fpu_product_short.) A square is never short.
        const auto power = [&](int r) { return constant_f(r) && float_range(facts->constant_bits[r]).bits == 1; };
        // An ft known to be 0.5 or 4.0 counts as a power of two, while 3.0 has two significant
        // bits and does not. -1 means that there is none, since 0 is a valid register number.
        const int scale = power(in.ft()) ? in.ft() : -1;
        const int other = in.fs();
        // Bounded operands whose every product stays in range: only the short product's test is left, and
        // not even that for a product never short (a square, an ft without mantissa bit 1).
        const bool bounded = bounded_result(in, *facts).known;
        const bool long_product = never_short(in, *facts);
        // Under round toward zero the host's float product is the truncated one.
        const char* product_fast = facts->round_zero ? "fpu_product_zero_fast" : "fpu_product_bounded_fast";
        const char* mul_bounded = facts->round_zero ? "fpu_zero_mode_bounded" : "fpu_mul_bounded";
        // The zero-mode wrapper takes its slow operation as a second template argument;
        // fpu_mul_bounded is used without one.
        const char* mul_slow = facts->round_zero ? ", fpu_mul_slow" : "";
        // By a known ft with mantissa bit 1 the short product's test is one of fs's bits; by an ft that other
        // products share, ft's bit 1 is tested first.
        const char* mul_zero_fast = constant_f(in.ft()) && (facts->constant_bits[in.ft()] & 2) ? "fpu_mul_zero_by_fast"
                                    : facts->shared_multiplier                                 ? "fpu_mul_zero_shared_fast"
                                                                                               : "fpu_mul_zero_fast";
        // An exact product is given the doubles alone, where the exact sum above also passes the
        // bits.
        out = exact_result(in, *facts).known()
                  ? setf_both(in.fd(),
                              textf("fpu_mul_exact%s(%s, %s", keep(), exact_double(in.fs()).c_str(),
                                    exact_double(in.ft()).c_str()),
                              textf(", %s", fcr31))
              : bounded && scale >= 0
                  ? setf_both(in.fd(),
                              textf("%s<%s%s%s>(%s, %s", mul_bounded, product_fast, mul_slow, keep_argument(),
                                    fpair(other).c_str(), exact_pair(scale).c_str()),
                              fcr31_args())
              : bounded ? setf_pair(textf("%s<%s%s%s>", mul_bounded,
                                          long_product         ? product_fast
                                          : facts->round_zero ? mul_zero_fast
                                                               : "fpu_mul_bounded_fast",
                                          mul_slow, keep_argument())
                                        .c_str(),
                                    in.fd(), in.fs(), in.ft())
              : scale >= 0 ? setf_both(in.fd(),
                                       textf("fpu_mul_by<fpu_scale_fast%s>(%s, %s", keep_argument(), fpair(other).c_str(),
                                             exact_pair(scale).c_str()),
                                       fcr31_args())
              : long_product ? setf_pair(textf("fpu_mul_by<fpu_square_fast%s>", keep_argument()).c_str(), in.fd(),
                                                   in.fs(), in.ft())
                           : setf_pair(textf("fpu_mul_d%s", keep()).c_str(), in.fd(), in.fs(), in.ft());
        return true;
    }
    // The quotient may run with a pass to note on its slow path, so in_floats has to follow
    // fcr31_args as the last argument.
    case Op::DIV_S:
        // By a divisor proven nonzero, into a proven range: no flag and no result test.
        out = setf_both(in.fd(),
                        textf("%s(%s, %s", quotient_bound(in, *facts).known ? "fpu_div_bounded" : "fpu_div_d",
                              fpair(in.fs()).c_str(), fpair(in.ft()).c_str()),
                        fcr31_args() + in_floats());
        return true;
    case Op::MAX_S:
        out = fpu3("fpu_max_s", in);
        return true;
    case Op::MIN_S:
        out = fpu3("fpu_min_s", in);
        return true;
    case Op::RSQRT_S:
        out = setf_pair("fpu_rsqrt_d", in.fd(), in.fs(), in.ft());
        return true;
    // The operand of the root is ft, not fs. Where the facts prove its sign bit clear, the bounded
    // form is used.
    case Op::SQRT_S:
        out = setf_both(in.fd(),
                        textf("%s(%s", root_of_clear_sign(in, *facts) ? "fpu_sqrt_bounded" : "fpu_sqrt_d",
                              fpair(in.ft()).c_str()),
                        textf(", %s%s", fcr31, in_floats()));
        return true;
    case Op::ABS_S:
        out = setf_one(textf("fpu_abs_d%s", keep()).c_str(), in.fd(), in.fs());
        return true;
    case Op::NEG_S:
        out = setf_one(textf("fpu_neg_d%s", keep()).c_str(), in.fd(), in.fs());
        return true;
    case Op::MOV_S:
        // Between two locals both forms are copied, which saves deriving the double from the bits
        // again.
        out = local_f(in.fd()) && local_f(in.fs()) ? textf("f%d = f%d; d%d = d%d;", in.fd(), in.fs(), in.fd(), in.fs())
                                                   : setf(in.fd(), fb(in.fs()));
        return true;
    case Op::CVT_W_S:
        // fd receives the bits of an integer. setf still derives a double from them, so that the
        // register's two locals agree if something reads it as a float.
        out = setf(in.fd(), (conversion_in_range(in, *facts) ? "fpu_cvt_w_s_bounded(" : "fpu_cvt_w_s_d(") + fdbl(in.fs()) + ")");
        return true;
    case Op::CVT_S_W: {
        // A word of at most 24 bits converts exactly.
        const bool exact = exact_result(in, *facts).known();
        // For a cached fd the conversion fills the double itself; in the context the bits are
        // enough, and a function without that argument is used.
        out = local_f(in.fd()) ? textf("f%d = %s(%s, d%d);", in.fd(), exact ? "fpu_cvt_s_w_exact" : "fpu_cvt_s_w_d",
                                       fb(in.fs()).c_str(), in.fd())
                               : setf(in.fd(), "fpu_cvt_s_w(" + fb(in.fs()) + ")");
        return true;
    }
    case Op::ADDA_S:
        out = fpu_acc(in, "fpu_adda_d");
        return true;
    case Op::SUBA_S:
        out = fpu_acc(in, "fpu_suba_d");
        return true;
    case Op::MULA_S:
        out = fpu_acc(in, "fpu_mula_d");
        return true;
    case Op::MADD_S:
        // The two flags are: subtract the product, and put the result into ACC.
        out = fpu_madd(in, false, false);
        return true;
    case Op::MSUB_S:
        out = fpu_madd(in, true, false);
        return true;
    case Op::MADDA_S:
        out = fpu_madd(in, false, true);
        return true;
    case Op::MSUBA_S:
        out = fpu_madd(in, true, true);
        return true;
    case Op::C_F_S:
        out = textf("set_fpu_condition(%s, false);", fcr31);
        return true;
    case Op::C_EQ_S:
        out = fpu_compare(in, "==");
        return true;
    case Op::C_LT_S:
        out = fpu_compare(in, "<");
        return true;
    case Op::C_LE_S:
        out = fpu_compare(in, "<=");
        return true;
    default:
        return std::nullopt;
    }
}

// The COP2 instructions; nothing for the others.
std::optional<bool> Text::emit_cop2(const Instruction& in, const Ctx& x, std::string& out) {
    const int rt = in.rt, rd = in.rd, sa = in.sa;
    const std::string& S = x.site;
    switch (in.op) {
    case Op::QMFC2:
        out = rt ? textf("set_g(c, %d, bit_cast<Reg128>(c->vf[%d]));", rt, rd) : "";
        return true;
    case Op::QMTC2:
        // vf0 is a constant register, so a move into it gives no text.
        out = rd ? textf("{ const Reg128 v = %s; __builtin_memcpy(c->vf[%d], &v, 16); }", g(rt).c_str(), rd)
                 : "";
        return true;
    // For number 20 the text writes the context directly, even where rt is cached. The caller has
    // to store rt before it and load it again after, as registers_in_context says.
    case Op::CFC2:
        // R writes only the low word; the rest of the register keeps its value.
        if (rd == 20)
            out = rt ? textf("c->r[%d].uw[0] = cfc2(c, 20);", rt) : "";
        else
            out = set32(rt, textf("cfc2(c, %d)", rd));
        return true;
    case Op::CTC2:
        // CMSAR1 starts VU1, which only the host can do.
        out = rd == 31 ? textf("ctc2_cmsar1(rdram, c, rt, %s);", uw(rt).c_str())
                       : textf("ctc2(c, %d, %s);", rd, uw(rt).c_str());
        return true;
    case Op::VOPMULA:
        out = textf("vu_opmula(c, %d, %d);", rd, rt);
        return true;
    case Op::VOPMSUB:
        out = textf("vu_opmsub(c, %d, %d, %d);", sa, rd, rt);
        return true;
    case Op::VABS:
        out = textf("vu_abs(c, %u, %d, %d);", in.vdest(), rt, rd);
        return true;
    case Op::VMOVE:
        // The last argument separates VMR32, which rotates the fields by one, from the plain move.
        out = textf("vu_move(c, %u, %d, %d, false);", in.vdest(), rt, rd);
        return true;
    case Op::VMR32:
        out = textf("vu_move(c, %u, %d, %d, true);", in.vdest(), rt, rd);
        return true;
    case Op::VITOF0:
    case Op::VITOF4:
    case Op::VITOF12:
    case Op::VITOF15: {
        // The number in the operation's name is the count of fraction bits in the integer: with 4
        // of them, 24 stands for 24 / 16 = 1.5.
        const int frac = in.op == Op::VITOF0 ? 0 : in.op == Op::VITOF4 ? 4 : in.op == Op::VITOF12 ? 12 : 15;
        out = textf("vu_itof(c, %u, %d, %d, %d);", in.vdest(), rt, rd, frac);
        return true;
    }
    case Op::VFTOI0:
    case Op::VFTOI4:
    case Op::VFTOI12:
    case Op::VFTOI15: {
        const int frac = in.op == Op::VFTOI0 ? 0 : in.op == Op::VFTOI4 ? 4 : in.op == Op::VFTOI12 ? 12 : 15;
        out = textf("vu_ftoi(c, %u, %d, %d, %d);", in.vdest(), rt, rd, frac);
        return true;
    }
    case Op::VCLIPw:
        out = textf("vu_clip(c, %d, %d);", rd, rt);
        return true;
    case Op::VNOP:
    case Op::VWAITQ:
        out.clear();
        return true;
    case Op::VIADD:
        // In the register forms the destination is the sa field and the sources are rd and rt. The
        // immediate form below writes rt instead, as its immediate takes up the sa field.
        out = set_vi(sa, vi(rd) + " + " + vi(rt));
        return true;
    case Op::VISUB:
        out = set_vi(sa, vi(rd) + " - " + vi(rt));
        return true;
    case Op::VIAND:
        out = set_vi(sa, vi(rd) + " & " + vi(rt));
        return true;
    case Op::VIOR:
        out = set_vi(sa, vi(rd) + " | " + vi(rt));
        return true;
    case Op::VIADDI:
        // The five-bit field is signed: 31 gives (31 ^ 16) - 16 = 15 - 16 = -1, and 5 gives 21 -
        // 16 = 5.
        out = set_vi(rt, vi(rd) + textf(" + %d", (static_cast<int>(sa) ^ 16) - 16));
        return true;
    case Op::VCALLMS:
        // The 15-bit field counts microinstructions of 8 bytes, so 3 starts at byte 24. The
        // register form below scales its start address the same way.
        out = textf("vcallms(rdram, c, rt, %uu);", ((in.word >> 6) & 0x7FFF) * 8);
        return true;
    case Op::VCALLMSR:
        out = "vcallms(rdram, c, rt, cmsar0(c) * 8u);";
        return true;
    case Op::VDIV:
    case Op::VSQRT:
    case Op::VRSQRT: {
        // One function serves all three, told apart by kind. The two-bit fields at bits 21 and 23
        // choose the component of fs and of ft.
        const int kind = in.op == Op::VDIV ? 0 : in.op == Op::VSQRT ? 1 : 2;
        out = textf("vu_div(c, %d, %u, %d, %u, %d);", rd, (in.word >> 21) & 3, rt, (in.word >> 23) & 3, kind);
        return true;
    }
    case Op::VMTIR:
        // The component's 32 bits go in and set_vi keeps the lower 16 of them.
        out = set_vi(rt, textf("vbits(c, %d, %u)", rd, (in.word >> 21) & 3));
        return true;
    case Op::VMFIR:
        // The 16-bit integer is sign-extended to the field's 32 bits, so 0xFFFF becomes
        // 0xFFFFFFFF. Each field whose bit is set in the mask receives it, with 8 for the first
        // and 1 for the last.
        out = textf("for (int i = 0; i < 4; ++i) if (%uu & (8u >> i)) set_v(c, %d, i, "
                    "uint32_t(int32_t(int16_t(%s))));",
                    in.vdest(), rt, vi(rd).c_str());
        return true;
    case Op::VILWR:
    case Op::VISWR: {
        // it = rt field, is = rd field; the first selected field names the word.
        const uint32_t d = in.vdest();
        // The mask's bits go from 8 for field 0 down to 1 for field 3. A mask of 6 picks field 1,
        // which lies 4 bytes into the quadword; with none of the upper three bits set the result
        // is 3.
        const int field = (d & 8) ? 0 : (d & 4) ? 1 : (d & 2) ? 2 : 3;
        const std::string a = vu_mem(vi(rd).c_str()) + textf(" + %du", field * 4);
        out = in.op == Op::VILWR
                  ? textf("{ uint32_t v; if (!read<uint32_t>(rdram, c, rt, %s, v, %s)) goto kiro_exit; %s }",
                          a.c_str(), S.c_str(), set_vi(rt, "v").c_str())
                  : textf("if (!write<uint32_t>(rdram, c, rt, %s, uint32_t(%s), %s)) goto kiro_exit;",
                          a.c_str(), vi(rt).c_str(), S.c_str());
        return true;
    }
    case Op::VLQI:
    case Op::VLQD:
    case Op::VSQI:
    case Op::VSQD: {
        const bool ld = in.op == Op::VLQI || in.op == Op::VLQD, inc = in.op == Op::VLQI || in.op == Op::VSQI;
        const int ireg = ld ? rd : rt; // LQI ft, (is++); SQI fs, (it++)
        const int vreg = ld ? rt : rd;
        // The decrementing forms change the register before the access and use the new value; the
        // incrementing ones use the old value and change it after. The increment stands behind the
        // way out, so an access that faults does not step the register.
        const std::string pre = inc ? "" : set_vi(ireg, vi(ireg) + " - 1");
        const std::string post = inc ? set_vi(ireg, vi(ireg) + " + 1") : "";
        // This is text, evaluated where it stands in the generated code. In the decrementing forms
        // it follows pre and so reads the register already lowered.
        const std::string a = vu_mem(vi(ireg).c_str());
        out = ld ? textf("{ %s Reg128 v; if (!read<Reg128>(rdram, c, rt, %s, v, %s)) goto kiro_exit; "
                         "vu_store_fields(c, %u, %d, v); %s }",
                         pre.c_str(), a.c_str(), S.c_str(), in.vdest(), vreg, post.c_str())
                 : textf("{ %s if (!write<Reg128>(rdram, c, rt, %s, bit_cast<Reg128>(c->vf[%d]), %s)) goto "
                         "kiro_exit; "
                         "%s }",
                         pre.c_str(), a.c_str(), vreg, S.c_str(), post.c_str());
        return true;
    }
    case Op::VRINIT:
        // R keeps 23 bits. All four entries get the same component, so that each field reads the
        // same value.
        out = textf("for (int i = 0; i < 4; ++i) c->vu0_r[i] = vbits(c, %d, %u) & 0x7FFFFFu;", rd,
                    (in.word >> 21) & 3);
        return true;
    case Op::VRXOR:
        out = textf("for (int i = 0; i < 4; ++i) c->vu0_r[i] = (c->vu0_r[i] ^ vbits(c, %d, %u)) & 0x7FFFFFu;",
                    rd, (in.word >> 21) & 3);
        return true;
    case Op::VRNEXT:
    case Op::VRGET:
        // VRNEXT advances R first and then reads it; VRGET reads it as it is.
        out = textf("%sfor (int i = 0; i < 4; ++i) if (%uu & (8u >> i)) set_v(c, %d, i, vu_rvalue(c));",
                    in.op == Op::VRNEXT ? "vu_rnext(c); " : "", in.vdest(), rt);
        return true;
    default:
        return std::nullopt;
    }
}

// The sections run in turn until one answers. The table comes last, so an operation with a case of
// its own is not emitted from its row. A false result means that neither knows the operation, and
// out is then left as it came.
bool Text::emit(const Instruction& in, uint32_t branch, std::string& out) {
    const Ctx x{in, site_text(in, branch)};
    for (const auto section : {&Text::emit_integer, &Text::emit_memory, &Text::emit_mmi, &Text::emit_cop0,
                               &Text::emit_cop1, &Text::emit_cop2})
        if (const std::optional<bool> done = (this->*section)(in, x, out)) return *done;
    return emit_by_table(in, out);
}

// The wrappers from here on build a Text for a single answer. Those that take the forms by
// constant reference change nothing for the caller; those that set or reload registers write the
// new forms back.
std::string branch_condition(const Instruction& in, const RegisterForms& forms) {
    return Text(forms).branch_condition(in);
}

std::string register_u32(int r, const RegisterForms& forms) {
    return Text(forms).uw(r);
}
std::string register_u64(int r, const RegisterForms& forms) {
    return Text(forms).ud(r);
}
bool sign_extended_word(int r, const RegisterForms& forms) {
    return Text(forms).sign_extended(r);
}
std::string register_f32(int r, const RegisterForms& forms) {
    return Text(forms).fb(r);
}
// For code that sets a register outside an instruction. The width fact described the old value, so
// it is set to 0, none known: a stale one could let a later sum skip its truncation.
std::string set_register_s32(int r, const std::string& value, RegisterForms& forms) {
    Text t(forms);
    std::string s = t.set32(r, value);
    forms.word = t.after;
    forms.facts.word_bits[r] = 0;
    return s;
}
std::string registers_to_context(const RegisterForms& forms) {
    return Text(forms).sync_out();
}
std::string registers_from_context(RegisterForms& forms) {
    Text t(forms);
    std::string s = t.sync_in();
    // sync_in loads all 64 bits, so this clears the word form of every local.
    forms.word = t.after;
    forms.facts = {}; // whatever ran there may have changed them
    return s;
}
std::string store_registers(const RegisterForms& forms, uint64_t regs) {
    // Stores the registers that are both cached and named in regs, which has the layout of cached:
    // bit 0 is HI/LO, bits 32 to 63 the FPU registers. The temporary carries no facts, and
    // sync_out reads none.
    return Text(RegisterForms{forms.cached & regs, forms.word}).sync_out();
}
// The registers in both masks are loaded as zero-extended low words, straight into the word form,
// and the rest with all 64 bits. The caller's forms must then show words as their word forms.
std::string load_registers(uint64_t regs, uint32_t words) {
    std::string t;
    for (int r = 1; r < 32; ++r)
        if ((regs >> r) & 1 && (words >> r) & 1) t += textf(" r%d = uint64_t(c->r[%d].uw[0]);", r, r);
    // Bit 0 is taken out of words first, or HI/LO in regs would be lost with it. The mask is made
    // 64 bits wide before it is inverted: a 32-bit inverse would clear the FPU registers in the
    // upper half.
    return t + Text(RegisterForms{regs & ~static_cast<uint64_t>(words & ~1u), 0}).sync_in();
}
std::string widen_registers(uint32_t regs) {
    return widen_text(regs);
}
bool plain_access(const Instruction& in, MemoryAccess& access) {
    // At most 8 bytes: quadword accesses round their address down, which base plus offset alone
    // would not show. access is written just when the answer is true.
    const Access a = op_facts(in.op).access;
    if (!access_plain(a) || access_bytes(a) > 8) return false;
    access = {in.rs, in.simm(), access_bytes(a), access_stores(a)};
    return true;
}

// Tells in member whether the instruction can stand in a run of plain code, and returns the
// general registers it writes. For a non-member the result is 0 even if it does write registers,
// so a caller that relies on the mask must look at member too.
uint32_t run_member_writes(const Instruction& in, bool& member) {
    member = false;
    if (in.has_delay_slot() || in.flow == Flow::Eret || in.op == Op::Unknown) return 0;
    const OpFacts& f = op_facts(in.op);
    MemoryAccess access;
    if (plain_access(in, access))
        member = true;
    else if (f.format == Format::R)
        member = in.op != Op::SYSCALL; // which reloads the registers
    else if (f.format == Format::I)
        member = f.access == Access::None; // immediate arithmetic and LUI
    else if (f.format == Format::Cop1)
        member = true; // moves and arithmetic; the branches have delay slots
    return member ? general_registers(in, f.writes) : 0;
}

// True where FCR31 may live in a local across the instruction, because the text either leaves it
// alone or takes it through the name held in Text. Anything that reaches the context's copy by
// another way must answer false, or it would meet an outdated value.
bool fcr31_by_argument(const Instruction& in) {
    const OpFacts& f = op_facts(in.op);
    if (in.op == Op::Unknown || in.op == Op::SYSCALL || in.op == Op::BREAK) return false; // the host reads all
    if (f.format == Format::Cop0 || f.format == Format::Cop2 || f.format == Format::Vu ||
        f.format == Format::VuBc || f.format == Format::VuQ || f.format == Format::VuI)
        return false;
    if (!((f.reads | f.writes) & operand::Fcr)) return true;
    // Compares, branches, moves of the control registers, MAX.S and MIN.S reach the context's FCR31.
    if (in.op == Op::DIV_S || in.op == Op::SQRT_S || in.op == Op::RSQRT_S) return true;
    return writes_over_under(in) && in.op != Op::MAX_S && in.op != Op::MIN_S;
}

bool writes_over_under(const Instruction& in) {
    switch (in.op) {
    case Op::ADD_S:
    case Op::SUB_S:
    case Op::MUL_S:
    case Op::ADDA_S:
    case Op::SUBA_S:
    case Op::MULA_S:
    case Op::MADD_S:
    case Op::MSUB_S:
    case Op::MADDA_S:
    case Op::MSUBA_S:
    case Op::ABS_S:
    case Op::NEG_S:
    case Op::MAX_S:
    case Op::MIN_S:
        return true;
    default:
        return false;
    }
}

// First sorts out by the table what cannot be plain code, then emits the instruction with no
// register cached and searches the text. faults is set just when the answer is true.
bool straight_code(const Instruction& in, bool& faults) {
    if (in.op == Op::Unknown || in.has_delay_slot() || in.flow == Flow::Eret) return false;
    const OpFacts& f = op_facts(in.op);
    if (f.access != Access::None || f.control != Control::Seq || f.width == Width::W128) return false;
    switch (f.format) {
    case Format::R:
    case Format::I:
    case Format::RegImm:
    case Format::Mmi:
    case Format::MmiShift:
    case Format::Cop1:
        break;
    default:
        return false; // coprocessor state the runtime may look at
    }
    // A runtime call (a system call) or a return shows in the text, and so does a fault.
    RegisterForms none;
    // The search relies on how the texts are spelled: the runtime is the argument rt, followed by
    // a comma or a parenthesis. If an emitted text named it otherwise, a runtime call would pass
    // for plain code.
    std::string text;
    if (!emit_instruction(in, 0, none, text) || text.find("return") != std::string::npos ||
        text.find("rt,") != std::string::npos || text.find("rt)") != std::string::npos)
        return false;
    // Overflow checks and traps leave through this label, so ADD sets faults and ADDU does not.
    faults = text.find("kiro_exit") != std::string::npos;
    return true;
}

// True where O and U as they stand before the instruction are not seen by it. One that may fault
// is refused, as its way out is a place where the flags could be seen.
bool keeps_fcr31_unseen(const Instruction& in) {
    bool faults = false;
    if (!straight_code(in, faults) || faults) return false;
    switch (in.op) {
    // The compares write only the condition, the quotient and the roots only I and D: none reads O or U.
    case Op::C_F_S:
    case Op::C_EQ_S:
    case Op::C_LT_S:
    case Op::C_LE_S:
    case Op::DIV_S:
    case Op::SQRT_S:
    case Op::RSQRT_S:
        return true;
    default:
        // Any other instruction must not name FCR31 at all. A sum is refused here although it
        // writes O and U anew; writes_over_under answers for those.
        return !((op_facts(in.op).reads | op_facts(in.op).writes) & operand::Fcr);
    }
}

// The registers whose context copies the instruction's text uses even where the function holds
// them in locals. They have to be stored before it and loaded again after. For 128-bit operations
// all three register fields are taken, whether or not the operation uses each one.
uint32_t registers_in_context(const Instruction& in) {
    const OpFacts& f = op_facts(in.op);
    if (f.width == Width::W128)
        return (1u << in.rs) | (1u << in.rt) | (1u << in.rd) | 1u; // bit 0: HI/LO as 128 bits
    // Bit 0 means HI/LO in this mask, so an rt of 0 must be cleared or it would ask for those.
    if (f.access == Access::LoadPart4 || f.access == Access::LoadPart8 || (in.op == Op::CFC2 && in.rd == 20))
        return (1u << in.rt) & ~1u;
    return 0;
}

// The result has the layout of RegisterForms' cached mask: bit 0 for HI/LO, bits 1 to 31 for
// general registers, bits 32 to 63 for FPU registers.
uint64_t registers_named(const Instruction& in) {
    if (in.op == Op::Unknown) return 0; // its fields name nothing we know
    const OpFacts& f = op_facts(in.op);
    // Only the fields that name general registers in the instruction's format: an immediate's bits are no
    // register, and a register named for nothing would take a host register in every loop around it.
    uint32_t gpr = 0;
    uint64_t fpr = 0;
    switch (f.format) {
    case Format::R:
    case Format::Mmi:
    case Format::MmiShift:
        gpr = (1u << in.rs) | (1u << in.rt) | (1u << in.rd);
        break;
    case Format::I:
        gpr = (1u << in.rs) | (1u << in.rt);
        break;
    case Format::IFpr:
        gpr = (1u << in.rs) | (1u << in.rt);
        fpr = 1ull << in.ft();
        break;
    case Format::RegImm:
        gpr = 1u << in.rs;
        break;
    case Format::J:
        break;
    case Format::Cop1:
        gpr = 1u << in.rt;
        fpr = (1ull << in.ft()) | (1ull << in.fs()) | (1ull << in.fd());
        break;
    case Format::Cop0:
    case Format::Cop2:
    case Format::Vu:
    case Format::VuBc:
    case Format::VuQ:
    case Format::VuI:
        gpr = 1u << in.rt;
        break;
    }
    // A linking jump or branch writes the return address to r31, which need not appear in any of
    // its fields.
    if (in.link) gpr |= 1u << 31;
    // HI/LO as 128 bits stays in the context (registers_in_context).
    const bool hilo = ((f.reads | f.writes) & operand::Hl) != 0 && f.width != Width::W128;
    // r0 is dropped before bit 0 takes on its meaning of HI/LO; otherwise each instruction with a
    // zero field would seem to use them. FPU register 5 ends up at bit 37.
    return (gpr & ~1u) | (hilo ? 1u : 0u) | (fpr << 32);
}

// The result is false for an operation without a text. The forms and facts are still moved past
// the instruction then, so a caller that goes on must deal with the gap itself.
bool emit_instruction(const Instruction& in, uint32_t branch, RegisterForms& forms, std::string& out,
                      Fcr31Use fcr31, HiLoAfter hilo) {
    Text t(forms);
    t.hilo = hilo;
    if (fcr31.local) t.fcr31 = "fcr31";
    t.overwritten = fcr31.overwritten;
    t.pass = fcr31.pass;
    const bool ok = t.emit(in, branch, out);
    forms.word = t.after;
    // This has to follow the emission: the Text reads the same facts through its pointer, and
    // updated ones would describe the registers after the instruction instead of its operands.
    update_facts(in, forms.facts);
    return ok;
}

} // namespace kiro
