// The columns of an instruction table: what the decoder, the emitter and the analyses ask of an operation.
#pragma once

#include <cstdint>

namespace kiro {

// Which fields of the word are operands, as the encoding group lays them out.
enum class Format : uint8_t {
    R,        // SPECIAL: rs, rt, rd (and sa as a shift amount)
    I,        // rs, rt and a 16-bit immediate
    RegImm,   // REGIMM: rs and a 16-bit immediate
    J,        // a 26-bit target
    Mmi,      // MMI: rs, rt, rd (and sa as a sub-format)
    MmiShift, // MMI: rt, rd and sa as the shift amount
    IFpr,     // I with an FPU register in rt (LWC1, SWC1)
    Cop0,     // rt and a COP0 register in rd
    Cop1,     // rt and the FPU registers ft, fs, fd in rt, rd, sa
    Cop2,     // rt and a VU0 register in rd
    Vu,       // a VU0 macro instruction: ft, fs, fd in rt, rd, sa and a destination mask
    VuBc,     // Vu with ft's field named by the broadcast field as the second operand
    VuQ,      // Vu with Q as the second operand
    VuI,      // Vu with I as the second operand
};

// Register operands as bits: the fields of the word, and the registers an operation names implicitly.
// In the Cop1 and Vu formats Ft, Fs and Fd are the FPU or VU0 float registers of those fields.
namespace operand {
enum : uint16_t {
    Rs = 1u << 0,
    Rt = 1u << 1,
    Rd = 1u << 2,
    Ra = 1u << 3, // r31, the link register
    Ft = 1u << 4,
    Fs = 1u << 5,
    Fd = 1u << 6,
    Hl = 1u << 7,   // HI/LO of the first pipeline (the low doublewords)
    Hl1 = 1u << 8,  // HI/LO of the second pipeline (the high doublewords)
    Sa = 1u << 9,   // the shift amount register
    Acc = 1u << 10, // the FPU or VU0 accumulator
    Fcr = 1u << 11, // the FPU control and condition registers
    Vi = 1u << 12,  // VU0 integer registers
    Cop = 1u << 13, // coprocessor or control state beyond the fields above
};
} // namespace operand

// A memory access and its width in bytes.
// clang-format off
enum class Access : uint8_t {
    None,
    Load1, Load2, Load4, Load8, Load16,
    Store1, Store2, Store4, Store8, Store16,
    LoadPart4, LoadPart8, // the unaligned left or right part of a word or doubleword
    StorePart4, StorePart8,
    LoadLinked4, StoreConditional4,
    VuLoad4, VuLoad16, VuStore4, VuStore16, // VU0 data memory, addressed by a VU0 integer register
    Hint,                                   // cache operation or prefetch: no data moves
};
// clang-format on

// How an operation changes the flow of control.
enum class Control : uint8_t {
    Seq,
    Branch,       // conditional, pc-relative
    BranchLikely, // conditional; the delay slot runs only when taken
    Jump,         // absolute, in-region
    Call,         // absolute, links
    JumpRegister,
    CallRegister, // links into rd
    Eret,
};

// The widest part of a general register the operation reads or writes.
enum class Width : uint8_t { W32, W64, W128 };

struct OpFacts {
    Format format;
    uint16_t reads;
    uint16_t writes;
    Access access;
    Control control;
    Width width;
};

constexpr uint32_t access_bytes(Access a) {
    switch (a) {
    case Access::Load1:
    case Access::Store1:
        return 1;
    case Access::Load2:
    case Access::Store2:
        return 2;
    case Access::Load4:
    case Access::Store4:
    case Access::LoadPart4:
    case Access::StorePart4:
    case Access::LoadLinked4:
    case Access::StoreConditional4:
    case Access::VuLoad4:
    case Access::VuStore4:
        return 4;
    case Access::Load8:
    case Access::Store8:
    case Access::LoadPart8:
    case Access::StorePart8:
        return 8;
    case Access::Load16:
    case Access::Store16:
    case Access::VuLoad16:
    case Access::VuStore16:
        return 16;
    default:
        return 0;
    }
}

constexpr bool access_stores(Access a) {
    switch (a) {
    case Access::Store1:
    case Access::Store2:
    case Access::Store4:
    case Access::Store8:
    case Access::Store16:
    case Access::StorePart4:
    case Access::StorePart8:
    case Access::StoreConditional4:
    case Access::VuStore4:
    case Access::VuStore16:
        return true;
    default:
        return false;
    }
}

// An aligned load or store of its width through rs plus the immediate, with no side effect.
constexpr bool access_plain(Access a) {
    return (a >= Access::Load1 && a <= Access::Store16);
}

} // namespace kiro
