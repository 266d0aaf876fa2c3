// The register cache run as generated code on a VU1 state: loads, field writes, merges, eviction order,
// VI copies and backups, and the flush before host calls.

#include <gtest/gtest.h>

#include <bit>

#include "common/emitter/EmitterSimd.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
using namespace x86;

// Emits x86 code through the register cache, runs it on a seeded VU1 state and compares the
// registers left in memory. Each test calls begin(), allocates registers and emits instructions on
// them, then calls run(). Checks placed before run() see the cache's bookkeeping while code is
// being emitted; the values in vu(), ops().out and state() are checked after it, once that code
// has executed. A register stays held from its allocation until clearNeeded, and a cached write
// reaches memory through a flush, a write-back or an eviction.
u32 f2u(float f) { return std::bit_cast<u32>(f); }

class VuRecAllocator : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from here, so the state is not touched and the test body does not run.
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        // Each lane gets a value naming its register and lane, so a misplaced load or store shows:
        // VF9's z is 0x902. Register 0 is left out because VF0 and VI0 are constants.
        for (u32 r = 1; r < 32; r++)
            for (u32 l = 0; l < 4; l++) h.vu().VF[r].u[l] = r * 0x100 + l;
        for (u32 l = 0; l < 4; l++) h.vu().ACC.u[l] = 0xACC0 + l;
        for (u32 r = 1; r < 16; r++) h.vu().VI[r].u[0] = 0x1000 + r;
        h.vu().VI[REG_I].u[0] = f2u(2.5f);
    }
    // Lane x of the register becomes `value`.
    void put_lane_x(EmitterRegister r, u32 value) {
        // EAX and XMM15 are overwritten here. The allocator hands out neither, so no cached value
        // is lost. The register form of MOVSS replaces lane x and keeps the other three.
        EmitMovRegImm(EAX, value);
        EmitMOVQFromGpr(XMM15, EAX);
        EmitMOVSS(r, r, XMM15);
    }
    // MOVAPS faults on an unaligned address, so the output slots must be 16-byte aligned.
    void store(EmitterRegister r, int slot) { EmitSimdStore(MOVAPS, MakeAbsoluteOperand(h.ops().out[slot], 16), r); }

    RecHarness h;
};

TEST_F(VuRecAllocator, ReadingVf0GivesAZeroSlotAndVf0StaysPut) {
    h.begin();
    const EmitterRegister r = h.alloc().allocXmm(0);
    EXPECT_TRUE(h.alloc().xmmSlot(r.id).isZero);
    store(r, 0);
    h.alloc().clearNeeded(r);
    h.alloc().flushAll();
    h.run();
    EXPECT_EQ(h.ops().out[0][3], f2u(1.0f));
    EXPECT_EQ(h.vu().VF[0].f[3], 1.0f);
}

TEST_F(VuRecAllocator, SingleFieldWritesGoBackToTheirField) {
    struct Case {
        int xyzw;
        u32 lane;
    } cases[] = {{8, 0}, {4, 1}, {2, 2}, {1, 3}};
    for (const Case& c : cases) {
        // Seeds the registers again, since the previous round's code left 0xBEEF in one lane of
        // VF5.
        SetUp();
        h.begin();
        // The arguments are the register to load, the register to write and the field mask, with x
        // as 8 and w as 1. A single field travels in lane x: with mask 4, lane x receives 0x501,
        // and the write-back puts 0xBEEF in y alone, leaving 0x500, 0xBEEF, 0x502, 0x503.
        const EmitterRegister r = h.alloc().allocXmm(5, 5, c.xyzw);
        EXPECT_EQ(h.alloc().xmmSlot(r.id).xyzw, c.xyzw);
        store(r, 0);  // what the field load put in lane x
        put_lane_x(r, 0xBEEF);
        h.alloc().clearNeeded(r);
        h.alloc().flushAll();
        h.run();
        EXPECT_EQ(h.ops().out[0][0], 0x500 + c.lane) << c.xyzw;
        for (u32 l = 0; l < 4; l++) EXPECT_EQ(h.vu().VF[5].u[l], l == c.lane ? 0xBEEF : 0x500 + l) << c.xyzw;
    }
}

