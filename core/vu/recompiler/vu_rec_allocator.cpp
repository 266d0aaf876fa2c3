/*
 * Hands out host registers to VU instruction emitters and remembers which VF or VI register each
 * one holds, emitting loads and stores only when the cache cannot avoid them. An emitter calls
 * allocXmm or allocGpr, generates code on the result, then calls the matching clearNeeded, which
 * for SSE registers settles a written value into the cache or memory. The slot tables describe
 * what generated code will have done at run time, so a slot change and its emitted instruction
 * must stay in step. Eviction follows ages drawn from one shared counter, and pending values must
 * be flushed before resetAllocator, which stores nothing.
 */
#include "core/vu/recompiler/vu_rec_allocator.h"

#include "common/Console.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_sse.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
EmitterRegister xmm_reg(int n) { return XMM(n); }
EmitterRegister gpr32(int n) { return MakeReg(4, n); }
EmitterRegister gpr16(int n) { return MakeReg(2, n); }

// rax and rcx are the temporaries, rsp the stack, r12-r15 the status-flag instances.
bool fixed_role(int n) { return n == 0 || n == 1 || n == 4 || n >= 12; }
// These are the volatile registers of the Windows x64 convention; rsi, rdi (6, 7) and SSE
// registers from 6 up survive a call and stay cached. rax and rcx are listed although fixed_role
// keeps them from ever caching a VI register.
constexpr int kCallerSavedGprs[] = {0, 1, 2, 8, 9, 10, 11};
constexpr int kCallerSavedXmms = 6;
}  // namespace

VuRegAllocator::VuRegAllocator(s32 index, VuRegHome where) : vuIndex(index), home(where) {
    // Must run before the reset, which carries each usable flag over and decides just rbx and rbp
    // anew.
    for (int n = 0; n < kGprSlots; n++) gpr[n].usable = !fixed_role(n);
    resetAllocator(false);
}

IndirectOperand VuRegAllocator::vfHome(s32 vf, s32 width) const {
    const void* p = vf == kVfAcc ? static_cast<const void*>(&home.vu->ACC)
                    : vf == kVfI ? static_cast<const void*>(&home.vu->VI[REG_I])
                                 : static_cast<const void*>(&home.vu->VF[vf]);
    return MakeAbsoluteOperand(p, width);
}

IndirectOperand VuRegAllocator::viHome(s32 vi, s32 width) const { return MakeAbsoluteOperand(&home.vu->VI[vi], width); }

void VuRegAllocator::resetAllocator(bool cop2, const HostRegisterShare* with) {
    for (XmmSlot& s : xmm) s = XmmSlot{};
    for (GprSlot& g : gpr) {
        const bool usable = g.usable;
        g = GprSlot{};
        g.usable = usable;
    }
    counter = 0;
    cop2Mode = cop2;
    share = cop2 ? with : nullptr;
    // rbx holds the emitter's base address while one is set; rbp stays usable here (no EE fast memory).
    gpr[3].usable = GetBaseAddress() == nullptr;
    gpr[5].usable = true;
}

// An absent share or callback reads as an empty mask, so the searches need no separate case
// outside COP2 mode.
u32 VuRegAllocator::sharedXmm() const { return share && share->heldXmm ? share->heldXmm() : 0; }
u32 VuRegAllocator::sharedGpr() const { return share && share->heldGpr ? share->heldGpr() : 0; }

// Call this before emitting anything into the register, while the other cache's value is still in
// it to be written back. A -1 from the search passes through.
int VuRegAllocator::claimXmm(int n) {
    if (n >= 0 && ((sharedXmm() >> n) & 1)) share->releaseXmm(n);
    return n;
}

int VuRegAllocator::claimGpr(int n) {
    if (n >= 0 && ((sharedGpr() >> n) & 1)) share->releaseGpr(n);
    return n;
}

void VuRegAllocator::forgetXmm(int n) {
    if (cop2Mode && n >= 0 && n < kXmmSlots) freeXmmSlot(n);
}

void VuRegAllocator::forgetGpr(int n) {
    if (cop2Mode && n >= 0 && n < kGprSlots) freeGprSlot(n);
}

