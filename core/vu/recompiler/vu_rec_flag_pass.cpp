// The flag look-ahead at a branch: which flags the code at its targets reads before four flag writes of
// its own have replaced them. A block whose end reaches such a reader hands its flag instances on in slot
// order (exactMatch) instead of leaving them where they fell.

#include <algorithm>
#include <vector>

#include "core/vu/recompiler/vu_rec_branch_ends.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_flags.h"
#include "core/vu/recompiler/vu_rec_upper.h"
#include "core/vu/vu_interpreter.h"

namespace qor::vu::rec {

namespace {
constexpr u8 kAllFlags = kExactStatus | kExactMac | kExactClip;

u32 micro_word(const VuRecState& s, u32 pc) { return reinterpret_cast<const u32*>(s.unit->Micro)[pc & s.microWordMask]; }

// Stage after the pair just looked at: 0 go on, 1 E-bit seen, 2 its slot seen, 3 B/BAL, 4 conditional,
// 5 jump (each with its delay slot next), 6 T-bit.
void flag_pass(VuRecState& s, u32 start, int count, std::vector<u32>& visited) {
    if (std::find(visited.begin(), visited.end(), start) != visited.end()) return;
    visited.push_back(start);
    CompileContext& ctx = s.prog.ctx;
    u8& exact = ctx.block.pState.exactMatch;
    const u32 savedPc = ctx.curPC, savedWord = s.currentWord;
    const u8 savedKind = ctx.branchKind;
    ctx.branchKind = 0;
    int stage = 0;
    u32 target = 0;
    u32 pc = (start / 4) & s.microWordMask & ~1u;
    while (count < 4) {
        const u32 upper = micro_word(s, pc + 1);
        exact &= u8(~kExactPassMarker);
        ctx.curPC = (pc + 1) & s.microWordMask;
        s.currentWord = upper;
        vuRec_UpperEmitter(upper)(s, kPassFlags);
        const int found = (exact & kExactPassMarker) ? 1 : 0;
        exact &= u8(~kExactPassMarker);
        if (upper & kUpperEBit) stage = 1;
        if (upper & kUpperTBit) stage = 6;
        ctx.curPC = pc;
        s.currentWord = micro_word(s, pc);
        if (!(upper & kUpperIBit)) vuRec_LowerEmitter(s.currentWord)(s, kPassFlags);
        if (stage == 1) {
            stage = 2;
        } else if (stage >= 2) {
            if (stage == 3 || stage == 4) {
                flag_pass(s, target, count + found, visited);
                if (stage == 3) break;
                stage = 0;
            } else {
                // A jump's target is unknown here; a program end (E-bit, T-bit stop) hands every flag it has not
                // written since to the host and the next program.
                if (count + found < 4) exact |= kAllFlags;
                break;
            }
        }
        if (ctx.branchKind) {
            const u8 kind = ctx.branchKind;
            stage = kind >= 9 ? 5 : kind <= 2 ? 3 : 4;
            target = branchTarget(s);
            ctx.branchKind = 0;
        }
        if ((exact & kAllFlags) == kAllFlags) break;
        count += found;
        pc = (pc + 2) & s.microWordMask;
    }
    ctx.curPC = savedPc;
    ctx.branchKind = savedKind;
    s.currentWord = savedWord;
    exact &= u8(~kExactPassMarker);
}

void flag_pass_from(VuRecState& s, u32 start) {
    std::vector<u32> visited;
    flag_pass(s, start, 0, visited);
}
}  // namespace

void setFlagInfo(VuRecState& s) {
    CompileContext& ctx = s.prog.ctx;
    u8& exact = ctx.block.pState.exactMatch;
    const u32 savedPc = ctx.curPC, savedWord = s.currentWord;
    ctx.curPC = ctx.curPC & ~1u & s.microWordMask;
    s.currentWord = micro_word(s, ctx.curPC);
    const u8 kind = ctx.branchKind;
    const u32 target = branchTarget(s);
    if (kind == 1 || kind == 2) {
        flag_pass_from(s, target);
    } else if (kind >= 3 && kind <= 8) {
        flag_pass_from(s, target);
        const u8 taken = exact;
        exact = 0;
        flag_pass_from(s, (ctx.curPC * 4 + 16) & (s.microMemBytes - 8));
        exact |= taken;
    } else {
        exact |= kAllFlags;
    }
    exact &= kAllFlags;
    ctx.curPC = savedPc;
    s.currentWord = savedWord;
}

}  // namespace qor::vu::rec