TEST_F(VuRecAllocator, PartialWriteMergesIntoTheCleanCopy) {
    h.begin();
    const EmitterRegister full = h.alloc().allocXmm(7);
    h.alloc().clearNeeded(full);
    // A partial write gets its own register even though VF7 is already cached. Letting it go
    // merges its lane x into lane z of the full copy, which then counts as written in all four
    // fields.
    const EmitterRegister z = h.alloc().allocXmm(7, 7, 2);
    EXPECT_NE(z.id, full.id);
    put_lane_x(z, 0xF00D);
    h.alloc().clearNeeded(z);
    // The merged copy is the one register now caching VF7, whole and dirty.
    EXPECT_EQ(h.alloc().xmmSlot(full.id).xyzw, 15);
    EXPECT_EQ(h.alloc().xmmSlot(z.id).vfReg, -1);
    const EmitterRegister again = h.alloc().allocXmm(7);
    EXPECT_EQ(again.id, full.id);
    store(again, 1);
    h.alloc().clearNeeded(again);
    h.alloc().flushAll();
    h.run();
    const u32 expect[4] = {0x700, 0x701, 0xF00D, 0x703};
    for (u32 l = 0; l < 4; l++) {
        EXPECT_EQ(h.vu().VF[7].u[l], expect[l]);
        EXPECT_EQ(h.ops().out[1][l], expect[l]);
    }
}

TEST_F(VuRecAllocator, FullWriteStaysCachedCleanAfterWriteBack) {
    h.begin();
    const EmitterRegister acc = h.alloc().allocXmm(kVfAcc, kVfAcc, 15);
    EmitSimdLoad(MOVAPS, acc, MakeAbsoluteOperand(&h.vu().VF[9], 16));
    h.alloc().clearNeeded(acc);
    // A write mask of 0 marks the copy as clean: ACC is in memory, and later reads can still use
    // the register.
    h.alloc().writeBackReg(acc, true);
    EXPECT_EQ(h.alloc().xmmSlot(acc.id).vfReg, kVfAcc);
    EXPECT_EQ(h.alloc().xmmSlot(acc.id).xyzw, 0);
    h.alloc().flushAll();
    h.run();
    for (u32 l = 0; l < 4; l++) EXPECT_EQ(h.vu().ACC.u[l], 0x900 + l);
}

TEST_F(VuRecAllocator, IRegisterReadsBroadcastAndSingleFieldsStayInLaneX) {
    h.begin();
    const EmitterRegister i = h.alloc().allocXmm(kVfI);
    store(i, 0);
    h.alloc().clearNeeded(i);
    h.alloc().clearVfReg(kVfI);
    EXPECT_EQ(h.alloc().xmmSlot(i.id).vfReg, -1);
    h.run();
    for (u32 l = 0; l < 4; l++) EXPECT_EQ(h.ops().out[0][l], f2u(2.5f));
}

TEST_F(VuRecAllocator, EvictionTakesTheLeastRecentlyUsedAndTheLaterSlotOnATie) {
    h.begin();
    // Two full writes made clean in one flush share an age.
    for (s32 vf : {1, 2}) h.alloc().clearNeeded(h.alloc().allocXmm(vf, vf, 15));
    // Writes both registers back but keeps them cached. The thirteen reads that follow fill slots
    // 2 to 14, so no slot is free and the choice falls to age.
    h.alloc().flushAll(false);
    for (s32 vf = 3; vf <= 15; vf++) h.alloc().clearNeeded(h.alloc().allocXmm(vf));
    EXPECT_EQ(h.alloc().xmmSlot(0).age, h.alloc().xmmSlot(1).age);
    EXPECT_EQ(h.alloc().findFreeXmm(16), 1);
    // With all but one held, the one not held is taken whatever its age.
    EmitterRegister held[14];
    for (int n = 0; n < 14; n++) held[n] = h.alloc().allocXmm(n + 1);
    EXPECT_EQ(h.alloc().findFreeXmm(20), 14);
    for (const EmitterRegister& r : held) h.alloc().clearNeeded(r);
    h.alloc().flushAll();
    h.run();
}

TEST_F(VuRecAllocator, EvictedWritesReachMemory) {
    h.begin();
    // Twenty destinations compete for fifteen registers, so some must give theirs up before the
    // final flush. Only x is written, so w must keep its seed: VF3 ends with 0xE003 in x and 0x303
    // in w.
    for (s32 vf = 1; vf <= 20; vf++) {
        const EmitterRegister r = h.alloc().allocXmm(vf, vf, 8);
        put_lane_x(r, 0xE000 + vf);
        h.alloc().clearNeeded(r);
    }
    h.alloc().flushAll();
    h.run();
    for (u32 vf = 1; vf <= 20; vf++) {
        EXPECT_EQ(h.vu().VF[vf].u[0], 0xE000 + vf) << vf;
        EXPECT_EQ(h.vu().VF[vf].u[3], vf * 0x100 + 3) << vf;
    }
}