// Takes an empty slot first, then evicts the lowest age among slots no emitter holds; on equal
// ages the higher register wins. Returns -1 when all fifteen are needed, so emitters must give
// registers back before that point. The caller writes back what the chosen slot held.
int VuRegAllocator::findFreeXmm(s32) const {
    // A register the sharing cache holds is taken only when no other is free.
    const u32 held = sharedXmm();
    for (int n = 0; n < kXmmSlots; n++)
        if (!xmm[n].needed && xmm[n].vfReg < 0 && !((held >> n) & 1)) return n;
    for (int n = 0; n < kXmmSlots; n++)
        if (!xmm[n].needed && xmm[n].vfReg < 0) return n;
    int best = -1;
    for (int n = 0; n < kXmmSlots; n++)
        if (!xmm[n].needed && (best < 0 || xmm[n].age <= xmm[best].age)) best = n;
    return best;
}

int VuRegAllocator::findFreeGpr() const {
    const u32 held = sharedGpr();
    for (int n = 0; n < kGprSlots; n++)
        if (gpr[n].usable && !gpr[n].needed && gpr[n].viReg < 0 && !((held >> n) & 1)) return n;
    for (int n = 0; n < kGprSlots; n++)
        if (gpr[n].usable && !gpr[n].needed && gpr[n].viReg < 0) return n;
    int best = -1;
    for (int n = 0; n < kGprSlots; n++)
        if (gpr[n].usable && !gpr[n].needed && (best < 0 || gpr[n].age <= gpr[best].age)) best = n;
    return best;
}

// vi must not be negative: -1 would match a scratch or empty slot.
int VuRegAllocator::gprHolding(s32 vi) const {
    for (int n = 0; n < kGprSlots; n++)
        if (gpr[n].usable && gpr[n].viReg == vi) return n;
    return -1;
}

void VuRegAllocator::freeXmmSlot(int n) { xmm[n] = XmmSlot{}; }

void VuRegAllocator::freeGprSlot(int n) {
    const bool usable = gpr[n].usable;
    gpr[n] = GprSlot{};
    gpr[n].usable = usable;
}

void VuRegAllocator::loadIRegister(EmitterRegister to, bool broadcast) {
    const int cached = gprHolding(REG_I);
    if (cached >= 0) EmitMOVQFromGpr(to, gpr32(cached));
    else EmitMOVSSLoad(to, vfHome(kVfI, 4));
    if (broadcast) EmitSHUFPS(to, to, to, 0);
}

// Emits the store and leaves the slot untouched, so callers decide whether it becomes clean, is
// freed or stays pending. They must rule out VF0 and temporaries first.
void VuRegAllocator::writeBackXmmFields(int n) {
    const XmmSlot& s = xmm[n];
    const EmitterRegister r = xmm_reg(n);
    if (s.vfReg == kVfI) {
        EmitMOVSSStore(vfHome(kVfI, 4), r);
    } else {
        const void* address = s.vfReg == kVfAcc ? static_cast<const void*>(&home.vu->ACC)
                                                : static_cast<const void*>(&home.vu->VF[s.vfReg]);
        storeVfFields(r, address, s.xyzw, true);
    }
}

// 0xD2 picks source lanes 2, 0, 1, 3: y and z, left in lanes 0 and 1 by the store, return to lanes
// 1 and 2, and x returns from lane 2 to lane 0.
void VuRegAllocator::storeKeepingLayout(int n) {
    writeBackXmmFields(n);
    // The y-z store turns the register; turn it back, since it stays cached.
    if (xmm[n].xyzw == 6) EmitSimdOp2Imm(PSHUFD, xmm_reg(n), xmm_reg(n), 0xD2);
}

