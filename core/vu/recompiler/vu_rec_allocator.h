#pragma once
// The VU recompiler's register cache: VF registers (and ACC and I) in SSE registers 0-14, VI registers
// in general registers, evicted least recently used first and written back at block ends and calls.

#include "common/emitter/EmitterTypes.h"
#include "core/vu/vu_state.h"

namespace qor::vu::rec {

inline constexpr s32 kVfAcc = 32;
inline constexpr s32 kVfI = 33;
inline constexpr int kXmmSlots = 15;  // xmm15 is the P/Q register
inline constexpr int kGprSlots = 16;

struct XmmSlot {
    s32 vfReg = -1;  // -1 free or temporary, 0-31 VF, 32 ACC, 33 I
    s32 xyzw = 0;    // fields written and not yet stored (x 8, y 4, z 2, w 1)
    s32 age = 0;
    bool needed = false;
    bool isZero = false;  // loaded from VF0
};

struct GprSlot {
    s32 viReg = -1;
    s32 age = 0;
    bool needed = false;
    bool dirty = false;
    bool zeroExtended = false;
    bool usable = false;
};

// The host registers another register cache holds while COP2 macro code is compiled inside its block:
// the masks of the registers it holds, and the release that writes one back and forgets it, so that the
// allocator takes a register from it only when it must.
struct HostRegisterShare {
    u32 (*heldXmm)() = nullptr;
    u32 (*heldGpr)() = nullptr;
    void (*releaseXmm)(int host) = nullptr;
    void (*releaseGpr)(int host) = nullptr;
};

// Where generated code finds the registers of the unit it compiles for.
struct VuRegHome {
    VuState* vu = nullptr;
    u32* viBackup = nullptr;  // the cell a branch reads the old VI value from
};

class VuRegAllocator {
public:
    VuRegAllocator(s32 vuIndex, VuRegHome home);

    // In COP2 mode the host registers are shared with the EE recompiler's caches through `share`.
    void resetAllocator(bool cop2, const HostRegisterShare* share = nullptr);
    // COP2 mode: host register n taken by the other cache; the slot is forgotten, nothing is written back.
    void forgetXmm(int n);
    void forgetGpr(int n);
    bool inCop2Mode() const { return cop2Mode; }
    // An SSE register holding `load` (-1 none) to be written as `write` (-1 read-only) in fields `xyzw`.
    EmitterRegister allocXmm(s32 load, s32 write = -1, s32 xyzw = 0, bool cloneWrite = true);
    void clearNeeded(EmitterRegister reg);
    void writeBackReg(EmitterRegister reg, bool invalidateRegs = true);
    void writeBackAll();
    void flushAll(bool clearState = true);
    // Before a host call: SSE 0-5 and rax, rcx, rdx, r8-r11 written back, freed unless held (or always).
    void flushCallerSaved(bool clearState);
    void clearVfReg(s32 vf);

    // A 32-bit general register holding VI `load` (-1 none) to be written as VI `write` (-1 read-only).
    EmitterRegister allocGpr(s32 load = -1, s32 write = -1, bool backup = false, bool zeroExtend = true);
    void clearNeeded(EmitterRegister reg, bool gpr);
    void writeBackGpr(int gpr, bool invalidate = true);
    void clearGprMapping(s32 vi, bool& backup);

    int findFreeXmm(s32 vf) const;
    int findFreeGpr() const;

    const XmmSlot& xmmSlot(int n) const { return xmm[n]; }
    const GprSlot& gprSlot(int n) const { return gpr[n]; }
    // Whether a VI register is cached: its general register, or -1.
    int gprHolding(s32 vi) const;

private:
    // The register findFree* chose, taken from the sharing cache first when it holds it.
    int claimXmm(int n);
    int claimGpr(int n);
    u32 sharedXmm() const;
    u32 sharedGpr() const;
    void freeXmmSlot(int n);
    void freeGprSlot(int n);
    void writeBackXmmFields(int n);
    void storeKeepingLayout(int n);
    IndirectOperand vfHome(s32 vf, s32 width) const;
    IndirectOperand viHome(s32 vi, s32 width) const;
    void loadIRegister(EmitterRegister to, bool broadcast);

    XmmSlot xmm[kXmmSlots];
    GprSlot gpr[kGprSlots];
    s32 counter = 0;
    s32 vuIndex;
    const HostRegisterShare* share = nullptr;  // COP2 mode only
    bool cop2Mode = false;
    VuRegHome home;
};

}  // namespace qor::vu::rec
