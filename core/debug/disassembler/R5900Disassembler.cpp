#include "core/debug/disassembler/R5900Disassembler.h"

#include "core/debug/disassembler/R5900Names.h"

#include "common/r5900/r5900_decoder.h"

#include <cstdarg>

namespace {

using kiro::Op;
using namespace R5900Names;

// The printf forms the texts use (%s, %c, %X, %x with a width, "0" fill or "*"), written straight into
// the output: formatting is most of the time a listing takes, and nothing here needs the C library's rest.
void append_hex(std::string& out, u32 value, int width, char fill, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buffer[40];
    int n = 0;
    do {
        buffer[sizeof(buffer) - 1 - n++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n < width && n < static_cast<int>(sizeof(buffer))) buffer[sizeof(buffer) - 1 - n++] = fill;
    out.append(buffer + sizeof(buffer) - n, static_cast<size_t>(n));
}

__attribute__((format(printf, 2, 3))) void appendf(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    for (const char* f = format; *f; f++) {
        if (*f != '%') {
            const char* run = f;
            while (f[1] && f[1] != '%') f++;
            out.append(run, static_cast<size_t>(f - run + 1));
            continue;
        }
        f++;
        char fill = ' ';
        int width = 0;
        if (*f == '0') fill = '0', f++;
        if (*f == '*') width = va_arg(args, int), f++;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        switch (*f) {
        case 's': out += va_arg(args, const char*); break;
        case 'c': out += static_cast<char>(va_arg(args, int)); break;
        case 'X': append_hex(out, va_arg(args, unsigned), width, fill, true); break;
        case 'x': append_hex(out, va_arg(args, unsigned), width, fill, false); break;
        default: out += '%'; break;
        }
    }
    va_end(args);
}

void append_target(std::string& out, u32 target) {
    out += "->$0x";
    append_hex(out, target, 8, '0', true);
}

// Small texts built for one operand, held in place.
struct Text {
    char s[64] = {};
    size_t n = 0;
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

struct Line {
    std::string& out;
    u32 word, address;
    bool simplify;
    u32 rs() const { return (word >> 21) & 0x1F; }
    u32 rt() const { return (word >> 16) & 0x1F; }
    u32 rd() const { return (word >> 11) & 0x1F; }
    u32 sa() const { return (word >> 6) & 0x1F; }
    u32 imm() const { return word & 0xFFFF; }
    s32 offset() const { return static_cast<s16>(word & 0xFFFF); }
    u32 branch_target() const { return address + 4 + (static_cast<u32>(offset()) << 2); }
    u32 jump_target() const { return (address & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2); }
    // COP2: the component mask in bits 24 (x) to 21 (w), and the one-component fields.
    Text dest() const {
        Text d;
        for (int bit = 24, c = 0; bit >= 21; bit--, c++)
            if (word & (1u << bit)) d.add(kComponent[c]);
        return d;
    }
    char bc() const { return kComponent[word & 3]; }
    char fsf() const { return kComponent[(word >> 21) & 3]; }
    char ftf() const { return kComponent[(word >> 23) & 3]; }
};

// The destination alone when simplify is on and it is the source too, else "dest,source".
Text combined(const Line& l, u32 dest, u32 source) {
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
    std::string digits;
    append_hex(digits, static_cast<u32>(value < 0 ? -value : value), width, ' ', true);
    Text t;
    t.add(value < 0 ? "-0x" : "0x");
    t.add(digits.c_str());
    return t;
}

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

void branch_two(Line& l, Op op) {
    const bool likely = op == Op::BEQL || op == Op::BNEL;
    const bool eq = op == Op::BEQ || op == Op::BEQL;
    if (l.simplify) {
        if (eq && l.rs() == l.rt()) {
            appendf(l.out, "%s\t", likely ? "bl" : "b");
            return append_target(l.out, l.branch_target());
        }
        if ((l.rs() == 0) != (l.rt() == 0)) {
            const char* name = eq ? (likely ? "beqzl" : "beqz") : (likely ? "bnezl" : "bnez");
            appendf(l.out, "%s\t%s, ", name, kGpr[l.rs() == 0 ? l.rt() : l.rs()]);
            return append_target(l.out, l.branch_target());
        }
    }
    appendf(l.out, "%s\t%s, %s, ", mnemonic(op), kGpr[l.rs()], kGpr[l.rt()]);
    append_target(l.out, l.branch_target());
}

void add_form(Line& l, Op op) {
    const bool wide = op == Op::DADD || op == Op::DADDU;
    const char* mn = mnemonic(op);
    if (l.simplify) {
        const char* move = wide ? "dmove" : "move";
        if (l.rs() == 0) return appendf(l.out, "%s\t%s, %s", move, kGpr[l.rd()], kGpr[l.rt()]);
        if (l.rt() == 0) return appendf(l.out, "%s\t%s, %s", move, kGpr[l.rd()], kGpr[l.rs()]);
        if (l.rd() == l.rs()) return appendf(l.out, "%s\t%s, %s", mn, kGpr[l.rd()], kGpr[l.rt()]);
        if (l.rd() == l.rt()) return appendf(l.out, "%s\t%s, %s", mn, kGpr[l.rd()], kGpr[l.rs()]);
    }
    appendf(l.out, "%s\t%s, %s, %s", mn, kGpr[l.rd()], kGpr[l.rs()], kGpr[l.rt()]);
}

void load_store(Line& l, Op op) {
    const char* data = kGpr[l.rt()];
    if (op == Op::LWC1 || op == Op::SWC1) data = kFpr[l.rt()];
    else if (op == Op::LQC2 || op == Op::SQC2) data = kVf[l.rt()];
    if (l.simplify && l.offset() == 0) return appendf(l.out, "%s\t%s,(%s)", mnemonic(op), data, kGpr[l.rs()]);
    appendf(l.out, "%s\t%s, %s(%s)", mnemonic(op), data, signed_hex(l.offset(), 4).c_str(), kGpr[l.rs()]);
}

const char* kHiLoFormats[8] = {"lw", "uw", "slw", "lh", "sh", "??", "??", "??"};

// The COP2 forms: transfers, branches and the VU0 macro operations.
bool cop2_form(Line& l, Op op) {
    std::string& o = l.out;
    const char* mn = mnemonic(op);
    const u32 ft = l.rt(), fs = l.rd(), fd = l.sa();
    switch (op) {
    case Op::QMFC2: case Op::QMTC2: case Op::CFC2: case Op::CTC2: {
        const bool vector = op == Op::QMFC2 || op == Op::QMTC2;
        appendf(o, "%s%s\t%s, %s", mn, (l.word & 1) ? ".i" : "", kGpr[l.rt()], vector ? kVf[fs] : kVi[fs]);
        return true;
    }
    case Op::BC2F: case Op::BC2T: case Op::BC2FL: case Op::BC2TL:
        appendf(o, "%s\t", mn);
        append_target(o, l.branch_target());
        return true;
    case Op::VADDbc: case Op::VSUBbc: case Op::VMADDbc: case Op::VMSUBbc: case Op::VMAXbc: case Op::VMINIbc:
        appendf(o, "%s%c.%s %s, %s, %s%c", mn, l.bc(), l.dest().c_str(), kVf[fd], kVf[fs], kVf[ft], l.bc());
        return true;
    case Op::VMULbc:
        appendf(o, "%s%c.%s %s,%s,%s%c", mn, l.bc(), l.dest().c_str(), kVf[fd], kVf[fs], kVf[ft], l.bc());
        return true;
    case Op::VMULq: case Op::VADDq: case Op::VMADDq: case Op::VSUBq: case Op::VMSUBq:
        appendf(o, "%s.%s %s,%s,Q", mn, l.dest().c_str(), kVf[fd], kVf[fs]);
        return true;
    case Op::VMAXi: case Op::VMULi: case Op::VMINIi: case Op::VADDi: case Op::VMADDi: case Op::VSUBi:
    case Op::VMSUBi:
        appendf(o, "%s.%s %s,%s,I", mn, l.dest().c_str(), kVf[fd], kVf[fs]);
        return true;
    case Op::VADD: case Op::VMADD: case Op::VMUL: case Op::VMAX: case Op::VSUB: case Op::VMSUB: case Op::VMINI:
        appendf(o, "%s.%s %s, %s, %s", mn, l.dest().c_str(), kVf[fd], kVf[fs], kVf[ft]);
        return true;
    case Op::VOPMSUB:
        appendf(o, "vopmsub.xyz %s, %s, %s", kVf[fd], kVf[fs], kVf[ft]);
        return true;
    case Op::VOPMULA:
        appendf(o, "vopmula.xyz %sxyz, %sxyz", kVf[fs], kVf[ft]);
        return true;
    case Op::VIADD: case Op::VISUB: case Op::VIAND: case Op::VIOR:
        appendf(o, "%s %s, %s, %s", mn, kVi[fd], kVi[fs], kVi[ft]);
        return true;
    case Op::VIADDI:
        appendf(o, "viaddi %s, %s, 0x%x", kVi[ft], kVi[fs], fd);
        return true;
    case Op::VCALLMS: case Op::VNOP: case Op::VWAITQ:
        o += mn;
        return true;
    case Op::VCALLMSR:
        o += "callmsr";
        return true;
    case Op::VADDAbc: case Op::VSUBAbc: case Op::VMADDAbc: case Op::VMSUBAbc: case Op::VMULAbc:
        appendf(o, "%s%c.%s ACC,%s,%s%c", mn, l.bc(), l.dest().c_str(), kVf[fs], kVf[ft], l.bc());
        return true;
    case Op::VMULAq: case Op::VADDAq: case Op::VMADDAq: case Op::VSUBAq: case Op::VMSUBAq:
        appendf(o, "%s.%s ACC %s, Q", mn, l.dest().c_str(), kVf[fs]);
        return true;
    case Op::VMULAi: case Op::VADDAi: case Op::VMADDAi: case Op::VSUBAi: case Op::VMSUBAi:
        appendf(o, "%s.%s ACC %s, I", mn, l.dest().c_str(), kVf[fs]);
        return true;
    case Op::VADDA: case Op::VMADDA: case Op::VMULA: case Op::VSUBA: case Op::VMSUBA:
        appendf(o, "%s.%s ACC %s, %s", mn, l.dest().c_str(), kVf[fs], kVf[ft]);
        return true;
    case Op::VITOF0: case Op::VITOF4: case Op::VITOF12: case Op::VITOF15: case Op::VFTOI0: case Op::VFTOI4:
    case Op::VFTOI12: case Op::VFTOI15: case Op::VABS:
        appendf(o, "%s.%s %s, %s", mn, l.dest().c_str(), kVf[ft], kVf[fs]);
        return true;
    case Op::VMOVE: case Op::VMR32:
        appendf(o, "%s.%s, %s, %s", mn, l.dest().c_str(), kVf[ft], kVf[fs]);
        return true;
    case Op::VCLIPw:
        appendf(o, "vclip %sxyz, %sw", kVf[fs], kVf[ft]);
        return true;
    case Op::VLQI:
        appendf(o, "vlqi %s%s, (%s++)", kVf[ft], l.dest().c_str(), kVi[fs]);
        return true;
    case Op::VSQI:
        appendf(o, "vsqi %s%s, (%s++)", kVf[fs], l.dest().c_str(), kVi[ft]);
        return true;
    case Op::VLQD:
        appendf(o, "vlqd %s%s, (--%s)", kVf[ft], l.dest().c_str(), kVi[fs]);
        return true;
    case Op::VSQD:
        appendf(o, "vsqd %s%s, (--%s)", kVf[fs], l.dest().c_str(), kVi[ft]);
        return true;
    case Op::VDIV: case Op::VRSQRT:
        appendf(o, "%s Q, %s%c, %s%c", mn, kVf[fs], l.fsf(), kVf[ft], l.ftf());
        return true;
    case Op::VSQRT:
        appendf(o, "vsqrt Q, %s%c", kVf[ft], l.ftf());
        return true;
    case Op::VMTIR:
        appendf(o, "vmtir %s, %s%c", kVi[ft], kVf[fs], l.fsf());
        return true;
    case Op::VMFIR:
        appendf(o, "vmfir %s%s, %s", kVf[ft], l.dest().c_str(), kVi[fs]);
        return true;
    case Op::VILWR: case Op::VISWR:
        appendf(o, "%s %s, (%s)%s", mn, kVi[ft], kVi[fs], l.dest().c_str());
        return true;
    case Op::VRNEXT: case Op::VRGET:
        appendf(o, "%s %s%s, R", mn, kVf[ft], l.dest().c_str());
        return true;
    case Op::VRINIT: case Op::VRXOR:
        appendf(o, "%s R, %s%s", mn, kVf[fs], l.dest().c_str());
        return true;
    default:
        return false;
    }
}

// The MMI, COP0 and FPU forms.
bool mmi_cop_form(Line& l, Op op) {
    std::string& o = l.out;
    const char* mn = mnemonic(op);
    switch (op) {
    case Op::PMADDUW: case Op::PSRAVW:
        appendf(o, "%s\t%s, %s, %s", mn, kGpr[l.rd()], kGpr[l.rt()], kGpr[l.rs()]);
        return true;
    case Op::PEXT5: case Op::PPAC5: case Op::PABSW: case Op::PABSH: case Op::PEXEH: case Op::PREVH:
    case Op::PEXEW: case Op::PROT3W: case Op::PEXCH: case Op::PCPYH: case Op::PEXCW:
        appendf(o, "%s\t%s, %s", mn, kGpr[l.rd()], kGpr[l.rt()]);
        return true;
    case Op::PLZCW:
        appendf(o, "plzcw\t%s, %s", kGpr[l.rd()], kGpr[l.rs()]);
        return true;
    case Op::DIV1: case Op::DIVU1: case Op::PDIVW: case Op::PDIVUW: case Op::PDIVBW:
        appendf(o, "%s\t%s, %s", mn, kGpr[l.rs()], kGpr[l.rt()]);
        return true;
    case Op::MFHI1: case Op::MFLO1: case Op::PMFHI: case Op::PMFLO:
        appendf(o, "%s\t%s", mn, kGpr[l.rd()]);
        return true;
    case Op::MTHI1: case Op::MTLO1: case Op::PMTHI: case Op::PMTLO:
        appendf(o, "%s\t%s", mn, kGpr[l.rs()]);
        return true;
    case Op::PMFHL_LW: case Op::PMFHL_UW: case Op::PMFHL_SLW: case Op::PMFHL_LH: case Op::PMFHL_SH:
    case Op::PMFHL_NONE:
        appendf(o, "pmfhl.%s \t%s", kHiLoFormats[(l.word >> 6) & 7], kGpr[l.rd()]);
        return true;
    case Op::PMTHL_LW: case Op::PMTHL_NONE:
        appendf(o, "pmthl.%s \t%s", kHiLoFormats[(l.word >> 6) & 7], kGpr[l.rs()]);
        return true;
    case Op::PSLLH: case Op::PSRLH: case Op::PSRAH: case Op::PSLLW: case Op::PSRLW: case Op::PSRAW:
        appendf(o, "%s   \t%s, %s, 0x%02X", mn, kGpr[l.rd()], kGpr[l.rt()], l.sa());
        return true;
    case Op::MFC0: case Op::MTC0:
        appendf(o, "%s\t%s, %s", mn, kGpr[l.rt()], kCop0[l.rd()]);
        return true;
    case Op::BC0F: case Op::BC0T: case Op::BC0FL: case Op::BC0TL: case Op::BC1F: case Op::BC1T: case Op::BC1FL:
    case Op::BC1TL:
        appendf(o, "%s\t", mn);
        append_target(o, l.branch_target());
        return true;
    case Op::TLBR: case Op::TLBWI: case Op::TLBWR: case Op::TLBP: case Op::ERET: case Op::EI: case Op::DI:
        o += mn;
        return true;
    case Op::MFC1: case Op::MTC1:
        appendf(o, "%s\t%s, %s", mn, kGpr[l.rt()], kFpr[l.rd()]);
        return true;
    case Op::CFC1: case Op::CTC1:
        appendf(o, "%s\t%s, %s", mn, kGpr[l.rt()], kFcr[l.rd()]);
        return true;
    case Op::ADD_S: case Op::SUB_S: case Op::MUL_S: case Op::DIV_S: case Op::RSQRT_S: case Op::MADD_S:
    case Op::MSUB_S: case Op::MAX_S: case Op::MIN_S:
        appendf(o, "%s\t%s, %s, %s", mn, kFpr[l.sa()], kFpr[l.rd()], kFpr[l.rt()]);
        return true;
    case Op::ABS_S: case Op::MOV_S: case Op::NEG_S: case Op::CVT_W_S: case Op::CVT_S_W:
        appendf(o, "%s\t%s, %s", mn, kFpr[l.sa()], kFpr[l.rd()]);
        return true;
    case Op::SQRT_S:
        appendf(o, "sqrt.s\t%s, %s", kFpr[l.sa()], kFpr[l.rt()]);
        return true;
    case Op::ADDA_S: case Op::SUBA_S: case Op::MULA_S: case Op::MADDA_S: case Op::MSUBA_S: case Op::C_F_S:
    case Op::C_EQ_S: case Op::C_LT_S: case Op::C_LE_S:
        appendf(o, "%s\t%s, %s", mn, kFpr[l.rd()], kFpr[l.rt()]);
        return true;
    default:
        // Every other MMI row has three registers: rd, rs, rt.
        if (kiro::op_facts(op).format == kiro::Format::Mmi) {
            appendf(o, "%s\t%s, %s, %s", mn, kGpr[l.rd()], kGpr[l.rs()], kGpr[l.rt()]);
            return true;
        }
        return false;
    }
}

// The main, SPECIAL and REGIMM forms.
bool integer_form(Line& l, Op op) {
    std::string& o = l.out;
    const char* mn = mnemonic(op);
    switch (op) {
    case Op::J: case Op::JAL:
        appendf(o, "%s\t", mn);
        append_target(o, l.jump_target());
        return true;
    case Op::BEQ: case Op::BNE: case Op::BEQL: case Op::BNEL:
        branch_two(l, op);
        return true;
    case Op::BLEZ: case Op::BGTZ: case Op::BLEZL: case Op::BGTZL: case Op::BLTZ: case Op::BGEZ: case Op::BLTZL:
    case Op::BGEZL: case Op::BLTZAL: case Op::BGEZAL: case Op::BLTZALL: case Op::BGEZALL:
        appendf(o, "%s\t%s, ", mn, kGpr[l.rs()]);
        append_target(o, l.branch_target());
        return true;
    case Op::ADDI:
        appendf(o, "addi\t%s, %s, 0x%04X", kGpr[l.rt()], kGpr[l.rs()], l.imm());
        return true;
    case Op::ADDIU:
        if (l.simplify && l.rs() == 0) appendf(o, "li\t%s, %s", kGpr[l.rt()], signed_hex(l.offset(), 0).c_str());
        else appendf(o, "addiu\t%s, %s", combined(l, l.rt(), l.rs()).c_str(), signed_hex(l.offset(), 0).c_str());
        return true;
    case Op::SLTI: case Op::SLTIU: case Op::ANDI: case Op::XORI: case Op::DADDI: case Op::DADDIU:
        appendf(o, "%s\t%s, 0x%04X", mn, combined(l, l.rt(), l.rs()).c_str(), l.imm());
        return true;
    case Op::ORI:
        if (l.simplify && l.rs() == 0) appendf(o, "li\t%s, 0x%X", kGpr[l.rt()], l.imm());
        else appendf(o, "ori\t%s, 0x%X", combined(l, l.rt(), l.rs()).c_str(), l.imm());
        return true;
    case Op::LUI:
        appendf(o, "lui\t%s, 0x%04X", kGpr[l.rt()], l.imm());
        return true;
    case Op::SLL:
        if (l.word == 0) o += "nop";
        else appendf(o, "sll\t%s, %s, 0x%02X", kGpr[l.rd()], kGpr[l.rt()], l.sa());
        return true;
    case Op::SRL: case Op::SRA: case Op::DSLL: case Op::DSRL: case Op::DSRA: case Op::DSLL32: case Op::DSRL32:
    case Op::DSRA32:
        appendf(o, "%s\t%s, 0x%02X", mn, combined(l, l.rd(), l.rt()).c_str(), l.sa());
        return true;
    case Op::SLLV: case Op::SRLV: case Op::SRAV: case Op::DSLLV: case Op::DSRLV: case Op::DSRAV:
        appendf(o, "%s\t%s, %s", mn, combined(l, l.rd(), l.rt()).c_str(), kGpr[l.rs()]);
        return true;
    case Op::ADD: case Op::ADDU: case Op::DADD: case Op::DADDU:
        add_form(l, op);
        return true;
    case Op::SUB: case Op::SUBU: case Op::AND: case Op::OR: case Op::XOR: case Op::NOR: case Op::SLT:
    case Op::SLTU: case Op::DSUB: case Op::DSUBU:
        appendf(o, "%s\t%s, %s", mn, combined(l, l.rd(), l.rs()).c_str(), kGpr[l.rt()]);
        return true;
    case Op::MULT: case Op::MULTU: case Op::MOVZ: case Op::MOVN: case Op::MADD: case Op::MADDU:
    case Op::MADD1: case Op::MADDU1: case Op::MULT1: case Op::MULTU1:
        appendf(o, "%s\t%s, %s, %s", mn, kGpr[l.rd()], kGpr[l.rs()], kGpr[l.rt()]);
        return true;
    case Op::DIV: case Op::DIVU: case Op::TGE: case Op::TGEU: case Op::TLT: case Op::TLTU: case Op::TEQ:
    case Op::TNE:
        appendf(o, "%s\t%s, %s", mn, kGpr[l.rs()], kGpr[l.rt()]);
        return true;
    case Op::MFHI: case Op::MFLO: case Op::MFSA:
        appendf(o, "%s\t%s", mn, kGpr[l.rd()]);
        return true;
    case Op::MTHI: case Op::MTLO: case Op::MTSA:
        appendf(o, "%s\t%s", mn, kGpr[l.rs()]);
        return true;
    case Op::JR:
        appendf(o, "jr\t->%s", kGpr[l.rs()]);
        return true;
    case Op::JALR:
        if (l.rd() == 31) appendf(o, "jalr\t->%s", kGpr[l.rs()]);
        else appendf(o, "jalr\t%s, ->%s", kGpr[l.rd()], kGpr[l.rs()]);
        return true;
    case Op::TGEI: case Op::TLTI: case Op::TEQI: case Op::TNEI: case Op::MTSAB: case Op::MTSAH:
        appendf(o, "%s\t%s, 0x%04X", mn, kGpr[l.rs()], l.imm());
        return true;
    case Op::TGEIU: case Op::TLTIU:
        appendf(o, "%s\t%s,0x%04X", mn, kGpr[l.rs()], l.imm());
        return true;
    case Op::SYSCALL: o += "syscall ---"; return true;
    case Op::BREAK: o += "break   ---"; return true;
    case Op::CACHE: o += "cache   ---"; return true;
    case Op::PREF: o += "pref ---"; return true;
    case Op::SYNC: o += "SYNC"; return true;
    default:
        if (kiro::access_bytes(kiro::op_facts(op).access) != 0 && kiro::op_facts(op).format != kiro::Format::Vu) {
            load_store(l, op);
            return true;
        }
        return false;
    }
}

void disassemble(Line& l, Op op) {
    if (op == Op::Unknown || !(integer_form(l, op) || mmi_cop_form(l, op) || cop2_form(l, op)))
        l.out += unknown_text(l.word);
}

// What the R3000 has of the table: the first MIPS level, and its COP0 moves.
bool r3000_has(Op op) {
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
    Line line{out, word, address, simplify};
    disassemble(line, disassembly_op(word));
}

void R3000Disassemble(std::string& out, u32 word, u32 address, bool simplify) {
    Line line{out, word, address, simplify};
    if ((word >> 26) == 16 && ((word >> 21) & 0x1F) == 16 && (word & 0x3F) == 16) {
        out += "rfe";
        return;
    }
    const Op op = disassembly_op(word);
    if (!r3000_has(op)) {
        out += "?????";
        return;
    }
    if (op == Op::MULT || op == Op::MULTU) {
        // The R3000's multiplies write HI and LO only.
        appendf(out, "%s\t%s, %s", mnemonic(op), kGpr[line.rs()], kGpr[line.rt()]);
        return;
    }
    disassemble(line, op);
}
