// The block analysis: use flags and register lists of small assembled blocks, and the two COP2 passes over
// blocks placed in guest memory.
#include "tests/core/x86/ee_rec_fixture.h"

#include "core/x86/analysis/InstInfo.h"

#include <vector>

namespace {
using namespace ee_rec_test;

constexpr u32 kMult = 24, kAddu = 33, kOr = 37;

// There is one record more than there are words: record 0 is the state before the first word, and
// record n + 1 belongs to word n.
std::vector<R5900InstInfo> analyse(const std::vector<u32>& words) {
    std::vector<R5900InstInfo> records(words.size() + 1);
    R5900AnalyseBlock(words.data(), static_cast<u32>(words.size()), records.data());
    return records;
}

TEST(EeRecAnalysis, UseFlagsOfSmallBlocks) {
    const u32 add_s = cop1_s(0, 3, 2, 1); // add.s f1, f2, f3
    struct Case {
        const char* name;
        std::vector<u32> words;
        u32 record;
        bool fpu;
        u32 reg;
        u8 set, clear;
    };
    // In the two-ADDU block both words read r1, so record 1 has it used but not for the last time,
    // and record 2 has its last use. Register 5 is written by the first word and not touched
    // again, so its last use is already in record 1.
    const Case cases[] = {
        {"ADDU r1, r1, r2 keeps r1 live before it", {r_type(kAddu, 1, 2, 1)}, 0, false, 1, EEINST_LIVE, 0},
        {"a value overwritten is dead before its writer", {r_type(kAddu, 1, 2, 5)}, 0, false, 5, 0, EEINST_LIVE},
        {"a register written and never read again is at its last use at the writer",
         {r_type(kAddu, 1, 2, 5), r_type(kAddu, 1, 2, 6)}, 1, false, 5, EEINST_LASTUSE | EEINST_USED, 0},
        {"a register read again later is not at its last use", {r_type(kAddu, 1, 2, 5), r_type(kAddu, 1, 2, 6)}, 1, false, 1, EEINST_USED, EEINST_LASTUSE},
        {"its last reader is", {r_type(kAddu, 1, 2, 5), r_type(kAddu, 1, 2, 6)}, 2, false, 1,
         EEINST_LASTUSE, 0},
        {"SYSCALL makes every register live before it", {kSyscall, r_type(kAddu, 1, 2, 5)}, 0, false, 5,
         EEINST_LIVE, 0},
        {"MMI operands prefer 128-bit handling", {mmi(8, 6, 7, 5, 0)}, 0, false, 6,
         EEINST_LIVE | EEINST_XMM, 0},
        {"a 64-bit reader drops the preference", {r_type(kOr, 6, 0, 8), mmi(8, 6, 7, 5, 0)}, 1, false, 6,
         EEINST_USED, EEINST_XMM},
        {"FPU sources are live", {add_s}, 0, true, 2, EEINST_LIVE | EEINST_USED, 0},
        {"an FPU destination is not", {add_s}, 0, true, 1, 0, EEINST_LIVE},
    };
    for (const Case& c : cases) {
        const std::vector<R5900InstInfo> r = analyse(c.words);
        const u8 flags = c.fpu ? r[c.record].fpuregs[c.reg] : r[c.record].regs[c.reg];
        // All bits of set must be present and no bit of clear may be. A zero leaves that side
        // unchecked, and flags named in neither are not tested.
        EXPECT_EQ(flags & c.set, c.set) << c.name;
        EXPECT_EQ(flags & c.clear, 0) << c.name;
    }
    // Every register, not only the one written before it, is live before an exception point.
    const std::vector<R5900InstInfo> r = analyse({kSyscall, r_type(kAddu, 1, 2, 5)});
    // The count covers the 32 general registers and the two slots that follow them.
    for (u32 k = 0; k < 34; k++) EXPECT_TRUE(r[0].regs[k] & EEINST_LIVE) << k;
}

TEST(EeRecAnalysis, RegisterListsAndDistances) {
    // MULT with rd = 0 writes only LO and HI.
    std::vector<R5900InstInfo> r = analyse({r_type(kMult, 1, 2, 0)});
    EXPECT_EQ(r[1].write_type[0], kRegClassGpr);
    EXPECT_EQ(r[1].write_reg[0], kInstLo);
    EXPECT_EQ(r[1].write_reg[1], kInstHi);
    // A zero type marks a free slot, so the list ends after LO and HI and the zero rd has added no
    // entry.
    EXPECT_EQ(r[1].write_type[2], 0);
    EXPECT_EQ(r[1].read_reg[0], 1);
    EXPECT_EQ(r[1].read_reg[1], 2);

    r = analyse({r_type(kAddu, 1, 2, 5), kNop, r_type(kOr, 5, 0, 7)});
    // The second argument is how many records to search, beginning with the given one, and the
    // result counts from 1, with 0 for no use found. The ADDU's own write of r5 therefore gives 1.
    // From the NOP the OR is the second record, giving 2, but a search of one record stops before
    // it. A register number matches only within its own class.
    EXPECT_EQ(_instInfoDistanceToUse(&r[1], 3, kRegClassGpr, 5), 1);
    EXPECT_EQ(_instInfoDistanceToUse(&r[2], 2, kRegClassGpr, 5), 2);
    EXPECT_EQ(_instInfoDistanceToUse(&r[2], 1, kRegClassGpr, 5), 0);
    EXPECT_EQ(_instInfoDistanceToUse(&r[1], 3, kRegClassGpr, 9), 0);
    EXPECT_EQ(_instInfoDistanceToUse(&r[1], 3, kRegClassFpu, 5), 0);

    // A fourth write and a fifth read do not fit and are dropped.
    R5900InstInfo one;
    _resetInstInfo(&one);
    for (u8 k = 1; k <= 4; k++) one.AddRegUse(kRegClassGpr, k, true);
    for (u8 k = 1; k <= 5; k++) one.AddRegUse(kRegClassFpu, k, false);
    // Slots fill in call order and a full list keeps what it has, so the last write slot still
    // holds 3 and the last read slot 4. The distance searches then confirm that the dropped
    // registers cannot be found.
    EXPECT_EQ(one.write_reg[2], 3);
    EXPECT_EQ(one.read_reg[3], 4);
    EXPECT_EQ(_instInfoDistanceToUse(&one, 1, kRegClassGpr, 4), 0);
    EXPECT_EQ(_instInfoDistanceToUse(&one, 1, kRegClassFpu, 5), 0);
}

class EeRecCop2Passes : public EeRec {
protected:
    // The info words of the block's records after the passes, one per word.
    static std::vector<u16> marks(const std::vector<u32>& words, bool flag_hack) {
        // The passes are given guest addresses, not the vector, so the words must be in guest
        // memory before either pass runs. A fatal assertion cannot be used here because the
        // function returns a value.
        EXPECT_TRUE(VtlbDebugWriteBytes(kCodeBase, words.data(), static_cast<u32>(words.size() * 4)));
        std::vector<R5900InstInfo> r = analyse(words);
        const u32 end = kCodeBase + 4 * static_cast<u32>(words.size());
        // The end address is exclusive: two words give kCodeBase + 8. The record pointer skips
        // record 0, so that the first record handed over belongs to the word at kCodeBase.
        if (flag_hack)
            R5900::COP2FlagHackPass().ProcessBlock(kCodeBase, end, r.data() + 1);
        else
            R5900::COP2MicroFinishPass(false).ProcessBlock(kCodeBase, end, r.data() + 1);
        std::vector<u16> out;
        for (size_t i = 1; i < r.size(); i++) out.push_back(r[i].info);
        return out;
    }
};

// The constant holds the COP2 opcode, all four destination fields and function 40. Arguments run
// destination first, unlike the fields: vadd(1, 2, 3) gives 0x4BE31068.
constexpr u32 vadd(u32 fd, u32 fs, u32 ft) {
    return 0x4BE00028u | ft << 16 | fs << 11 | fd << 6;
}

TEST_F(EeRecCop2Passes, MicroFinishMarks) {
    // Both expected marks include the register flush; they differ in whether the word steps with
    // the microprogram or waits for it to finish.
    constexpr u16 sync = EEINST_COP2_SYNC_VU0 | EEINST_COP2_FLUSH_VU0_REGISTERS;
    constexpr u16 finish = EEINST_COP2_FINISH_VU0 | EEINST_COP2_FLUSH_VU0_REGISTERS;
    const u32 qmfc2_interlocked = 0x48200001u | 8u << 16 | 1u << 11, sw = i_type(43, 4, 8, 0);
    struct Case {
        const char* name;
        std::vector<u32> words;
        std::vector<u16> expected;
    };
    // Two VADDs get the finish mark on the first and nothing on the second, since one wait serves
    // both. The store carries only a flush, and the VADD after it needs the finish mark again.
    const Case cases[] = {
        {"a macro operation followed by another waits for the microprogram once", {vadd(1, 2, 3), vadd(4, 5, 6)},
         {finish, 0}},
        {"a lone macro operation steps with it", {vadd(1, 2, 3)}, {sync}},
        {"a store flushes and starts over", {sw, vadd(1, 2, 3), vadd(4, 5, 6)}, {EEINST_COP2_FLUSH_VU0_REGISTERS, finish, 0}},
        {"an interlocked transfer makes every COP2 word step", {qmfc2_interlocked, vadd(1, 2, 3), vadd(4, 5, 6)},
         {sync, sync, sync}},
    };
    // The info words are compared whole, so an unexpected extra bit fails as surely as a missing
    // one.
    for (const Case& c : cases) EXPECT_EQ(marks(c.words, false), c.expected) << c.name;
}

TEST_F(EeRecCop2Passes, AFlagHackRunMarksItsFirstAndLastWriters) {
    // Each VADD replaces the flags of the one before, so the middle one needs no mark, while the
    // last one's status and MAC flags are those left when the block ends.
    const std::vector<u16> m = marks({vadd(1, 2, 3), vadd(4, 5, 6), vadd(7, 8, 9)}, true);
    EXPECT_EQ(m, (std::vector<u16>{EEINST_COP2_STATUS_FLAG_START, 0,
                                   EEINST_COP2_NORMALIZE_STATUS_FLAG | EEINST_COP2_STATUS_FLAG | EEINST_COP2_MAC_FLAG}));
    // A read of the MAC flag marks its writer, not the read.
    const u32 cfc2_mac = 0x48400000u | 8u << 16 | 17u << 11;
    // The word order matters: the VADD at index 0 produces the flag that the CFC2 at index 1 reads
    // from control register 17, so the mark is expected one word before the read.
    const std::vector<u16> read = marks({vadd(1, 2, 3), cfc2_mac, kNop}, true);
    EXPECT_TRUE(read[0] & EEINST_COP2_MAC_FLAG);
    EXPECT_EQ(read[1], 0);
}

} // namespace
