/*
 * Turns a 32-bit R5900 instruction word into an Instruction and answers table lookups about
 * operations. decode_instruction cuts out the register fields, then primary_op picks the Op from
 * the top six bits, handing shared encodings to a helper per group that looks at further fields.
 * The Op then indexes kFacts, whose control column decides flow and target and, with the writes
 * column, link. The tables are constant, so no state is kept between calls and decoding one word
 * does not depend on another.
 */
#include "common/r5900/r5900_decoder.h"

namespace kiro {

namespace {

// Entry n is the text of row n of KIRO_R5900_OPS, and kFacts is expanded from the same list. Both
// are indexed by the value of Op, which must therefore follow the order of that list.
constexpr std::string_view kMnemonics[] = {
#define KIRO_OP_TEXT(name, text, format, reads, writes, access, control, width) text,
    KIRO_R5900_OPS(KIRO_OP_TEXT)
#undef KIRO_OP_TEXT
};

using namespace operand;
// The macro prefixes format, access, control and width with their enum names but pastes reads and
// writes in as they stand; the using directive above lets those two columns name operand bits such
// as Rs directly.
constexpr OpFacts kFacts[] = {
#define KIRO_OP_FACTS(name, text, format, reads, writes, access, control, width)                             \
    {Format::format, reads, writes, Access::access, Control::control, Width::width},
    KIRO_R5900_OPS(KIRO_OP_FACTS)
#undef KIRO_OP_FACTS
};

// The index is used unchecked, so the caller masks funct to six bits. Rows hold eight entries:
// funct 33 is row 4, column 1, ADDU. A word of all zeros lands on entry 0, SLL, the usual MIPS
// no-op.
Op special_op(uint32_t funct) {
    static constexpr Op table[64] = {
        Op::SLL,  Op::Unknown, Op::SRL,  Op::SRA,  Op::SLLV,    Op::Unknown, Op::SRLV,    Op::SRAV,
        Op::JR,   Op::JALR,    Op::MOVZ, Op::MOVN, Op::SYSCALL, Op::BREAK,   Op::Unknown, Op::SYNC,
        Op::MFHI, Op::MTHI,    Op::MFLO, Op::MTLO, Op::DSLLV,   Op::Unknown, Op::DSRLV,   Op::DSRAV,
        Op::MULT, Op::MULTU,   Op::DIV,  Op::DIVU, Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown,
        Op::ADD,  Op::ADDU,    Op::SUB,  Op::SUBU, Op::AND,     Op::OR,      Op::XOR,     Op::NOR,
        Op::MFSA, Op::MTSA,    Op::SLT,  Op::SLTU, Op::DADD,    Op::DADDU,   Op::DSUB,    Op::DSUBU,
        Op::TGE,  Op::TGEU,    Op::TLT,  Op::TLTU, Op::TEQ,     Op::Unknown, Op::TNE,     Op::Unknown,
        Op::DSLL, Op::Unknown, Op::DSRL, Op::DSRA, Op::DSLL32,  Op::Unknown, Op::DSRL32,  Op::DSRA32,
    };
    return table[funct];
}

Op regimm_op(uint32_t rt) {
    static constexpr Op table[32] = {
        Op::BLTZ,   Op::BGEZ,   Op::BLTZL,   Op::BGEZL,   Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown,
        Op::TGEI,   Op::TGEIU,  Op::TLTI,    Op::TLTIU,   Op::TEQI,    Op::Unknown, Op::TNEI,    Op::Unknown,
        Op::BLTZAL, Op::BGEZAL, Op::BLTZALL, Op::BGEZALL, Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown,
        Op::MTSAB,  Op::MTSAH,  Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown,
    };
    return table[rt];
}

// In this and the other three MMI tables the sa field carries the sub-operation and must be below
// 32. Here sa 18 is row 2, column 2, PEXTLW.
Op mmi0_op(uint32_t sa) {
    static constexpr Op table[32] = {
        Op::PADDW,  Op::PSUBW,  Op::PCGTW,  Op::PMAXW,   Op::PADDH,   Op::PSUBH,   Op::PCGTH,   Op::PMAXH,
        Op::PADDB,  Op::PSUBB,  Op::PCGTB,  Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown,
        Op::PADDSW, Op::PSUBSW, Op::PEXTLW, Op::PPACW,   Op::PADDSH,  Op::PSUBSH,  Op::PEXTLH,  Op::PPACH,
        Op::PADDSB, Op::PSUBSB, Op::PEXTLB, Op::PPACB,   Op::Unknown, Op::Unknown, Op::PEXT5,   Op::PPAC5,
    };
    return table[sa];
}

Op mmi1_op(uint32_t sa) {
    static constexpr Op table[32] = {
        Op::Unknown, Op::PABSW,   Op::PCEQW,  Op::PMINW,   Op::PADSBH,  Op::PABSH,   Op::PCEQH,   Op::PMINH,
        Op::Unknown, Op::Unknown, Op::PCEQB,  Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown,
        Op::PADDUW,  Op::PSUBUW,  Op::PEXTUW, Op::Unknown, Op::PADDUH,  Op::PSUBUH,  Op::PEXTUH,  Op::Unknown,
        Op::PADDUB,  Op::PSUBUB,  Op::PEXTUB, Op::QFSRV,   Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown,
    };
    return table[sa];
}

Op mmi2_op(uint32_t sa) {
    static constexpr Op table[32] = {
        Op::PMADDW,  Op::Unknown, Op::PSLLVW, Op::PSRLVW,  Op::PMSUBW, Op::Unknown, Op::Unknown, Op::Unknown,
        Op::PMFHI,   Op::PMFLO,   Op::PINTH,  Op::Unknown, Op::PMULTW, Op::PDIVW,   Op::PCPYLD,  Op::Unknown,
        Op::PMADDH,  Op::PHMADH,  Op::PAND,   Op::PXOR,    Op::PMSUBH, Op::PHMSBH,  Op::Unknown, Op::Unknown,
        Op::Unknown, Op::Unknown, Op::PEXEH,  Op::PREVH,   Op::PMULTH, Op::PDIVBW,  Op::PEXEW,   Op::PROT3W,
    };
    return table[sa];
}

// Rows are seven entries wide here, so positions do not go by eights: sa 18 is row 2, column 4,
// POR. The same sa gives PAND in mmi2_op, so only the function field tells the two apart.
Op mmi3_op(uint32_t sa) {
    static constexpr Op table[32] = {
        Op::PMADDUW, Op::Unknown, Op::Unknown, Op::PSRAVW,  Op::Unknown, Op::Unknown, Op::Unknown,
        Op::Unknown, Op::PMTHI,   Op::PMTLO,   Op::PINTEH,  Op::Unknown, Op::PMULTUW, Op::PDIVUW,
        Op::PCPYUD,  Op::Unknown, Op::Unknown, Op::Unknown, Op::POR,     Op::PNOR,    Op::Unknown,
        Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown, Op::PEXCH,   Op::PCPYH,
        Op::Unknown, Op::Unknown, Op::PEXCW,   Op::Unknown,
    };
    return table[sa];
}

// Function values 8, 9, 40 and 41 lead to a second table indexed by sa, and 48 and 49 use sa as a
// format. For the rest sa does not affect the choice; in the shifts it is the amount.
Op mmi_op(uint32_t word) {
    const uint32_t sa = (word >> 6) & 0x1F;
    switch (word & 0x3F) {
    case 0:
        return Op::MADD;
    case 1:
        return Op::MADDU;
    case 4:
        return Op::PLZCW;
    case 8:
        return mmi0_op(sa);
    // The numbering is crossed: function 9 selects mmi2_op, while mmi1_op belongs to 40.
    case 9:
        return mmi2_op(sa);
    case 16:
        return Op::MFHI1;
    case 17:
        return Op::MTHI1;
    case 18:
        return Op::MFLO1;
    case 19:
        return Op::MTLO1;
    case 24:
        return Op::MULT1;
    case 25:
        return Op::MULTU1;
    case 26:
        return Op::DIV1;
    case 27:
        return Op::DIVU1;
    case 32:
        return Op::MADD1;
    case 33:
        return Op::MADDU1;
    case 40:
        return mmi1_op(sa);
    case 41:
        return mmi3_op(sa);
    case 48:
        switch (sa) {
        case 0:
            return Op::PMFHL_LW;
        case 1:
            return Op::PMFHL_UW;
        case 2:
            return Op::PMFHL_SLW;
        case 3:
            return Op::PMFHL_LH;
        case 4:
            return Op::PMFHL_SH;
        default:
            return Op::PMFHL_NONE; // the other formats do nothing
        }
    case 49:
        // As with PMFHL, an sa outside the named formats still yields an operation of its own, so
        // it is not reported as Unknown.
        return sa == 0 ? Op::PMTHL_LW : Op::PMTHL_NONE;
    case 52:
        return Op::PSLLH;
    case 54:
        return Op::PSRLH;
    case 55:
        return Op::PSRAH;
    case 60:
        return Op::PSLLW;
    case 62:
        return Op::PSRLW;
    case 63:
        return Op::PSRAW;
    default:
        return Op::Unknown;
    }
}

// rs chooses the class: 0 and 4 are moves, 8 is a branch on the coprocessor condition with its
// kind in rt, and 16 holds the system operations, told apart by the low six bits.
Op cop0_op(uint32_t word) {
    const uint32_t rs = (word >> 21) & 0x1F;
    switch (rs) {
    case 0:
        return Op::MFC0;
    case 4:
        return Op::MTC0;
    case 8:
        // Bit 0 of rt picks true over false and bit 1 the likely form, so 3 is BC0TL. Values from
        // 4 up are Unknown. cop1_op and cop2_op follow the same pattern.
        switch ((word >> 16) & 0x1F) {
        case 0:
            return Op::BC0F;
        case 1:
            return Op::BC0T;
        case 2:
            return Op::BC0FL;
        case 3:
            return Op::BC0TL;
        default:
            return Op::Unknown;
        }
    case 16:
        switch (word & 0x3F) {
        case 1:
            return Op::TLBR;
        case 2:
            return Op::TLBWI;
        case 6:
            return Op::TLBWR;
        case 8:
            return Op::TLBP;
        case 24:
            return Op::ERET;
        case 56:
            return Op::EI;
        case 57:
            return Op::DI;
        default:
            return Op::Unknown;
        }
    default:
        return Op::Unknown;
    }
}

Op cop1_s_op(uint32_t funct) {
    switch (funct) {
    case 0:
        return Op::ADD_S;
    case 1:
        return Op::SUB_S;
    case 2:
        return Op::MUL_S;
    case 3:
        return Op::DIV_S;
    case 4:
        return Op::SQRT_S;
    case 5:
        return Op::ABS_S;
    case 6:
        return Op::MOV_S;
    case 7:
        return Op::NEG_S;
    case 22:
        return Op::RSQRT_S;
    case 24:
        return Op::ADDA_S;
    case 25:
        return Op::SUBA_S;
    case 26:
        return Op::MULA_S;
    case 28:
        return Op::MADD_S;
    case 29:
        return Op::MSUB_S;
    case 30:
        return Op::MADDA_S;
    case 31:
        return Op::MSUBA_S;
    case 36:
        return Op::CVT_W_S;
    case 40:
        return Op::MAX_S;
    case 41:
        return Op::MIN_S;
    case 48:
        return Op::C_F_S;
    case 50:
        return Op::C_EQ_S;
    case 52:
        return Op::C_LT_S;
    case 54:
        return Op::C_LE_S;
    default:
        return Op::Unknown;
    }
}

Op cop1_op(uint32_t word) {
    switch ((word >> 21) & 0x1F) {
    case 0:
        return Op::MFC1;
    case 2:
        return Op::CFC1;
    case 4:
        return Op::MTC1;
    case 6:
        return Op::CTC1;
    case 8:
        switch ((word >> 16) & 0x1F) {
        case 0:
            return Op::BC1F;
        case 1:
            return Op::BC1T;
        case 2:
            return Op::BC1FL;
        case 3:
            return Op::BC1TL;
        default:
            return Op::Unknown;
        }
    case 16:
        return cop1_s_op(word & 0x3F);
    case 20:
        return (word & 0x3F) == 32 ? Op::CVT_S_W : Op::Unknown;
    default:
        return Op::Unknown;
    }
}

Op vu_special2_op(uint32_t word) {
    // Index: funct bits 1..0 and the five bits above funct (10..6).
    const uint32_t index = (word & 3) | (((word >> 6) & 0x1F) << 2);
    // Low word bits of 0x3BC give 0 from funct and 14 from the field above it, so index 56, VDIV.
    // Only 68 entries are written out, the last being VRXOR at 67; the language zero-initialises
    // entries 68 to 127, so those indices yield the Op whose value is 0, and the numbering of Op
    // decides which that is.
    static constexpr Op table[128] = {
        Op::VADDAbc,  Op::VADDAbc,  Op::VADDAbc,  Op::VADDAbc,  Op::VSUBAbc,  Op::VSUBAbc,  Op::VSUBAbc,
        Op::VSUBAbc,  Op::VMADDAbc, Op::VMADDAbc, Op::VMADDAbc, Op::VMADDAbc, Op::VMSUBAbc, Op::VMSUBAbc,
        Op::VMSUBAbc, Op::VMSUBAbc, Op::VITOF0,   Op::VITOF4,   Op::VITOF12,  Op::VITOF15,  Op::VFTOI0,
        Op::VFTOI4,   Op::VFTOI12,  Op::VFTOI15,  Op::VMULAbc,  Op::VMULAbc,  Op::VMULAbc,  Op::VMULAbc,
        Op::VMULAq,   Op::VABS,     Op::VMULAi,   Op::VCLIPw,   Op::VADDAq,   Op::VMADDAq,  Op::VADDAi,
        Op::VMADDAi,  Op::VSUBAq,   Op::VMSUBAq,  Op::VSUBAi,   Op::VMSUBAi,  Op::VADDA,    Op::VMADDA,
        Op::VMULA,    Op::Unknown,  Op::VSUBA,    Op::VMSUBA,   Op::VOPMULA,  Op::VNOP,     Op::VMOVE,
        Op::VMR32,    Op::Unknown,  Op::Unknown,  Op::VLQI,     Op::VSQI,     Op::VLQD,     Op::VSQD,
        Op::VDIV,     Op::VSQRT,    Op::VRSQRT,   Op::VWAITQ,   Op::VMTIR,    Op::VMFIR,    Op::VILWR,
        Op::VISWR,    Op::VRNEXT,   Op::VRGET,    Op::VRINIT,   Op::VRXOR,
    };
    return table[index];
}

// In the bc families four neighbouring entries name one Op, because the low two bits of funct are
// the broadcast field: 24 to 27 all give VMULbc, and the component has to be read from the word
// later. The last four entries are not reached, as cop2_op sends funct 60 and up to
// vu_special2_op.
Op vu_special1_op(uint32_t funct) {
    static constexpr Op table[64] = {
        Op::VADDbc,  Op::VADDbc,   Op::VADDbc,  Op::VADDbc,  Op::VSUBbc,  Op::VSUBbc,  Op::VSUBbc,
        Op::VSUBbc,  Op::VMADDbc,  Op::VMADDbc, Op::VMADDbc, Op::VMADDbc, Op::VMSUBbc, Op::VMSUBbc,
        Op::VMSUBbc, Op::VMSUBbc,  Op::VMAXbc,  Op::VMAXbc,  Op::VMAXbc,  Op::VMAXbc,  Op::VMINIbc,
        Op::VMINIbc, Op::VMINIbc,  Op::VMINIbc, Op::VMULbc,  Op::VMULbc,  Op::VMULbc,  Op::VMULbc,
        Op::VMULq,   Op::VMAXi,    Op::VMULi,   Op::VMINIi,  Op::VADDq,   Op::VMADDq,  Op::VADDi,
        Op::VMADDi,  Op::VSUBq,    Op::VMSUBq,  Op::VSUBi,   Op::VMSUBi,  Op::VADD,    Op::VMADD,
        Op::VMUL,    Op::VMAX,     Op::VSUB,    Op::VMSUB,   Op::VOPMSUB, Op::VMINI,   Op::VIADD,
        Op::VISUB,   Op::VIADDI,   Op::Unknown, Op::VIAND,   Op::VIOR,    Op::Unknown, Op::Unknown,
        Op::VCALLMS, Op::VCALLMSR, Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown, Op::Unknown,
        Op::Unknown,
    };
    return table[funct];
}

Op cop2_op(uint32_t word) {
    const uint32_t rs = (word >> 21) & 0x1F;
    // Bit 4 of rs marks a VU0 macro instruction. The lower four bits of rs then hold the
    // destination mask, so rs cannot be matched by value and this test must come before the
    // switch.
    if (rs & 0x10) {
        const uint32_t funct = word & 0x3F;
        return funct >= 60 ? vu_special2_op(word) : vu_special1_op(funct);
    }
    switch (rs) {
    case 1:
        return Op::QMFC2;
    case 2:
        return Op::CFC2;
    case 5:
        return Op::QMTC2;
    case 6:
        return Op::CTC2;
    case 8:
        switch ((word >> 16) & 0x1F) {
        case 0:
            return Op::BC2F;
        case 1:
            return Op::BC2T;
        case 2:
            return Op::BC2FL;
        case 3:
            return Op::BC2TL;
        default:
            return Op::Unknown;
        }
    default:
        return Op::Unknown;
    }
}

// The shift leaves 0 to 63; 0x24040001, for example, gives 9, ADDIU. Sub-fields are masked before
// they reach the table helpers, which keeps those unchecked lookups in range.
Op primary_op(uint32_t word) {
    switch (word >> 26) {
    case 0:
        return special_op(word & 0x3F);
    case 1:
        return regimm_op((word >> 16) & 0x1F);
    case 2:
        return Op::J;
    case 3:
        return Op::JAL;
    case 4:
        return Op::BEQ;
    case 5:
        return Op::BNE;
    case 6:
        return Op::BLEZ;
    case 7:
        return Op::BGTZ;
    case 8:
        return Op::ADDI;
    case 9:
        return Op::ADDIU;
    case 10:
        return Op::SLTI;
    case 11:
        return Op::SLTIU;
    case 12:
        return Op::ANDI;
    case 13:
        return Op::ORI;
    case 14:
        return Op::XORI;
    case 15:
        return Op::LUI;
    case 16:
        return cop0_op(word);
    case 17:
        return cop1_op(word);
    case 18:
        return cop2_op(word);
    case 20:
        return Op::BEQL;
    case 21:
        return Op::BNEL;
    case 22:
        return Op::BLEZL;
    case 23:
        return Op::BGTZL;
    case 24:
        return Op::DADDI;
    case 25:
        return Op::DADDIU;
    case 26:
        return Op::LDL;
    case 27:
        return Op::LDR;
    case 28:
        return mmi_op(word);
    case 30:
        return Op::LQ;
    case 31:
        return Op::SQ;
    case 32:
        return Op::LB;
    case 33:
        return Op::LH;
    case 34:
        return Op::LWL;
    case 35:
        return Op::LW;
    case 36:
        return Op::LBU;
    case 37:
        return Op::LHU;
    case 38:
        return Op::LWR;
    case 39:
        return Op::LWU;
    case 40:
        return Op::SB;
    case 41:
        return Op::SH;
    case 42:
        return Op::SWL;
    case 43:
        return Op::SW;
    case 44:
        return Op::SDL;
    case 45:
        return Op::SDR;
    case 46:
        return Op::SWR;
    case 47:
        return Op::CACHE;
    case 48:
        return Op::LL;
    case 49:
        return Op::LWC1;
    case 51:
        return Op::PREF;
    case 54:
        return Op::LQC2;
    case 55:
        return Op::LD;
    case 56:
        return Op::SC;
    case 57:
        return Op::SWC1;
    case 62:
        return Op::SQC2;
    case 63:
        return Op::SD;
    default:
        return Op::Unknown;
    }
}

} // namespace

// There is no range check here or in op_facts: op must be a value from the list.
std::string_view op_mnemonic(Op op) {
    return kMnemonics[static_cast<size_t>(op)];
}

const OpFacts& op_facts(Op op) {
    return kFacts[static_cast<size_t>(op)];
}

// Bit n stands for register n. With rs 4, rt 5 and fields Rs | Rt the result is 0x30; equal
// registers merge into one bit, and register 0 is reported like the others. Bits for other operand
// kinds, such as Hl or Ft, add nothing.
uint32_t general_registers(const Instruction& in, uint16_t fields) {
    using namespace operand;
    return ((fields & Rs) ? 1u << in.rs : 0) | ((fields & Rt) ? 1u << in.rt : 0) |
           ((fields & Rd) ? 1u << in.rd : 0) | ((fields & Ra) ? 1u << 31 : 0);
}

uint32_t float_registers(const Instruction& in, uint16_t fields) {
    using namespace operand;
    const Format format = op_facts(in.op).format;
    // The Vu formats use the same Ft, Fs and Fd bits for VU0 registers; without this test those
    // would be reported as FPU registers.
    if (format != Format::Cop1 && format != Format::IFpr) return 0;
    return ((fields & Ft) ? 1u << in.ft() : 0) | ((fields & Fs) ? 1u << in.fs() : 0) |
           ((fields & Fd) ? 1u << in.fd() : 0);
}

Instruction decode_instruction(uint32_t address, uint32_t word) {
    Instruction in;
    in.address = address;
    in.word = word;
    // The fields are cut out for each word, even where the format gives those bits another
    // meaning, so a reader must go by the format in op_facts.
    in.rs = (word >> 21) & 0x1F;
    in.rt = (word >> 16) & 0x1F;
    in.rd = (word >> 11) & 0x1F;
    in.sa = (word >> 6) & 0x1F;
    in.op = primary_op(word);
    const OpFacts& f = op_facts(in.op);
    switch (f.control) {
    case Control::Seq:
        break;
    case Control::Branch:
    case Control::BranchLikely:
        in.flow = Flow::Branch;
        in.likely = f.control == Control::BranchLikely;
        // Counted in words from the delay slot. At 0x1000 an immediate of -4 gives 0x1004 - 0x10 =
        // 0xFF4. The unsigned cast makes the shift and the sum wrap modulo 2^32.
        in.target = address + 4 + (static_cast<uint32_t>(in.simm()) << 2);
        break;
    case Control::Jump:
    case Control::Call:
        in.flow = f.control == Control::Jump ? Flow::Jump : Flow::Call;
        // The top four bits come from the delay slot's address, not the jump's own: a jump at
        // 0x0FFFFFFC with field 0x40000 goes to 0x10100000.
        in.target = ((address + 4) & 0xF0000000u) | ((word & 0x03FFFFFF) << 2);
        break;
    // No target is set in the register cases, since the address is not known from the word.
    case Control::JumpRegister:
        in.flow = Flow::JumpRegister;
        break;
    case Control::CallRegister:
        in.flow = Flow::CallRegister;
        break;
    case Control::Eret:
        in.flow = Flow::Eret;
        break;
    }
    // The Ra bit marks operations that write r31 implicitly, whatever their control kind, branches
    // included. A CallRegister links into rd instead, so it is recognised by its control kind.
    in.link = (f.writes & operand::Ra) || f.control == Control::CallRegister;
    return in;
}

} // namespace kiro
