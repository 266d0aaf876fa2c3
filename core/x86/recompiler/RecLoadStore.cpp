// Loads and stores through the vtlb's virtual page map inline: a page of host memory is read or written
// directly; a handler page or a misaligned address takes the interpreter's handler, so that devices,
// skipped misaligned accesses and guest exceptions are the interpreter's own.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"

#include "common/emitter/EmitterSimd.h"
#include "core/ee/vtlb/Vtlb.h"

#include <vector>

using namespace x86;

namespace eerec::ops {
namespace {

struct Access {
    u32 bytes;
    bool align_down; // LQ and SQ drop the low four bits instead of checking them
};

// Emits the fast path between the page-map lookup and the handler path: on return RCX held the host
// address. fast() emits the access itself.
template <typename Fast> void access(Access a, Fast fast) {
    std::vector<u8*> slow;
    EmitMovLoad(EAX, gpr_op(rs(), 4));
    if (imm() != 0) EmitAluRegImm(x86::ADD, EAX, imm());
    if (a.align_down) {
        EmitAluRegImm(x86::AND, EAX, -static_cast<s32>(a.bytes));
    } else if (a.bytes > 1) {
        EmitTestRegImm(EAX, static_cast<s32>(a.bytes - 1));
        slow.push_back(EmitJccNear(CondNE, 0));
    }
    EmitMovRegReg(ECX, EAX);
    EmitShiftRegImm(SHR, ECX, kVtlbPageShift);
    EmitMovLoad(RCX, table_entry(vtlbdata.vmap, RCX, 8));
    EmitAluRegReg(x86::ADD, RCX, RAX);
    slow.push_back(EmitJccNear(CondS, 0));
    fast(MakeMemory(MakeRegDispOperand(RCX, 0), static_cast<s32>(a.bytes)));
    u8* done = EmitJccNear(Always, 0);
    for (u8* j : slow) SetJump32Target(j);
    emit_interpreter_call();
    SetJump32Target(done);
}

void load(u32 bytes, bool sign) {
    if (rt() == 0) return emit_interpreter_call();
    access({bytes, false}, [&](const IndirectOperand& m) {
        switch (bytes) {
        case 1: EmitMovExtend8Load(sign ? MOVSX : MOVZX, RAX, m); break;
        case 2: EmitMovExtend16Load(sign ? MOVSX : MOVZX, RAX, m); break;
        case 4:
            if (sign)
                EmitMOVSXDLoad(RAX, m);
            else
                EmitMovLoad(EAX, m);
            break;
        default: EmitMovLoad(RAX, m); break;
        }
        EmitMovStore(gpr_op(rt()), RAX);
    });
}

void store(u32 bytes) {
    access({bytes, false}, [&](const IndirectOperand& m) {
        const EmitterRegister value = bytes == 1 ? DL : bytes == 2 ? DX : bytes == 4 ? EDX : RDX;
        EmitMovLoad(bytes == 8 ? RDX : EDX, gpr_op(rt(), bytes == 8 ? 8 : 4));
        EmitMovStore(m, value);
    });
}

} // namespace

void LB() { load(1, true); }
void LBU() { load(1, false); }
void LH() { load(2, true); }
void LHU() { load(2, false); }
void LW() { load(4, true); }
void LWU() { load(4, false); }
void LD() { load(8, false); }
void LQ() {
    if (rt() == 0) return emit_interpreter_call();
    access({16, true}, [](const IndirectOperand& m) {
        EmitSimdLoad(MOVAPS, XMM0, m.WithWidth(16));
        EmitSimdStore(MOVUPS, gpr_op(rt(), 16), XMM0);
    });
}
void SB() { store(1); }
void SH() { store(2); }
void SW() { store(4); }
void SD() { store(8); }
void SQ() {
    access({16, true}, [](const IndirectOperand& m) {
        EmitSimdLoad(MOVUPS, XMM0, gpr_op(rt(), 16));
        EmitSimdStore(MOVAPS, m.WithWidth(16), XMM0);
    });
}
void LWC1() {
    access({4, false}, [](const IndirectOperand& m) {
        EmitMovLoad(EAX, m);
        EmitMovStore(state_op(&fpuRegs.fpr[rt()], 4), EAX);
    });
}
void SWC1() {
    access({4, false}, [](const IndirectOperand& m) {
        EmitMovLoad(EDX, state_op(&fpuRegs.fpr[rt()], 4));
        EmitMovStore(m, EDX);
    });
}

} // namespace eerec::ops
