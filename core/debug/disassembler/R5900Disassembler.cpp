/*
 * Turns one instruction word into assembly text at the end of the caller's string. disassembly_op
 * picks the operation, and disassemble offers it to integer_form, mmi_cop_form and cop2_form until
 * one of them writes it. The forms read the word's fields through Line, which also holds the text
 * buffer, so the string is complete only once the Line is destroyed. The R3000 entry point lets a
 * fixed list of operations through to the same forms and words rfe and the multiplies itself.
 */
#include "core/debug/disassembler/R5900Disassembler.h"

#include "core/debug/disassembler/HexDigits.h"
#include "core/debug/disassembler/R5900Names.h"

#include "common/r5900/r5900_decoder.h"

#include <cstring>
#include <type_traits>

namespace {

using kiro::Op;
using namespace R5900Names;

// One instruction's text is built in a fixed buffer and reaches the caller's string in one append, so
// that a listing pays one growth check of the string a line instead of one per piece, and the pieces,
// a few characters each, are copied in place rather than measured and copied by library calls. A text
// longer than the buffer goes out in parts; the result is the same either way.
class TextOut {
public:
    explicit TextOut(std::string& out) : out_(out) {}
    // end_ points into this object's own buffer_, so a member-wise copy would write into the other
    // object's buffer and append the same text twice.
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;
    ~TextOut() { flush(end_); }

    // Writers copy end() into a local pointer, write through it (put) and give it back (set_end): the
    // compiler can keep a local pointer in a register, where stores of characters through a member
    // would make it reload the member after each one.
    char* end() const { return end_; }
    void set_end(char* end) { end_ = end; }
    // Writes one character and returns the next place. The fullness test comes before the store,
    // so a buffer of exactly 128 characters goes out only when a 129th arrives.
    char* put(char* at, char c) {
        if (at == buffer_ + sizeof(buffer_)) at = flush(at);
        *at++ = c;
        return at;
    }
    char* put(char* at, const char* text) {
        while (*text) at = put(at, *text++);
        return at;
    }
    // Room for count (at most the buffer's size) characters written at once behind the returned place.
    char* room(char* at, size_t count) {
        // With 120 characters written and 13 wanted, 8 places are left, so the 120 go out and the
        // buffer's start is returned.
        return count > static_cast<size_t>(buffer_ + sizeof(buffer_) - at) ? flush(at) : at;
    }

    void add(char c) { end_ = put(end_, c); }
    void add(const char* text) { end_ = put(end_, text); }
    TextOut& operator+=(const char* text) { return add(text), *this; }
    TextOut& operator+=(char c) { return add(c), *this; }

private:
    // Appends the characters before at and returns the start of the buffer. end_ is left as it
    // was, so a writer has to carry the returned pointer on and hand it to set_end; otherwise the
    // destructor would append by a stale length.
    char* flush(char* at) {
        out_.append(buffer_, static_cast<size_t>(at - buffer_));
        return buffer_;
    }

