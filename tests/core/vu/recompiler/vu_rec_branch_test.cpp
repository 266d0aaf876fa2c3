// Branches alone: which flags the look-ahead at a branch finds read at its targets, the branches that
// go nowhere, and the link value.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "../vu_encode.h"
#include "core/vu/recompiler/vu_rec_flags.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
namespace e = vu_encode;
using Program = std::vector<std::pair<u32, u32>>;  // (lower, upper)

constexpr u32 FCGET = e::FCGET(1);
constexpr u32 FMAND = e::FMAND(1, 2);
constexpr u32 FSAND = e::FSAND(1, 0xFF);
constexpr u32 ADD = e::upper(40, e::XYZW, 1, 2, 3);

class VuRecBranch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
    }
    // The flags the code after the branch at `pair` reads, as the first pass finds them there.
    u8 flags_read_after(u32 pair, u8 kind) {
        VuRecState& s = h.state();
        CompileContext& ctx = s.prog.ctx;
        ctx.curPC = 2 * pair + 1;
        s.currentWord = reinterpret_cast<const u32*>(h.vu().Micro)[ctx.curPC];
        ctx.branchKind = kind;
        ctx.block.pState.exactMatch = 0;
        setFlagInfo(s);
        EXPECT_EQ(ctx.curPC, 2 * pair + 1);
        EXPECT_EQ(ctx.branchKind, kind);
        return ctx.block.pState.exactMatch;
    }
    RecHarness h;
};

TEST_F(VuRecBranch, FlagLookAheadFollowsEachSideOfTheBranch) {
    struct Case {
        const char* name;
        Program program;
        u8 kind;
        u8 expected;
    } cases[] = {
        {"taken side reads clip, not-taken side MAC",
         {{e::IBEQ(1, 2, 2), e::NOP}, {e::LNOP, e::NOP}, {FMAND, e::NOP}, {FCGET, e::NOP}}, 3, kExactMac | kExactClip},
        {"B's target reads the status", {{e::B(2), e::NOP}, {e::LNOP, e::NOP}, {FMAND, e::NOP}, {FSAND, e::NOP}}, 1, kExactStatus},
        {"the delay slot belongs to the branch's own block", {{e::B(5), e::NOP}, {FCGET, e::NOP}}, 1, 0},
        {"a jump's target is not known", {{e::JR(3), e::NOP}, {e::LNOP, e::NOP}}, 9, kExactStatus | kExactMac | kExactClip},
        {"four flag writes hide the later read",
         {{e::B(1), e::NOP}, {e::LNOP, e::NOP}, {e::LNOP, ADD}, {e::LNOP, ADD}, {e::LNOP, ADD}, {e::LNOP, ADD}, {FMAND, e::NOP}},
         1, 0},
        {"a loop back to the branch ends at the visited start",
         {{e::IBNE(1, 2, -1), e::NOP}, {e::LNOP, e::NOP}, {e::LNOP, ADD}, {e::LNOP, ADD}, {e::LNOP, ADD}, {e::LNOP, ADD},
          {e::LNOP, e::NOP | e::kE}, {e::LNOP, e::NOP}},
         8, 0},
        // The host and the next program read the flags a program ends with.
        {"an E-bit end reads every flag not written since",
         {{e::B(1), e::NOP}, {e::LNOP, e::NOP}, {e::LNOP, ADD}, {e::LNOP, e::NOP | e::kE}, {e::LNOP, e::NOP}},
         1, kExactStatus | kExactMac | kExactClip},
        {"four flag writes hide the end's read",
         {{e::B(1), e::NOP}, {e::LNOP, e::NOP}, {e::LNOP, ADD}, {e::LNOP, ADD}, {e::LNOP, ADD}, {e::LNOP, ADD | e::kE},
          {e::LNOP, e::NOP}},
         1, 0},
    };
    for (const Case& c : cases) {
        h.load_micro(c.program);
        EXPECT_EQ(flags_read_after(0, c.kind), c.expected) << c.name;
    }
}

TEST_F(VuRecBranch, BranchesToTheNextPairGoNowhereUnlessTheyLink) {
    EXPECT_FALSE(h.compile_one(vuRec_B, e::B(1)));
    EXPECT_FALSE(h.compile_one(vuRec_IBNE, e::IBNE(1, 2, 1)));
    // BAL VI15 at byte address 0x100 links to the pair after its delay slot, 0x110.
    h.vu().VI[15].u[0] = 0;
    EXPECT_TRUE(h.compile_one(vuRec_BAL, e::BAL(15, 1), 0x100 / 4));
    EXPECT_EQ(h.vu().VI[15].u[0], 0x22u);
}

}  // namespace