// The result is marked needed and cannot be evicted until clearNeeded. With a write, the slot is
// relabelled at once to the target and its fields, though the caller has yet to compute the value.
EmitterRegister VuRegAllocator::allocXmm(s32 load, s32 write, s32 xyzw, bool cloneWrite) {
    counter++;
    if (load >= 0) {
        for (int s = 0; s < kXmmSlots; s++) {
            XmmSlot& slot = xmm[s];
            // A slot with some fields written does not hold the whole register and cannot serve as
            // a source. A fully written VF0 slot holds a discarded result, not the constant.
            if (slot.vfReg != load || !(slot.xyzw == 0 || (slot.xyzw == 15 && load != 0))) continue;
            int result = s;
            if (write >= 0) {
                if (cloneWrite) {
                    const int n = claimXmm(findFreeXmm(write));
                    if (n != s) writeBackReg(xmm_reg(n), true);
                    const EmitterRegister from = xmm_reg(s), to = xmm_reg(n);
                    // Single-field results are computed in lane 0, so the source field is moved
                    // there: for y (xyzw 4), immediate 1 brings lane 1 down. x is already in
                    // place.
                    if (xyzw == 1) EmitSimdOp2Imm(PSHUFD, to, from, 3);
                    else if (xyzw == 2) EmitSimdOp2Imm(PSHUFD, to, from, 2);
                    else if (xyzw == 4) EmitSimdOp2Imm(PSHUFD, to, from, 1);
                    else if (n != s) EmitSimdRegMove(MOVAPS_PAIR, to, from);
                    slot.age = counter;
                    result = n;
                } else {
                    // The cached value is about to be destroyed, so pending fields are stored
                    // first. Reading and fully rewriting the same register skips this, because the
                    // new value replaces all of the old.
                    if (!(load == write && xyzw == 15)) writeBackReg(xmm_reg(s), true);
                    const EmitterRegister r = xmm_reg(s);
                    if (xyzw == 1) EmitSimdOp2Imm(PSHUFD, r, r, 3);
                    else if (xyzw == 2) EmitSimdOp2Imm(PSHUFD, r, r, 2);
                    else if (xyzw == 4) EmitSimdOp2Imm(PSHUFD, r, r, 1);
                }
                xmm[result].vfReg = write;
                xmm[result].xyzw = xyzw;
                xmm[result].isZero = load == 0;
            }
            xmm[result].age = counter;
            xmm[result].needed = true;
            return xmm_reg(result);
        }
    }
    // Nothing usable is cached: the victim is stored before its register is overwritten. A read
    // fetches all four fields, a write just the fields it names, and load -1 leaves the contents
    // undefined.
    const int n = claimXmm(findFreeXmm(write));
    writeBackReg(xmm_reg(n), true);
    const EmitterRegister r = xmm_reg(n);
    if (write < 0) {
        if (load == kVfAcc) EmitSimdLoad(MOVAPS, r, vfHome(kVfAcc, 16));
        else if (load == kVfI) loadIRegister(r, true);
        else if (load >= 0) EmitSimdLoad(MOVAPS, r, vfHome(load, 16));
    } else if (load != 0 || (xyzw & 1)) {
        if (load == kVfAcc) loadVfFields(r, &home.vu->ACC, xyzw);
        else if (load == kVfI) loadIRegister(r, !(xyzw == 1 || xyzw == 2 || xyzw == 4 || xyzw == 8));
        else if (load >= 0) loadVfFields(r, &home.vu->VF[load], xyzw);
    } else {
        // VF0 is (0, 0, 0, 1), so with w not requested a cleared register equals it without a
        // memory access.
        EmitSimdOp3(XOR.PS, r, r, r);
    }
    xmm[n] = XmmSlot{write >= 0 ? write : load, write >= 0 ? xyzw : 0, counter, true, load == 0};
    return r;
}

// Ends an emitter's use. A read-only slot stays cached; results for VF0 and temporaries are
// dropped.
void VuRegAllocator::clearNeeded(EmitterRegister reg) {
    const int r = reg.id;
    if (r < 0 || r >= kXmmSlots) return;
    XmmSlot& slot = xmm[r];
    slot.needed = false;
    if (slot.xyzw == 0) return;
    if (slot.vfReg <= 0) {
        freeXmmSlot(r);
        return;
    }
    // A full write makes other copies of the register stale, so they go; the new value stays
    // cached, still unstored.
    if (slot.xyzw == 15) {
        for (int i = 0; i < kXmmSlots; i++)
            if (i != r && xmm[i].vfReg == slot.vfReg) freeXmmSlot(i);
        return;
    }
    // A partial write is folded into another cached copy. If xmm2 holds VF5 and xmm4 has its new x
    // (xyzw 8), x is merged into xmm2, which becomes 15, and xmm4 is freed. With no copy, the
    // fields go to memory.
    bool merged = false;
    for (int i = 0; i < kXmmSlots; i++) {
        if (i == r || xmm[i].vfReg != slot.vfReg) continue;
        if (xmm[i].xyzw > 0 && xmm[i].xyzw < 15) LogDevWarning("VU recompiler Error: clearNeeded() [%d]", xmm[i].vfReg);
        if (!merged) {
            mergeVfFields(xmm_reg(i), reg, slot.xyzw, true);
            xmm[i].xyzw = 15;
            xmm[i].age = counter;
            merged = true;
        } else {
            freeXmmSlot(i);
        }
    }
    if (merged) freeXmmSlot(r);
    else writeBackReg(reg, true);
}