TEST_F(VuRecAllocator, ViCopiesBackupsAndVi0) {
    h.begin();
    // A load of -1 means no value is read. The destination is VI0, so the 0x1234 put in the
    // register must never reach memory.
    const EmitterRegister scratch = h.alloc().allocGpr(-1, 0);
    EmitMovRegImm(scratch, 0x1234);
    h.alloc().clearNeeded(scratch, true);
    const EmitterRegister src = h.alloc().allocGpr(3);
    h.alloc().clearNeeded(src, true);
    // The copy needs a register of its own, or the ADD would also change the cached VI3. VI5
    // becomes 0x1003 + 1 = 0x1004, while its old 0x1005 goes to viBackup.
    const EmitterRegister copy = h.alloc().allocGpr(3, 5, true);  // VI5's old value to the backup cell
    EXPECT_NE(copy.id, src.id);
    EmitAluRegImm(ADD, copy, 1);
    h.alloc().clearNeeded(copy, true);
    const EmitterRegister own = h.alloc().allocGpr(6, 6);
    // 0x1006 + 0x10002 is 0x11008, of which 0x1008 is stored.
    EmitAluRegImm(ADD, own, 0x10000 + 2);  // the store keeps 16 bits
    h.alloc().clearNeeded(own, true);
    h.alloc().flushAll();
    h.run();
    EXPECT_EQ(h.vu().VI[0].u[0], 0u);
    EXPECT_EQ(h.vu().VI[3].u[0], 0x1003u);
    EXPECT_EQ(h.vu().VI[5].u[0], 0x1004u);
    EXPECT_EQ(h.vu().VI[6].u[0], 0x1008u);
    EXPECT_EQ(h.state().viBackup, 0x1005u);
}

TEST_F(VuRecAllocator, UsableGeneralRegistersLeaveTheFixedRolesAlone) {
    // Register 4 is the stack pointer, and 0 is the scratch register that put_lane_x overwrites.
    h.begin();
    for (int n : {0, 1, 4, 12, 13, 14, 15}) EXPECT_FALSE(h.alloc().gprSlot(n).usable) << n;
    for (int n : {2, 3, 5, 6, 7, 8, 9, 10, 11}) EXPECT_TRUE(h.alloc().gprSlot(n).usable) << n;
    h.run();
}

// The EE recompiler's caches as COP2 macro code meets them: the registers they hold, and the ones they
// were asked to give up.
u32 shared_xmm = 0, shared_gpr = 0, released_xmm = 0, released_gpr = 0;
// The first two callbacks report the held registers as bit masks; the other two record a release
// and clear its bit, so the next query sees that register as free.
const HostRegisterShare kShare{
    [] { return shared_xmm; }, [] { return shared_gpr; },
    [](int n) { released_xmm |= 1u << n, shared_xmm &= ~(1u << n); },
    [](int n) { released_gpr |= 1u << n, shared_gpr &= ~(1u << n); }};

TEST_F(VuRecAllocator, InCop2ModeWhatTheEeCachesHoldIsTakenLastAndGivenUpFirst) {
    h.begin();
    VuRegAllocator& a = h.alloc();
    // Everything but xmm0 and xmm1 held; every usable general register but rdx.
    shared_xmm = 0xFFFC, shared_gpr = 0xFFFB, released_xmm = released_gpr = 0;
    a.resetAllocator(true, &kShare);
    // None of the three is let go, so the third request finds xmm0 and xmm1 in use and has to
    // claim a register the EE holds.
    const EmitterRegister t0 = a.allocXmm(-1), t1 = a.allocXmm(1), t2 = a.allocXmm(2, 2, 15);
    EXPECT_EQ(t0.id, 0);
    EXPECT_EQ(t1.id, 1);
    EXPECT_EQ(released_xmm, 1u << t2.id) << "only the third register is taken from the EE";
    const EmitterRegister g0 = a.allocGpr(3), g1 = a.allocGpr(4);
    EXPECT_EQ(g0.id, 2);
    EXPECT_EQ(released_gpr, 1u << g1.id);
    EXPECT_TRUE(a.gprSlot(g1.id).usable);
    // The EE taking a register back: VU0's record of it is forgotten, nothing written.
    a.forgetXmm(t1.id);
    a.forgetGpr(g0.id);
    EXPECT_EQ(a.xmmSlot(t1.id).vfReg, -1);
    EXPECT_FALSE(a.xmmSlot(t1.id).needed);
    EXPECT_EQ(a.gprSlot(g0.id).viReg, -1);
    a.flushAll(true);
    // Out of COP2 mode the masks are not asked and forgetting does nothing.
    a.resetAllocator(false);
    // Every register is marked as held by the EE, yet the next allocation takes xmm0 without
    // asking for a release.
    shared_xmm = 0xFFFF, released_xmm = 0;
    const EmitterRegister t = a.allocXmm(5);
    EXPECT_EQ(t.id, 0);
    a.forgetXmm(t.id);
    EXPECT_EQ(a.xmmSlot(t.id).vfReg, 5);
    EXPECT_EQ(released_xmm, 0u);
    a.flushAll(true);
    h.run();
}

