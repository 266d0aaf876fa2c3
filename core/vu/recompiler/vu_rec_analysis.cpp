/*
 * Turns the register operands of an instruction into the stall of its pair and the countdowns it
 * leaves behind. A read raises info.stall to the longest countdown still pending in the live
 * pipeline state for what it names. A write goes into the context's scratch and the pair's record,
 * not into the live state, so a read in the same pair still sees the countdowns from before it.
 * Register 0 neither stalls nor books anything.
 */
#include "core/vu/recompiler/vu_rec_analysis.h"

#include <algorithm>

#include "core/vu/recompiler/vu_rec_emitters.h"

namespace qor::vu::rec {

namespace {
// Nibble of a field in the packed countdowns: x bits 0-3 ... w bits 12-15.
constexpr int kNibble[4] = {0, 4, 8, 12};  // x, y, z, w
}  // namespace

void analyseReadVf(VuRecState& s, u32 reg, u32 xyzw, VfOperand& operand) {
    if (reg == 0) return;
    InstructionInfo& info = currentInfo(s);
    const u16 pending = s.prog.ctx.block.pState.vf[reg];
    operand.reg = u8(reg);
    u8* flags[4] = {&operand.x, &operand.y, &operand.z, &operand.w};
    for (int f = 0; f < 4; f++) {
        if (!(xyzw & (8u >> f))) continue;
        *flags[f] = 1;
        // A pending word of 0x0030 read through mask 4 (y) gives a stall of 3; fields outside the
        // mask do not count.
        info.stall = std::max<u8>(info.stall, u8((pending >> kNibble[f]) & 15));
    }
}

namespace {
void book_vf_write(VuRecState& s, VfOperand& w, int half, u32 reg, u32 xyzw, u8 latency) {
    w.reg = u8(reg);
    u8* fields[4] = {&w.x, &w.y, &w.z, &w.w};
    u16 countdowns = 0;
    for (int f = 0; f < 4; f++) {
        if (!(xyzw & (8u >> f))) continue;
        *fields[f] = latency;
        // Latency 4 with mask 0xC packs to 0x0044; a latency above 15 would spill into the next
        // field.
        countdowns |= u16(latency << kNibble[f]);
    }
    s.prog.ctx.scratch.vfReg[half] = u8(reg);
    s.prog.ctx.scratch.vf[half] = countdowns;
}
}  // namespace

void analyseWriteVfLower(VuRecState& s, u32 reg, u32 xyzw, u8 latency) {
    if (reg) book_vf_write(s, currentInfo(s).lower.vfWrite, 1, reg, xyzw, latency);
}

void analyseWriteVfUpper(VuRecState& s, u32 reg, u32 xyzw) {
    if (reg) book_vf_write(s, currentInfo(s).upper.vfWrite, 0, reg, xyzw, 4);
}

void analyseReadVi(VuRecState& s, u32 reg, ViOperand& operand) {
    if (reg == 0) return;
    InstructionInfo& info = currentInfo(s);
    info.stall = std::max<u8>(info.stall, s.prog.ctx.block.pState.vi[reg]);
    operand = {u8(reg), 1};
}

bool analyseWriteVi(VuRecState& s, u32 reg, u8 latency) {
    if (reg == 0) return false;
    InstructionInfo& info = currentInfo(s);
    s.prog.ctx.scratch.viReg = u8(reg);
    s.prog.ctx.scratch.vi = latency;
    info.lower.viWrite = {u8(reg), latency};
    return true;
}

}  // namespace qor::vu::rec