// Stores pending fields. A full register stays cached as clean, while a partial one is freed
// because its other lanes are not the register's. Copies still needed elsewhere are left alone.
void VuRegAllocator::writeBackReg(EmitterRegister reg, bool invalidateRegs) {
    const int r = reg.id;
    XmmSlot& slot = xmm[r];
    if (slot.vfReg <= 0) {
        if (slot.xyzw) freeXmmSlot(r);
        return;
    }
    if (slot.xyzw == 0) return;
    writeBackXmmFields(r);
    if (invalidateRegs) {
        for (int i = 0; i < kXmmSlots; i++) {
            if (i == r || xmm[i].vfReg != slot.vfReg || xmm[i].needed) continue;
            if (xmm[i].xyzw > 0 && xmm[i].xyzw < 15) LogDevWarning("VU recompiler Error: writeBackReg() [%d]", xmm[i].vfReg);
            freeXmmSlot(i);
        }
    }
    if (slot.xyzw == 15) {
        slot.xyzw = 0;
        slot.age = counter;
        slot.needed = false;
    } else {
        freeXmmSlot(r);
    }
}

// Leaves every slot marked as it was, so code generated afterwards still treats the values as
// pending and stores them again.
void VuRegAllocator::writeBackAll() {
    for (int n = 0; n < kXmmSlots; n++) {
        if (xmm[n].vfReg <= 0 || xmm[n].xyzw == 0) continue;
        storeKeepingLayout(n);
    }
    for (int n = 0; n < kGprSlots; n++)
        if (gpr[n].dirty && gpr[n].viReg >= 0 && gpr[n].viReg <= 15) EmitMovStore(viHome(gpr[n].viReg, 2), gpr16(n));
}

void VuRegAllocator::flushAll(bool clearState) {
    for (int n = 0; n < kXmmSlots; n++) {
        writeBackReg(xmm_reg(n), true);
        if (clearState) freeXmmSlot(n);
    }
    for (int n = 0; n < kGprSlots; n++) {
        writeBackGpr(n, true);
        if (clearState) freeGprSlot(n);
    }
}

// Slots not held are stored and then freed, since the callee may overwrite the registers.
void VuRegAllocator::flushCallerSaved(bool clearState) {
    for (int n = 0; n < kCallerSavedXmms; n++) {
        if (!clearState && xmm[n].needed) {
            // Held by an emitter across the call: stored for the callee, kept as it is.
            if (xmm[n].vfReg > 0 && xmm[n].xyzw) storeKeepingLayout(n);
            continue;
        }
        writeBackReg(xmm_reg(n), true);
        freeXmmSlot(n);
    }
    for (int n : kCallerSavedGprs) {
        writeBackGpr(n, true);
        if (clearState || !gpr[n].needed) freeGprSlot(n);
    }
}

// Drops cached copies without storing them; pending fields are lost.
void VuRegAllocator::clearVfReg(s32 vf) {
    for (int n = 0; n < kXmmSlots; n++)
        if (xmm[n].vfReg == vf) freeXmmSlot(n);
}

// VI registers are 16 bits wide, hence the two-byte store; numbers above 15 are not stored here.
// Despite its name, invalidate just clears the dirty mark, and the value stays cached.
void VuRegAllocator::writeBackGpr(int n, bool invalidate) {
    GprSlot& g = gpr[n];
    if (!g.dirty || g.viReg < 0 || g.viReg > 15) return;
    EmitMovStore(viHome(g.viReg, 2), gpr16(n));
    if (invalidate) g.dirty = false;
}

// Used when the VI register is about to be rewritten, so its cached value is not stored. The old
// value goes to viBackup if requested, and backup is cleared so the caller does not save it twice.
// A slot still needed lives on as a scratch.
void VuRegAllocator::clearGprMapping(s32 vi, bool& backup) {
    const int n = gprHolding(vi);
    if (n < 0) return;
    if (backup) {
        EmitMovStore(MakeAbsoluteOperand(home.viBackup, 4), gpr32(n));
        backup = false;
    }
    if (gpr[n].needed) {
        gpr[n].viReg = -1;
        gpr[n].dirty = gpr[n].zeroExtended = false;
    } else {
        freeGprSlot(n);
    }
}