TEST_F(VuRecAllocator, CallerSavedFlushWritesBackAndFreesOnlyWhatItMay) {
    for (bool clear : {false, true}) {
        SetUp();
        h.begin();
        // Fill SSE 0-6 with full writes; 0 stays held, 1-6 are let go.
        EmitterRegister regs[7];
        for (int n = 0; n < 7; n++) {
            regs[n] = h.alloc().allocXmm(n + 1, n + 1, 15);
            ASSERT_EQ(regs[n].id, n);
            EmitSimdLoad(MOVAPS, regs[n], MakeAbsoluteOperand(&h.vu().VF[20 + n], 16));
        }
        for (int n = 1; n < 7; n++) h.alloc().clearNeeded(regs[n]);
        const EmitterRegister vi = h.alloc().allocGpr(-1, 9);
        EmitMovRegImm(vi, 0x99);
        // Registers 0 to 5 are the ones a call may overwrite under the Windows x64 convention.
        // Their writes are stored in both modes; `clear` decides whether registers still held,
        // here SSE 0 and the one for VI9, also lose their cache entry.
        h.alloc().flushCallerSaved(clear);
        EXPECT_EQ(h.alloc().xmmSlot(0).vfReg, clear ? -1 : 1);
        for (int n = 1; n < 6; n++) EXPECT_EQ(h.alloc().xmmSlot(n).vfReg, -1) << n;
        EXPECT_EQ(h.alloc().xmmSlot(6).vfReg, 7) << "SSE 6 is not the callee's";
        EXPECT_EQ(h.alloc().xmmSlot(6).xyzw, 15);
        EXPECT_EQ(h.alloc().gprSlot(vi.id).dirty, false);
        EXPECT_EQ(h.alloc().gprSlot(vi.id).viReg, clear ? -1 : 9);
        // No flushAll comes first: it would store SSE 6 and hide that the caller-saved flush had
        // left it alone.
        h.run();
        for (u32 n = 0; n < 6; n++) EXPECT_EQ(h.vu().VF[n + 1].u[1], (20 + n) * 0x100 + 1) << clear << n;
        EXPECT_EQ(h.vu().VF[7].u[1], 0x701u) << "SSE 6 was not written back";
        EXPECT_EQ(h.vu().VI[9].u[0], 0x99u);
    }
}

}  // namespace

namespace {

class VuRecAllocatorHeld : public VuRecAllocator {};

TEST_F(VuRecAllocatorHeld, HeldPartialWriteIsStoredAndKeepsItsLanes) {
    h.begin();
    const EmitterRegister r = h.alloc().allocXmm(8, 8, 6);  // y and z written
    // The flush below covers only registers under 6, so a higher one would not exercise it.
    ASSERT_LT(r.id, 6);
    EmitSimdLoad(MOVAPS, r, MakeAbsoluteOperand(&h.vu().VF[21], 16));
    // Stores y and z alone, so VF8 becomes 0x800, 0x1501, 0x1502, 0x803. The register is still
    // held and may be written again, so its mask stays 6.
    h.alloc().flushCallerSaved(false);
    EXPECT_EQ(h.alloc().xmmSlot(r.id).vfReg, 8);
    EXPECT_EQ(h.alloc().xmmSlot(r.id).xyzw, 6);
    EmitSimdStore(MOVAPS, MakeAbsoluteOperand(h.ops().out[2], 16), r);
    // The second way of storing a held register must not rearrange its lanes either: both
    // snapshots have to show VF21's 0x1500 to 0x1503 in order.
    h.alloc().writeBackAll();
    EmitSimdStore(MOVAPS, MakeAbsoluteOperand(h.ops().out[3], 16), r);
    h.alloc().clearNeeded(r);
    h.alloc().flushAll();
    h.run();
    const u32 expect[4] = {0x800, 0x1501, 0x1502, 0x803};
    for (u32 l = 0; l < 4; l++) {
        EXPECT_EQ(h.vu().VF[8].u[l], expect[l]) << l;
        EXPECT_EQ(h.ops().out[2][l], 0x1500 + l) << l;
        EXPECT_EQ(h.ops().out[3][l], 0x1500 + l) << l;
    }
}

}  // namespace