    std::string& out_;
    char buffer_[128];
    char* end_ = buffer_;
};

// Hexadecimal digits of value, at least width of them, the rest filled on the left: "%0*X" and "%*X".
// Returns the place behind them.
char* put_hex(char* at, u32 value, int width, char fill, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // 32 - clz is the number of significant bits, and the extra 3 rounds up to whole digits: 0x10
    // has 27 leading zeros, so (35 - 27) / 4 = 2. Zero is set apart because __builtin_clz(0) is
    // undefined, and it still prints one digit.
    const int count = value == 0 ? 1 : (35 - __builtin_clz(value)) / 4;
    const int total = width > count ? width : count;
    for (int i = 0; i < total - count; i++) at[i] = fill;
    // Filled from the last digit backwards, since the lowest four bits come off value first.
    for (char* digit = at + total - 1; digit >= at + total - count; digit--, value >>= 4) *digit = digits[value & 0xF];
    return at + total;
}

// The printf forms the texts use (%s, %c, %X and %x with a width and "0" fill), taken apart while the
// program is compiled: a text is written as its fixed runs and fields, with no format read at run time.
template <size_t N> struct Format {
    char text[N] = {};
    // Converts implicitly from a string literal, which lets appendf<"..."> be written directly;
    // text is public because a template argument of class type needs public members. N counts the
    // closing zero, where run_end stops.
    consteval Format(const char (&format)[N]) {
        for (size_t i = 0; i < N; i++) text[i] = format[i];
    }
};

// One field: its conversion, fill and width, and where the format goes on behind it.
struct Field {
    char conversion = 0, fill = ' ';
    int width = 0;
    size_t next = 0;
};
// Index of the next '%' from at, or of the closing zero. There is no escape for a literal percent
// sign: a second '%' would be taken as a conversion and stop the build in put_fields.
template <Format F> consteval size_t run_end(size_t at) {
    while (F.text[at] && F.text[at] != '%') at++;
    return at;
}
// at is the place behind the '%'. For "%04X" at the start of a format it is 1: the 0 sets the
// fill, 4 becomes the width, X the conversion, and next is 4. A width without a leading 0 keeps
// the blank fill.
template <Format F> consteval Field field_at(size_t at) {
    Field field;
    if (F.text[at] == '0') field.fill = '0', at++;
    while (F.text[at] >= '0' && F.text[at] <= '9') field.width = field.width * 10 + (F.text[at++] - '0');
    field.conversion = F.text[at];
    field.next = at + 1;
    return field;
}

// Copies the literal characters from At up to the next field in one piece; an empty run, as
// between two adjoining fields, copies nothing.
template <Format F, size_t At> char* put_run(TextOut& out, char* at) {
    constexpr size_t end = run_end<F>(At);
    if constexpr (end > At) {
        static_assert(end - At <= 64, "a fixed run longer than the line buffer's room");
        at = out.room(at, end - At);
        std::memcpy(at, F.text + At, end - At);
        at += end - At;
    }
    return at;
}

// Ends the recursion once the arguments are used up. Only literal text may be left by then, so a
// surplus field fails to compile.
template <Format F, size_t At> char* put_fields(TextOut& out, char* at) {
    static_assert(F.text[run_end<F>(At)] == 0, "a field without its argument");
    return put_run<F, At>(out, at);
}
// Takes one argument per step: writes the run before its field, then the field, then calls itself
// from the field's end with the remaining arguments. The returned pointer is passed on each time,
// because a flush moves it back to the start of the buffer.
template <Format F, size_t At, typename Arg, typename... Rest>
char* put_fields(TextOut& out, char* at, Arg arg, Rest... rest) {
    constexpr size_t percent = run_end<F>(At);
    static_assert(F.text[percent] == '%', "an argument without its field");
    at = put_run<F, At>(out, at);
    constexpr Field field = field_at<F>(percent + 1);
    if constexpr (field.conversion == 's') {
        static_assert(std::is_convertible_v<Arg, const char*>, "%s takes a text");
        at = out.put(at, static_cast<const char*>(arg));
    } else if constexpr (field.conversion == 'c') {
        static_assert(std::is_same_v<Arg, char>, "%c takes a character");
        at = out.put(at, arg);
    } else {
        static_assert(field.conversion == 'X' || field.conversion == 'x', "only %s, %c, %X and %x are used");
        static_assert(std::is_unsigned_v<Arg> && sizeof(Arg) == 4, "%X takes an unsigned 32-bit number");
        static_assert(field.width <= 32, "a field wider than the line buffer's room");
        // Room for at least 8, since a 32-bit number can need 8 digits whatever smaller width was
        // given.
        at = put_hex(out.room(at, field.width > 8 ? field.width : 8), arg, field.width, field.fill,
                     field.conversion == 'X');
    }
    return put_fields<F, field.next>(out, at, rest...);
}

// Pointer arguments are read before this returns, so the c_str() of a temporary Text made in the
// same statement is still valid.
template <Format F, typename... Args> void appendf(TextOut& out, Args... args) {
    out.set_end(put_fields<F, 0>(out, out.end(), args...));
}

void append_target(TextOut& out, u32 target) {
    // 13 is the five characters of "->$0x" and eight digits, reserved together because neither
    // write checks for space itself.
    char* at = out.room(out.end(), 13);
    std::memcpy(at, "->$0x", 5);
    HexDigits8(at + 5, target, true);
    out.set_end(at + 13);
}

// Small texts built for one operand, held in place.
struct Text {
    // The last place is kept for the closing zero, so at most 63 characters are stored and
    // anything beyond is dropped without notice.
    char s[64];
    size_t n = 0;
    Text() { s[0] = 0; }
    void add(const char* t) {
        while (*t && n < sizeof(s) - 1) s[n++] = *t++;
        s[n] = 0;
    }
    void add(char c) {
        if (n < sizeof(s) - 1) s[n++] = c;
        s[n] = 0;
    }
    const char* c_str() const { return s; }
};

// The fields of one word and the text being built from it. The TextOut member makes it impossible
// to copy, so the forms take it by reference. rs, rt, rd and sa are five-bit fields, which keeps
// them inside the 32-entry name tables.
struct Line {
    TextOut out;
    u32 word, address;
    bool simplify;
    u32 rs() const { return (word >> 21) & 0x1F; }
    u32 rt() const { return (word >> 16) & 0x1F; }
    u32 rd() const { return (word >> 11) & 0x1F; }
    u32 sa() const { return (word >> 6) & 0x1F; }
    u32 imm() const { return word & 0xFFFF; }
    // The cast to s16 extends the sign: 0xFFFC reads as -4, where imm() gives 65532.
    s32 offset() const { return static_cast<s16>(word & 0xFFFF); }
    // Counted in words from the instruction behind the branch: at 0x1000, an offset field of
    // 0xFFFF gives 0x1004 - 4 = 0x1000. The unsigned arithmetic lets a target wrap around without
    // undefined behaviour.
    u32 branch_target() const { return address + 4 + (static_cast<u32>(offset()) << 2); }
    // The 26-bit field counts words and the top four bits come from address: field 0x40000 at
    // 0x80001000 gives 0x80100000.
    u32 jump_target() const { return (address & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2); }
    // COP2: the component mask in bits 24 (x) to 21 (w), and the one-component fields.
    Text dest() const {
        Text d;
        // The bit goes down while the component index goes up: bits 24 and 22 give "xz". With no
        // bit set the text stays empty.
        for (int bit = 24, c = 0; bit >= 21; bit--, c++)
            if (word & (1u << bit)) d.add(kComponent[c]);
        return d;
    }
    char bc() const { return kComponent[word & 3]; }
    // Bits 21-22 here and 23-24 in ftf are also the bits dest() reads as a mask, so the forms
    // print an operation with one or the other, not both.
    char fsf() const { return kComponent[(word >> 21) & 3]; }
    char ftf() const { return kComponent[(word >> 23) & 3]; }
};

// The destination alone when simplify is on and it is the source too, else "dest,source".
Text combined(const Line& l, u32 dest, u32 source) {
    // The result fills the first two places of a three-operand text. With simplify, an addiu of sp
    // onto itself names sp once; two different registers are joined by a comma without a blank.
    Text t;
    t.add(kGpr[dest]);
    if (!(l.simplify && dest == source)) {
        t.add(',');
        t.add(kGpr[source]);
    }
    return t;
}

// A signed number as "0x10" or "-0x10", right-aligned in width digits with blanks.
Text signed_hex(s32 value, int width) {
    Text t;
    // Callers pass a 16-bit offset, so the negation cannot overflow and digits has room to spare.
    // The blanks fall between prefix and digits: 16 in width 4 gives "0x  10", and width 0 adds
    // none.
    char digits[16];
    *put_hex(digits, static_cast<u32>(value < 0 ? -value : value), width, ' ', true) = 0;
    t.add(value < 0 ? "-0x" : "0x");
    t.add(digits);
    return t;
}

// Handed on as a C string, so the table's mnemonics have to be zero-terminated; data() carries no
// length.
const char* mnemonic(Op op) {
    return kiro::op_mnemonic(op).data();
}

// The text of a word that names no instruction, by the table it falls into.
const char* unknown_text(u32 word) {
    switch (word >> 26) {
    case 16: return "COP0 ??";
    case 17: return "FPU ??";
    case 18: return "COP2 ??";
    case 28: return "MMI ??";
    default: return "?????";
    }
}

// Where the one table and the disassembly's own grids part: the coprocessor branches of COP0 and COP2
// choose by bits 16-17 alone, and the EE has no ll or sc.
Op disassembly_op(u32 word) {
    const u32 major = word >> 26;
    const u32 fmt = (word >> 21) & 0x1F;
    // Decided before the general decoder is asked, so that bits 18-20 play no part: a COP0 word
    // with 5 in bits 16-20 still reads as BC0T, since 5 & 3 = 1.
    if ((major == 16 || major == 18) && fmt == 8) {
        static constexpr Op kBc0[4] = {Op::BC0F, Op::BC0T, Op::BC0FL, Op::BC0TL};
        static constexpr Op kBc2[4] = {Op::BC2F, Op::BC2T, Op::BC2FL, Op::BC2TL};
        // Indexed per table: GCC 12 with UBSan miscompiles an index into a conditional choice of arrays.
        const u32 cond = (word >> 16) & 3;
        return major == 16 ? kBc0[cond] : kBc2[cond];
    }
    const Op op = kiro::decode_instruction(0, word).op;
    if (op == Op::LL || op == Op::SC) return Op::Unknown;
    return op;
}

// With simplify, a beq of a register with itself is taken in any case and becomes b or bl, and a
// compare with exactly one zero register becomes beqz or bnez on the other register. A bne of zero
// with zero meets neither test and is printed in full.
void branch_two(Line& l, Op op) {
    const bool likely = op == Op::BEQL || op == Op::BNEL;
    const bool eq = op == Op::BEQ || op == Op::BEQL;
    if (l.simplify) {
        if (eq && l.rs() == l.rt()) {
            appendf<"%s\t">(l.out, likely ? "bl" : "b");
            return append_target(l.out, l.branch_target());
        }
        if ((l.rs() == 0) != (l.rt() == 0)) {
            const char* name = eq ? (likely ? "beqzl" : "beqz") : (likely ? "bnezl" : "bnez");
            appendf<"%s\t%s, ">(l.out, name, kGpr[l.rs() == 0 ? l.rt() : l.rs()]);
            return append_target(l.out, l.branch_target());
        }
    }
    appendf<"%s\t%s, %s, ">(l.out, mnemonic(op), kGpr[l.rs()], kGpr[l.rt()]);
    append_target(l.out, l.branch_target());
}

// The moves are tried first, so addu v0, v0, zero reads as a move of v0 to itself and not as a
// two-register addu. Addition commutes, so the destination may match either source, and the other
// source is the one printed.
void add_form(Line& l, Op op) {
    const bool wide = op == Op::DADD || op == Op::DADDU;
    const char* mn = mnemonic(op);
    if (l.simplify) {
        const char* move = wide ? "dmove" : "move";
        if (l.rs() == 0) return appendf<"%s\t%s, %s">(l.out, move, kGpr[l.rd()], kGpr[l.rt()]);
        if (l.rt() == 0) return appendf<"%s\t%s, %s">(l.out, move, kGpr[l.rd()], kGpr[l.rs()]);
        if (l.rd() == l.rs()) return appendf<"%s\t%s, %s">(l.out, mn, kGpr[l.rd()], kGpr[l.rt()]);
        if (l.rd() == l.rt()) return appendf<"%s\t%s, %s">(l.out, mn, kGpr[l.rd()], kGpr[l.rs()]);
    }
    appendf<"%s\t%s, %s, %s">(l.out, mn, kGpr[l.rd()], kGpr[l.rs()], kGpr[l.rt()]);
}

// rt names a general, FPU or VU0 register depending on the operation. The bare "(reg)" form needs
// both simplify and a zero offset; otherwise the offset is padded to four digits, so -4 prints as
// "-0x   4".
void load_store(Line& l, Op op) {
    const char* data = kGpr[l.rt()];
    if (op == Op::LWC1 || op == Op::SWC1) data = kFpr[l.rt()];
    else if (op == Op::LQC2 || op == Op::SQC2) data = kVf[l.rt()];
    if (l.simplify && l.offset() == 0) return appendf<"%s\t%s,(%s)">(l.out, mnemonic(op), data, kGpr[l.rs()]);
    appendf<"%s\t%s, %s(%s)">(l.out, mnemonic(op), data, signed_hex(l.offset(), 4).c_str(), kGpr[l.rs()]);
}

const char* kHiLoFormats[8] = {"lw", "uw", "slw", "lh", "sh", "??", "??", "??"};

// The COP2 forms: transfers, branches and the VU0 macro operations.
bool cop2_form(Line& l, Op op) {
    TextOut& o = l.out;
    const char* mn = mnemonic(op);
    // The COP2 names of the same three fields. For integer operations they index kVi instead of
    // kVf.
    const u32 ft = l.rt(), fs = l.rd(), fd = l.sa();
    switch (op) {
    case Op::QMFC2: case Op::QMTC2: case Op::CFC2: case Op::CTC2: {
        // QMFC2 and QMTC2 move a vf register, CFC2 and CTC2 one of the kVi list, where 16 and up
        // are control registers. Bit 0 of the word adds the ".i".
        const bool vector = op == Op::QMFC2 || op == Op::QMTC2;
        appendf<"%s%s\t%s, %s">(o, mn, (l.word & 1) ? ".i" : "", kGpr[l.rt()], vector ? kVf[fs] : kVi[fs]);
        return true;
    }
    case Op::BC2F: case Op::BC2T: case Op::BC2FL: case Op::BC2TL:
        appendf<"%s\t">(o, mn);
        append_target(o, l.branch_target());
        return true;
    case Op::VADDbc: case Op::VSUBbc: case Op::VMADDbc: case Op::VMSUBbc: case Op::VMAXbc: case Op::VMINIbc:
        // The broadcast letter is written twice, behind the mnemonic and behind ft: with low bits
        // 3 both are w.
        appendf<"%s%c.%s %s, %s, %s%c">(o, mn, l.bc(), l.dest().c_str(), kVf[fd], kVf[fs], kVf[ft], l.bc());
        return true;
    case Op::VMULbc:
        appendf<"%s%c.%s %s,%s,%s%c">(o, mn, l.bc(), l.dest().c_str(), kVf[fd], kVf[fs], kVf[ft], l.bc());
        return true;
    case Op::VMULq: case Op::VADDq: case Op::VMADDq: case Op::VSUBq: case Op::VMSUBq:
        appendf<"%s.%s %s,%s,Q">(o, mn, l.dest().c_str(), kVf[fd], kVf[fs]);
        return true;
    case Op::VMAXi: case Op::VMULi: case Op::VMINIi: case Op::VADDi: case Op::VMADDi: case Op::VSUBi:
    case Op::VMSUBi:
        appendf<"%s.%s %s,%s,I">(o, mn, l.dest().c_str(), kVf[fd], kVf[fs]);
        return true;
    case Op::VADD: case Op::VMADD: case Op::VMUL: case Op::VMAX: case Op::VSUB: case Op::VMSUB: case Op::VMINI:
        appendf<"%s.%s %s, %s, %s">(o, mn, l.dest().c_str(), kVf[fd], kVf[fs], kVf[ft]);
        return true;
    case Op::VOPMSUB:
        appendf<"vopmsub.xyz %s, %s, %s">(o, kVf[fd], kVf[fs], kVf[ft]);
        return true;
    case Op::VOPMULA:
        appendf<"vopmula.xyz %sxyz, %sxyz">(o, kVf[fs], kVf[ft]);
        return true;
    case Op::VIADD: case Op::VISUB: case Op::VIAND: case Op::VIOR:
        appendf<"%s %s, %s, %s">(o, mn, kVi[fd], kVi[fs], kVi[ft]);
        return true;
    case Op::VIADDI:
        // The fd field holds no register here but the immediate, and ft is the destination.
        appendf<"viaddi %s, %s, 0x%x">(o, kVi[ft], kVi[fs], fd);
        return true;
    case Op::VCALLMS: case Op::VNOP: case Op::VWAITQ:
        o += mn;
        return true;
    case Op::VCALLMSR:
        o += "callmsr";
        return true;
    case Op::VADDAbc: case Op::VSUBAbc: case Op::VMADDAbc: case Op::VMSUBAbc: case Op::VMULAbc:
        appendf<"%s%c.%s ACC,%s,%s%c">(o, mn, l.bc(), l.dest().c_str(), kVf[fs], kVf[ft], l.bc());
        return true;
    case Op::VMULAq: case Op::VADDAq: case Op::VMADDAq: case Op::VSUBAq: case Op::VMSUBAq:
        appendf<"%s.%s ACC %s, Q">(o, mn, l.dest().c_str(), kVf[fs]);
        return true;
    case Op::VMULAi: case Op::VADDAi: case Op::VMADDAi: case Op::VSUBAi: case Op::VMSUBAi:
        appendf<"%s.%s ACC %s, I">(o, mn, l.dest().c_str(), kVf[fs]);
        return true;
    case Op::VADDA: case Op::VMADDA: case Op::VMULA: case Op::VSUBA: case Op::VMSUBA:
        appendf<"%s.%s ACC %s, %s">(o, mn, l.dest().c_str(), kVf[fs], kVf[ft]);
        return true;
    case Op::VITOF0: case Op::VITOF4: case Op::VITOF12: case Op::VITOF15: case Op::VFTOI0: case Op::VFTOI4:
    case Op::VFTOI12: case Op::VFTOI15: case Op::VABS:
        // The destination is ft and the source fs, unlike the arithmetic groups above, where ft is
        // a source and fd the destination.
        appendf<"%s.%s %s, %s">(o, mn, l.dest().c_str(), kVf[ft], kVf[fs]);
        return true;
    case Op::VMOVE: case Op::VMR32:
        appendf<"%s.%s, %s, %s">(o, mn, l.dest().c_str(), kVf[ft], kVf[fs]);
        return true;
    case Op::VCLIPw:
        appendf<"vclip %sxyz, %sw">(o, kVf[fs], kVf[ft]);
        return true;
    case Op::VLQI:
        // The loads write ft and take the address from fs; the stores vsqi and vsqd swap the two,
        // with the data in fs and the address in ft.
        appendf<"vlqi %s%s, (%s++)">(o, kVf[ft], l.dest().c_str(), kVi[fs]);
        return true;
    case Op::VSQI:
        appendf<"vsqi %s%s, (%s++)">(o, kVf[fs], l.dest().c_str(), kVi[ft]);
        return true;
    case Op::VLQD:
        appendf<"vlqd %s%s, (--%s)">(o, kVf[ft], l.dest().c_str(), kVi[fs]);
        return true;
    case Op::VSQD:
        appendf<"vsqd %s%s, (--%s)">(o, kVf[fs], l.dest().c_str(), kVi[ft]);
        return true;
    case Op::VDIV: case Op::VRSQRT:
        appendf<"%s Q, %s%c, %s%c">(o, mn, kVf[fs], l.fsf(), kVf[ft], l.ftf());
        return true;
    case Op::VSQRT:
        appendf<"vsqrt Q, %s%c">(o, kVf[ft], l.ftf());
        return true;
    case Op::VMTIR:
        appendf<"vmtir %s, %s%c">(o, kVi[ft], kVf[fs], l.fsf());
        return true;
    case Op::VMFIR:
        appendf<"vmfir %s%s, %s">(o, kVf[ft], l.dest().c_str(), kVi[fs]);
        return true;
    case Op::VILWR: case Op::VISWR:
        appendf<"%s %s, (%s)%s">(o, mn, kVi[ft], kVi[fs], l.dest().c_str());
        return true;
    case Op::VRNEXT: case Op::VRGET:
        appendf<"%s %s%s, R">(o, mn, kVf[ft], l.dest().c_str());
        return true;
    case Op::VRINIT: case Op::VRXOR:
        appendf<"%s R, %s%s">(o, mn, kVf[fs], l.dest().c_str());
        return true;
    default:
        return false;
    }
}

// The MMI, COP0 and FPU forms.
bool mmi_cop_form(Line& l, Op op) {
    TextOut& o = l.out;
    const char* mn = mnemonic(op);
    switch (op) {
    case Op::PMADDUW: case Op::PSRAVW:
        // Printed with rt before rs, the other way round from the three-register default at the
        // end of the switch.
        appendf<"%s\t%s, %s, %s">(o, mn, kGpr[l.rd()], kGpr[l.rt()], kGpr[l.rs()]);
        return true;
    case Op::PEXT5: case Op::PPAC5: case Op::PABSW: case Op::PABSH: case Op::PEXEH: case Op::PREVH:
    case Op::PEXEW: case Op::PROT3W: case Op::PEXCH: case Op::PCPYH: case Op::PEXCW:
        appendf<"%s\t%s, %s">(o, mn, kGpr[l.rd()], kGpr[l.rt()]);
        return true;
    case Op::PLZCW:
        appendf<"plzcw\t%s, %s">(o, kGpr[l.rd()], kGpr[l.rs()]);
        return true;
    case Op::DIV1: case Op::DIVU1: case Op::PDIVW: case Op::PDIVUW: case Op::PDIVBW:
        // No destination is printed, because quotient and remainder go to LO and HI.
        appendf<"%s\t%s, %s">(o, mn, kGpr[l.rs()], kGpr[l.rt()]);
        return true;
    case Op::MFHI1: case Op::MFLO1: case Op::PMFHI: case Op::PMFLO:
        appendf<"%s\t%s">(o, mn, kGpr[l.rd()]);
        return true;
    case Op::MTHI1: case Op::MTLO1: case Op::PMTHI: case Op::PMTLO:
        appendf<"%s\t%s">(o, mn, kGpr[l.rs()]);
        return true;
    case Op::PMFHL_LW: case Op::PMFHL_UW: case Op::PMFHL_SLW: case Op::PMFHL_LH: case Op::PMFHL_SH:
    case Op::PMFHL_NONE:
        // The suffix comes from the word itself and not from op, so one format serves the family:
        // bits 6-8 equal to 3 give "pmfhl.lh".
        appendf<"pmfhl.%s \t%s">(o, kHiLoFormats[(l.word >> 6) & 7], kGpr[l.rd()]);
        return true;
    case Op::PMTHL_LW: case Op::PMTHL_NONE:
        appendf<"pmthl.%s \t%s">(o, kHiLoFormats[(l.word >> 6) & 7], kGpr[l.rs()]);
        return true;
    case Op::PSLLH: case Op::PSRLH: case Op::PSRAH: case Op::PSLLW: case Op::PSRLW: case Op::PSRAW:
        appendf<"%s   \t%s, %s, 0x%02X">(o, mn, kGpr[l.rd()], kGpr[l.rt()], l.sa());
        return true;
    case Op::MFC0: case Op::MTC0:
        appendf<"%s\t%s, %s">(o, mn, kGpr[l.rt()], kCop0[l.rd()]);
        return true;
    case Op::BC0F: case Op::BC0T: case Op::BC0FL: case Op::BC0TL: case Op::BC1F: case Op::BC1T: case Op::BC1FL:
    case Op::BC1TL:
        appendf<"%s\t">(o, mn);
        append_target(o, l.branch_target());
        return true;
    case Op::TLBR: case Op::TLBWI: case Op::TLBWR: case Op::TLBP: case Op::ERET: case Op::EI: case Op::DI:
        o += mn;
        return true;
    case Op::MFC1: case Op::MTC1:
        appendf<"%s\t%s, %s">(o, mn, kGpr[l.rt()], kFpr[l.rd()]);
        return true;
    case Op::CFC1: case Op::CTC1:
        appendf<"%s\t%s, %s">(o, mn, kGpr[l.rt()], kFcr[l.rd()]);
        return true;
    case Op::ADD_S: case Op::SUB_S: case Op::MUL_S: case Op::DIV_S: case Op::RSQRT_S: case Op::MADD_S:
    case Op::MSUB_S: case Op::MAX_S: case Op::MIN_S:
        // In FPU arithmetic sa is the destination, rd the first source and rt the second.
        appendf<"%s\t%s, %s, %s">(o, mn, kFpr[l.sa()], kFpr[l.rd()], kFpr[l.rt()]);
        return true;
    case Op::ABS_S: case Op::MOV_S: case Op::NEG_S: case Op::CVT_W_S: case Op::CVT_S_W:
        appendf<"%s\t%s, %s">(o, mn, kFpr[l.sa()], kFpr[l.rd()]);
        return true;
    case Op::SQRT_S:
        // The square root reads its source from rt, where the two-register group above reads rd.
        appendf<"sqrt.s\t%s, %s">(o, kFpr[l.sa()], kFpr[l.rt()]);
        return true;
    case Op::ADDA_S: case Op::SUBA_S: case Op::MULA_S: case Op::MADDA_S: case Op::MSUBA_S: case Op::C_F_S:
    case Op::C_EQ_S: case Op::C_LT_S: case Op::C_LE_S:
        appendf<"%s\t%s, %s">(o, mn, kFpr[l.rd()], kFpr[l.rt()]);
        return true;
    default:
        // Every other MMI row has three registers: rd, rs, rt.
        if (kiro::op_facts(op).format == kiro::Format::Mmi) {
            appendf<"%s\t%s, %s, %s">(o, mn, kGpr[l.rd()], kGpr[l.rs()], kGpr[l.rt()]);
            return true;
        }
        return false;
    }
}

// The main, SPECIAL and REGIMM forms.
bool integer_form(Line& l, Op op) {
    TextOut& o = l.out;
    const char* mn = mnemonic(op);
    switch (op) {
    case Op::J: case Op::JAL:
        appendf<"%s\t">(o, mn);
        append_target(o, l.jump_target());
        return true;
    case Op::BEQ: case Op::BNE: case Op::BEQL: case Op::BNEL:
        branch_two(l, op);
        return true;
    case Op::BLEZ: case Op::BGTZ: case Op::BLEZL: case Op::BGTZL: case Op::BLTZ: case Op::BGEZ: case Op::BLTZL:
    case Op::BGEZL: case Op::BLTZAL: case Op::BGEZAL: case Op::BLTZALL: case Op::BGEZALL:
        appendf<"%s\t%s, ">(o, mn, kGpr[l.rs()]);
        append_target(o, l.branch_target());
        return true;
    case Op::ADDI:
        appendf<"addi\t%s, %s, 0x%04X">(o, kGpr[l.rt()], kGpr[l.rs()], l.imm());
        return true;
    case Op::ADDIU:
        // A sum with the zero register is a constant load. The immediate is sign-extended, so
        // 0xFFFF prints as -0x1, whereas the li made from ORI below prints 0xFFFF, because that
        // operation extends with zeros.
        if (l.simplify && l.rs() == 0) appendf<"li\t%s, %s">(o, kGpr[l.rt()], signed_hex(l.offset(), 0).c_str());
        else appendf<"addiu\t%s, %s">(o, combined(l, l.rt(), l.rs()).c_str(), signed_hex(l.offset(), 0).c_str());
        return true;
    case Op::SLTI: case Op::SLTIU: case Op::ANDI: case Op::XORI: case Op::DADDI: case Op::DADDIU:
        appendf<"%s\t%s, 0x%04X">(o, mn, combined(l, l.rt(), l.rs()).c_str(), l.imm());
        return true;
    case Op::ORI:
        if (l.simplify && l.rs() == 0) appendf<"li\t%s, 0x%X">(o, kGpr[l.rt()], l.imm());
        else appendf<"ori\t%s, 0x%X">(o, combined(l, l.rt(), l.rs()).c_str(), l.imm());
        return true;
    case Op::LUI:
        appendf<"lui\t%s, 0x%04X">(o, kGpr[l.rt()], l.imm());
        return true;
    case Op::SLL:
        // Only the all-zero word is a nop; an sll into zero with other fields set is printed in
        // full.
        if (l.word == 0) o += "nop";
        else appendf<"sll\t%s, %s, 0x%02X">(o, kGpr[l.rd()], kGpr[l.rt()], l.sa());
        return true;
    case Op::SRL: case Op::SRA: case Op::DSLL: case Op::DSRL: case Op::DSRA: case Op::DSLL32: case Op::DSRL32:
    case Op::DSRA32:
        // Shifts take their value from rt, so that is the register compared with the destination.
        appendf<"%s\t%s, 0x%02X">(o, mn, combined(l, l.rd(), l.rt()).c_str(), l.sa());
        return true;
    case Op::SLLV: case Op::SRLV: case Op::SRAV: case Op::DSLLV: case Op::DSRLV: case Op::DSRAV:
        appendf<"%s\t%s, %s">(o, mn, combined(l, l.rd(), l.rt()).c_str(), kGpr[l.rs()]);
        return true;
    case Op::ADD: case Op::ADDU: case Op::DADD: case Op::DADDU:
        add_form(l, op);
        return true;
    case Op::SUB: case Op::SUBU: case Op::AND: case Op::OR: case Op::XOR: case Op::NOR: case Op::SLT:
    case Op::SLTU: case Op::DSUB: case Op::DSUBU:
        // Subtraction does not commute, so just rs is compared with the destination; a match with
        // rt keeps all three registers.
        appendf<"%s\t%s, %s">(o, mn, combined(l, l.rd(), l.rs()).c_str(), kGpr[l.rt()]);
        return true;
    case Op::MULT: case Op::MULTU: case Op::MOVZ: case Op::MOVN: case Op::MADD: case Op::MADDU:
    case Op::MADD1: case Op::MADDU1: case Op::MULT1: case Op::MULTU1:
        appendf<"%s\t%s, %s, %s">(o, mn, kGpr[l.rd()], kGpr[l.rs()], kGpr[l.rt()]);
        return true;
    case Op::DIV: case Op::DIVU: case Op::TGE: case Op::TGEU: case Op::TLT: case Op::TLTU: case Op::TEQ:
    case Op::TNE:
        appendf<"%s\t%s, %s">(o, mn, kGpr[l.rs()], kGpr[l.rt()]);
        return true;
    case Op::MFHI: case Op::MFLO: case Op::MFSA:
        appendf<"%s\t%s">(o, mn, kGpr[l.rd()]);
        return true;
    case Op::MTHI: case Op::MTLO: case Op::MTSA:
        appendf<"%s\t%s">(o, mn, kGpr[l.rs()]);
        return true;
    case Op::JR:
        appendf<"jr\t->%s">(o, kGpr[l.rs()]);
        return true;
    case Op::JALR:
        // 31 is ra, the usual link register, and is left out whether or not simplify is on.
        if (l.rd() == 31) appendf<"jalr\t->%s">(o, kGpr[l.rs()]);
        else appendf<"jalr\t%s, ->%s">(o, kGpr[l.rd()], kGpr[l.rs()]);
        return true;
    case Op::TGEI: case Op::TLTI: case Op::TEQI: case Op::TNEI: case Op::MTSAB: case Op::MTSAH:
        appendf<"%s\t%s, 0x%04X">(o, mn, kGpr[l.rs()], l.imm());
        return true;
    case Op::TGEIU: case Op::TLTIU:
        appendf<"%s\t%s,0x%04X">(o, mn, kGpr[l.rs()], l.imm());
        return true;
    case Op::SYSCALL: o += "syscall ---"; return true;
    case Op::BREAK: o += "break   ---"; return true;
    case Op::CACHE: o += "cache   ---"; return true;
    case Op::PREF: o += "pref ---"; return true;
    case Op::SYNC: o += "SYNC"; return true;
    default:
        // Catches loads and stores by their access size instead of by name. The Vu format is kept
        // out so that such an operation goes on to the later forms, where cop2_form has its texts.
        if (kiro::access_bytes(kiro::op_facts(op).access) != 0 && kiro::op_facts(op).format != kiro::Format::Vu) {
            load_store(l, op);
            return true;
        }
        return false;
    }
}

// The first form to return true ends the search. A form that returns false must have written
// nothing, or its text would stand in front of the unknown text.
void disassemble(Line& l, Op op) {
    if (op == Op::Unknown || !(integer_form(l, op) || mmi_cop_form(l, op) || cop2_form(l, op)))
        l.out += unknown_text(l.word);
}

// What the R3000 has of the table: the first MIPS level, and its COP0 moves.
bool r3000_has(Op op) {
    // A list of what is allowed, so an operation new to the table reads as no instruction on the
    // IOP until it is named here.
    switch (op) {
    case Op::SLL: case Op::SRL: case Op::SRA: case Op::SLLV: case Op::SRLV: case Op::SRAV: case Op::JR:
    case Op::JALR: case Op::SYSCALL: case Op::BREAK: case Op::MFHI: case Op::MTHI: case Op::MFLO: case Op::MTLO:
    case Op::MULT: case Op::MULTU: case Op::DIV: case Op::DIVU: case Op::ADD: case Op::ADDU: case Op::SUB:
    case Op::SUBU: case Op::AND: case Op::OR: case Op::XOR: case Op::NOR: case Op::SLT: case Op::SLTU:
    case Op::BLTZ: case Op::BGEZ: case Op::BLTZAL: case Op::BGEZAL: case Op::J: case Op::JAL: case Op::BEQ:
    case Op::BNE: case Op::BLEZ: case Op::BGTZ: case Op::ADDI: case Op::ADDIU: case Op::SLTI: case Op::SLTIU:
    case Op::ANDI: case Op::ORI: case Op::XORI: case Op::LUI: case Op::LB: case Op::LH: case Op::LWL: case Op::LW:
    case Op::LBU: case Op::LHU: case Op::LWR: case Op::SB: case Op::SH: case Op::SWL: case Op::SW: case Op::SWR:
    case Op::MFC0: case Op::MTC0:
        return true;
    default:
        return false;
    }
}

} // namespace

void R5900Disassemble(std::string& out, u32 word, u32 address, bool simplify) {
    // TextOut(out) is built directly in the member, which is why this compiles although copying is
    // deleted.
    Line line{TextOut(out), word, address, simplify};
    disassemble(line, disassembly_op(word));
}

void R3000Disassemble(std::string& out, u32 word, u32 address, bool simplify) {
    Line line{TextOut(out), word, address, simplify};
    // Major opcode 16, bits 21-25 equal to 16 and function 16, as in 0x42000010; bits 6-20 are
    // ignored. Tested before the lookup because r3000_has lists no operation for it.
    if ((word >> 26) == 16 && ((word >> 21) & 0x1F) == 16 && (word & 0x3F) == 16) {
        line.out += "rfe";
        return;
    }
    const Op op = disassembly_op(word);
    if (!r3000_has(op)) {
        line.out += "?????";
        return;
    }
    if (op == Op::MULT || op == Op::MULTU) {
        // The R3000's multiplies write HI and LO only.
        appendf<"%s\t%s, %s">(line.out, mnemonic(op), kGpr[line.rs()], kGpr[line.rt()]);
        return;
    }
    disassemble(line, op);
}