// The unnamed bool exists to select this overload. A dirty VI value stays cached for a later
// write-back.
void VuRegAllocator::clearNeeded(EmitterRegister reg, bool) {
    const int n = reg.id;
    if (n < 0 || n >= kGprSlots) return;
    gpr[n].needed = false;
    // A scratch without a VI register is given up at once.
    if (gpr[n].viReg < 0) freeGprSlot(n);
}

EmitterRegister VuRegAllocator::allocGpr(s32 load, s32 write, bool backup, bool zeroExtend) {
    const s32 age = counter++;
    // VI0 stays zero, so the caller gets a cleared scratch tied to no VI register, and whatever it
    // computes is discarded.
    if (write == 0) {
        const int n = claimGpr(findFreeGpr());
        writeBackGpr(n, true);
        EmitAluRegReg(XOR, gpr32(n), gpr32(n));
        gpr[n] = GprSlot{-1, age, true, false, true, true};
        return gpr32(n);
    }
    const int cached = load >= 0 ? gprHolding(load) : -1;
    if (cached >= 0) {
        int s = cached;
        gpr[s].age = age;
        if (write >= 0) {
            if (load == write) {
                gpr[s].zeroExtended = false;
            } else {
                clearGprMapping(write, backup);
                const bool held = gpr[s].needed;
                gpr[s].needed = true;  // keep the source while its copy is made
                const int n = claimGpr(findFreeGpr());
                writeBackGpr(n, true);
                // The old target value was not cached, so it passes through the new register on
                // its way to viBackup before the copy overwrites it.
                if (backup && gpr[n].viReg != write) {
                    EmitMovExtend16Load(MOVZX, gpr32(n), viHome(write, 2));
                    EmitMovStore(MakeAbsoluteOperand(home.viBackup, 4), gpr32(n));
                    backup = false;
                }
                if (zeroExtend) EmitMovExtend16RegReg(MOVZX, gpr32(n), gpr16(s));
                else EmitMovRegReg(gpr32(n), gpr32(s));
                gpr[s].needed = held;
                gpr[n] = GprSlot{-1, age, false, false, zeroExtend, true};
                s = n;
            }
            // The caller computes the new value in it: its upper bits are no longer known.
            gpr[s].viReg = write;
            gpr[s].dirty = true;
            gpr[s].zeroExtended = false;
        } else if (zeroExtend && !gpr[s].zeroExtended) {
            EmitMovExtend16RegReg(MOVZX, gpr32(s), gpr16(s));
            gpr[s].zeroExtended = true;
        }
        gpr[s].needed = true;
        // Still set here when the target is the loaded register itself, whose old value is in hand
        // until the caller changes it.
        if (backup) EmitMovStore(MakeAbsoluteOperand(home.viBackup, 4), gpr32(s));
        return gpr32(s);
    }
    if (write >= 0) clearGprMapping(write, backup);
    const int n = claimGpr(findFreeGpr());
    writeBackGpr(n, true);
    const EmitterRegister r = gpr32(n);
    // For load 3, write 5 with neither cached: VI5 is read into r and saved to viBackup, then VI3
    // replaces it in r, and the slot is labelled VI5 and dirty.
    if (write > 0 && load >= 0 && load != write && backup) {
        EmitMovExtend16Load(MOVZX, r, viHome(write, 2));
        EmitMovStore(MakeAbsoluteOperand(home.viBackup, 4), r);
        backup = false;
    }
    if (load > 0) EmitMovExtend16Load(MOVZX, r, viHome(load, 2));
    else if (load == 0) EmitAluRegReg(XOR, r, r);
    gpr[n] = GprSlot{load, age, true, false, true, true};
    if (write >= 0) {
        gpr[n].viReg = write;
        gpr[n].dirty = true;
        gpr[n].zeroExtended = false;
        // Remaining cases: load equals write, where r already has the old value, or no load, where
        // it is fetched first.
        if (backup) {
            if (load < 0 && write > 0) EmitMovExtend16Load(MOVZX, r, viHome(write, 2));
            EmitMovStore(MakeAbsoluteOperand(home.viBackup, 4), r);
        }
    }
    return r;
}

}  // namespace qor::vu::rec
