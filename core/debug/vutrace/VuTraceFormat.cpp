/*
 * Writes VU instruction words as trace text for both vector units with one shared formatter. Each
 * entry point pairs a unit's line buffer with its register file, looks the word up as an upper or
 * a lower instruction, and hands the row to format, which adds the mnemonic and then the operands
 * in the row's order. The helpers ask dump whether to show register values or bare names. Both
 * halves of a unit share its buffer, so a returned string lasts until that unit's next trace call,
 * upper or lower.
 */
#include "core/debug/vutrace/VuTraceFormat.h"

#include "core/debug/disassembler/R5900Names.h"
#include "core/debug/vutrace/VuTraceRows.h"
#include "core/debug/vutrace/VuTraceText.h"
#include "core/vu_glue/VuExec.h"

#include <cstdio>

using namespace VuTrace;
using R5900Names::kComponent;
using R5900Names::kVf;
using R5900Names::kVi;

namespace {

// How one unit's lines read: VU0's always with values, its mnemonic in seven columns and a comma, its
// immediates unsigned; VU1's with values only while the dump flag holds, in twelve columns, signed.
struct Unit {
    // References, so making a Unit for each call copies neither the text nor the registers, and
    // values are read at the moment they are printed.
    char (&line)[kLineSize];
    const qor::vu::VuRegisterFile& regs;
    bool vu1;
};

// One buffer per unit, so tracing VU0 leaves the last VU1 line intact and the reverse.
char g_vu0_line[kLineSize];
char g_vu1_line[kLineSize];

// VU1's values are shown while it runs on its interpreter; with no back end chosen the flag reads clear.
bool dump(const Unit& u) {
    if (!u.vu1) return true;
    const qor::vu::BaseVUmicroCPU* cpu = qor::vu::CpuVU1;
    return cpu && cpu->IsInterpreter;
}

// Flipping the sign bit and then subtracting its weight extends the sign without a branch. For
// five bits, 0x1F becomes 0x0F - 16 = -1, and 0x0F becomes 0x1F - 16 = 15. The value must have no
// bits set above the field.
s32 sign_extend(u32 value, u32 bits) {
    const u32 sign = 1u << (bits - 1);
    return static_cast<s32>(value ^ sign) - static_cast<s32>(sign);
}

void append_mnemonic(const Unit& u, const char* text) {
    if (u.vu1) Append(u.line, " %-12s", text);
    else Append(u.line, " %-7s,", text);
}

void vector(const Unit& u, u32 reg) {
    const qor::vu::VuVector& v = u.regs.VF[reg];
    if (!dump(u)) return Append(u.line, " %s,", kVf[reg]);
    if (!u.vu1) return Append(u.line, " w=%f z=%f y=%f x=%f (%s),", v.f[3], v.f[2], v.f[1], v.f[0], kVf[reg]);
    Append(u.line, " w=%f (%8.8x) z=%f (%8.8x) y=%f (%8.8x) x=%f (%8.8x) (%s),", v.f[3], v.u[3], v.f[2], v.u[2],
           v.f[1], v.u[1], v.f[0], v.u[0], kVf[reg]);
}

// c indexes both the letter and the float, so it must lie between 0 and 3.
void component(const Unit& u, u32 reg, u32 c) {
    if (!dump(u)) return Append(u.line, " %s,", kVf[reg]);
    Append(u.line, " %c=%f (%s),", kComponent[c], u.regs.VF[reg].f[c], kVf[reg]);
}

// Without values the field letter is joined to the register name, as there is no "x=" part to
// carry it.
void scalar(const Unit& u, u32 reg, u32 c) {
    if (!dump(u)) return Append(u.line, " %s%c,", kVf[reg], kComponent[c]);
    Append(u.line, u.vu1 ? " %c=%f (%s)," : " Q %c=%f (%s),", kComponent[c], u.regs.VF[reg].f[c], kVf[reg]);
}

// Serves the integer registers and the special slots alike, since both live in VI; it shows the
// first 32-bit word raw.
void integer(const Unit& u, u32 slot) {
    if (!dump(u)) return Append(u.line, " %s,", kVi[slot]);
    Append(u.line, " %8.8x (%s),", u.regs.VI[slot].u[0], kVi[slot]);
}

void floating(const Unit& u, u32 slot) {
    if (!dump(u)) return Append(u.line, " %s,", kVi[slot]);
    Append(u.line, " %f (%s),", u.regs.VI[slot].f[0], kVi[slot]);
}

void accumulator(const Unit& u) {
    if (!dump(u)) return Append(u.line, " ACC,");
    const qor::vu::VuVector& a = u.regs.ACC;
    Append(u.line, " w=%f z=%f y=%f x=%f (ACC),", a.f[3], a.f[2], a.f[1], a.f[0]);
}

// Maps each operand kind to the field of the word it comes from. End prints nothing, so unused
// places in a row's list are harmless.
void operand(const Unit& u, const Row& row, Operand op, u32 code) {
    switch (op) {
    case Operand::End: return;
    case Operand::VecFd: return vector(u, Fd(code));
    case Operand::VecFs: return vector(u, Fs(code));
    case Operand::VecFt: return vector(u, Ft(code));
    case Operand::Component: return component(u, Ft(code), row.component);
    case Operand::Acc: return accumulator(u);
    case Operand::ScalarFs: return scalar(u, Fs(code), Fsf(code));
    case Operand::ScalarFt: return scalar(u, Ft(code), Ftf(code));
    case Operand::IntIt: return integer(u, It(code));
    case Operand::IntIs: return integer(u, Is(code));
    case Operand::IntId: return integer(u, Id(code));
    case Operand::SlotVi01: case Operand::SlotStatus: case Operand::SlotMac: case Operand::SlotClip:
    case Operand::SlotR: case Operand::SlotP:
        return integer(u, SlotOf(op));
    case Operand::FloatI: return floating(u, qor::vu::REG_I);
    case Operand::FloatQ: return floating(u, qor::vu::REG_Q);
    case Operand::Imm5:
        // A field of all ones prints as 31 for VU0 and as -1 for VU1.
        return Append(u.line, " %d,", u.vu1 ? sign_extend(Imm5(code), 5) : static_cast<s32>(Imm5(code)));
    case Operand::Imm11:
        return Append(u.line, " %d,", u.vu1 ? sign_extend(Imm11(code), 11) : static_cast<s32>(Imm11(code)));
    case Operand::Imm15: return Append(u.line, " %d,", static_cast<s32>(Imm15(code)));
    case Operand::Imm12: return Append(u.line, " %.3x,", Imm12(code));
    case Operand::Imm24Long: return Append(u.line, " %8.8x,", Imm24(code));
    case Operand::Imm24Short: return Append(u.line, " %.6x,", Imm24(code));
    }
}

const char* format(const Unit& u, const Row& row, u32 code, u32 pc) {
    // Empties the line first, because Append adds to the text already there.
    u.line[0] = '\0';
    // VU1 lines without values also leave out the address and the word, and start at the mnemonic.
    if (dump(u)) Append(u.line, "%8.8x %8.8x:", pc, code);
    if (!row.name) {
        append_mnemonic(u, "*** Bad OP ***");
        return u.line;
    }
    char name[256];
    // A move with both register fields 0 is shown as NOP; the early return below then keeps its
    // operands off the line.
    const bool nop = row.move && Fs(code) == 0 && Ft(code) == 0;
    if (row.dest) DestName(name, nop ? "NOP" : row.name, code);
    else std::snprintf(name, sizeof(name), "%s", row.name);
    append_mnemonic(u, name);
    if (nop) return u.line;
    for (Operand op : row.ops) operand(u, row, op, code);
    return u.line;
}

} // namespace

const char* Vu0TraceUpper(u32 code, u32 pc) {
    return format({g_vu0_line, qor::vu::vu0Regs, false}, UpperRow(code), code, pc);
}

const char* Vu0TraceLower(u32 code, u32 pc) {
    return format({g_vu0_line, qor::vu::vu0Regs, false}, LowerRow(code), code, pc);
}

// The flag picks only the layout, so the buffer, the register file and the flag have to be changed
// together.
const char* Vu1TraceUpper(u32 code, u32 pc) {
    return format({g_vu1_line, qor::vu::vu1Regs, true}, UpperRow(code), code, pc);
}

const char* Vu1TraceLower(u32 code, u32 pc) {
    return format({g_vu1_line, qor::vu::vu1Regs, true}, LowerRow(code), code, pc);
}
