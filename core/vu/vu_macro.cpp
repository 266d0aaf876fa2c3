#include "core/vu/vu_macro.h"

#include <initializer_list>

#include "core/vu/vu_interpreter.h"
#include "core/vu/vu_ops.h"

namespace qor::vu {
namespace {

enum class Publish : u8 { None, Fmac, Clip, Fdiv };

struct MacroEntry {
    VuOp twin;
    Publish publish;
};

// A micro program VU0 still runs is finished first; bounded so a program that never ends cannot hang the EE.
constexpr u32 kFinishBudget = 3'000'000;
// A started program's first block, as a forced catch-up runs it.
constexpr u32 kCallBlock = 16;

struct MacroTables {
    MacroEntry special1[64];
    MacroEntry special2[128];
};

MacroTables build() {
    MacroTables t{};
    for (auto& e : t.special1) e = {vu_empty, Publish::None};
    for (auto& e : t.special2) e = {vu_empty, Publish::None};
    for (u32 i = 0; i < 48; i++) {
        const bool minmax = (i >= 16 && i < 24) || i == 29 || i == 31 || i == 43 || i == 47;
        t.special1[i] = {upper_op(i), minmax ? Publish::None : Publish::Fmac};
    }
    for (u32 i : {48u, 49u, 50u, 52u, 53u}) t.special1[i] = {lower_ext_op(i), Publish::None};
    // Rows 0-11 follow the upper sub-tables, rows 12-16 the lower ones; the rest have no macro form.
    for (u32 row = 0; row < 17; row++) {
        for (u32 c = 0; c < 4; c++) {
            MacroEntry& e = t.special2[row * 4 + c];
            if (row < 12) {
                const bool fmac = row <= 3 || row == 6 || row >= 8;
                e = {upper_ext_op(60 + c, row), fmac ? Publish::Fmac : Publish::None};
                if (row == 7) e.publish = c == 1 ? Publish::None : c == 3 ? Publish::Clip : Publish::Fmac;
                if ((row == 10 || row == 11) && c == 3) e.publish = Publish::None;
            } else {
                e = {lower_ext_sub_op(60 + c, row, 0), row == 14 && c < 3 ? Publish::Fdiv : Publish::None};
            }
        }
    }
    return t;
}

const MacroTables kMacro = build();

void publish(VuState& vu, Publish kind) {
    u32& status = vu.VI[REG_STATUS_FLAG].u[0];
    switch (kind) {
        case Publish::Fmac: {
            const u32 s = vu.statusflag & 0xF;
            status = (status & 0xFC0) | s | (s << 6);
            vu.VI[REG_MAC_FLAG].u[0] = vu.macflag;
            break;
        }
        case Publish::Clip: vu.VI[REG_CLIP_FLAG].u[0] = vu.clipflag; break;
        case Publish::Fdiv: {
            const u32 d = vu.statusflag & 0x30;
            vu.VI[REG_Q].u[0] = vu.pending_q.u[0];
            status = (status & 0x3CF) | d | (d << 6);
            break;
        }
        case Publish::None: break;
    }
}

void finish_micro(VuState& vu0) {
    for (u32 spent = 0; (vu0.VI[REG_VPU_STAT].u[0] & kVpuVu0Running) && spent < kFinishBudget;) {
        vu0.run_flags &= ~2u;
        spent += vu_execute(vu0, kFinishBudget - spent) + 1;
    }
}

// vu0ExecMicro: the program starts from the flags macro mode published and runs its first 16 cycles; the
// next macro operation finishes it.
void exec_micro(VuState& vu0, u32 pair) {
    finish_micro(vu0);
    vu0.macflag = vu0.VI[REG_MAC_FLAG].u[0];
    vu0.statusflag = vu0.VI[REG_STATUS_FLAG].u[0];
    vu0.clipflag = vu0.VI[REG_CLIP_FLAG].u[0];
    for (u32 i = 0; i < 4; i++) {
        vu0.micro_macflags[i] = vu0.macflag;
        vu0.micro_statusflags[i] = vu0.statusflag;
        vu0.micro_clipflags[i] = vu0.clipflag;
    }
    u32& stat = vu0.VI[REG_VPU_STAT].u[0];
    stat = (stat & ~0xFFu) | kVpuVu0Running;
    vu0.VI[REG_TPC].u[0] = pair & 0x1FF;
    vu0.start_pc = vu0.VI[REG_TPC].u[0] * 8;
    vu0.run_flags &= ~2u;
    vu_execute(vu0, kCallBlock);
}

}  // namespace

void vu0_macro_execute(VuState& vu0, u32 word) {
    finish_micro(vu0);
    const u32 index = word & 63;
    if (index == 56 || index == 57) {  // VCALLMS, VCALLMSR
        exec_micro(vu0, index == 56 ? (word >> 6) & 0x7FFF : vu0.VI[REG_CMSAR0].u[0] & 0xFFFF);
        return;
    }
    const MacroEntry& e =
        index >= 60 ? kMacro.special2[((word >> 6) & 31) * 4 + (word & 3)] : kMacro.special1[index];
    vu0.code = word;
    e.twin(vu0);
    publish(vu0, e.publish);
}

}  // namespace qor::vu
