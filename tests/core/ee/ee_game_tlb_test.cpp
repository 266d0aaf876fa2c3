// The TLB game fix on a reset machine: the physical page list follows the virtual map, the game's own TLB
// table in EE RAM is mapped (with its mirror) when the interpreter jumps into one of its loaders, unmapped
// and marked free by its unload call, and nothing of it happens with the fix off.
#include "ee_core_fixture.h"

#include "common/Config.h"
#include "tests/core/ee/game_tlb_fixture.h"

#include <cstring>

namespace {
using namespace ee_test;

using namespace game_tlb_test;
constexpr u32 kT0 = 8, kA0 = 4, kRa = 31;

class EeGameTlb : public EeCore {
protected:
    void SetUp() override {
        EmuConfig.Gamefixes.Set(kGamefixVebrinTlb, true);
        EeCore::SetUp();
        ASSERT_TRUE(put_entry());
    }
    void TearDown() override {
        EeCore::TearDown();
        EmuConfig.Gamefixes.Set(kGamefixVebrinTlb, false);
    }
};

TEST_F(EeGameTlb, ThePageListFollowsTheVirtualMap) {
    ASSERT_TRUE(VtlbHasPpmap()) << "the reset made it";
    EXPECT_EQ(VtlbV2P(0x00123456), 0x00123456u) << "the identity where nothing was mapped";
    VtlbVMap(0x00400000, 0x00100000, 0x2000);
    EXPECT_EQ(VtlbV2P(0x00401ABC), 0x00101ABCu);
    VtlbVMap(0x80400000, 0x00100000, 0x1000);
    EXPECT_EQ(VtlbV2P(0x80400ABC), 0x80400ABCu) << "kernel addresses keep their entry";
}

TEST_F(EeGameTlb, AJumpIntoALoaderMapsTheTableAndItsUnloadCallFreesIt) {
    ASSERT_EQ(VtlbVirtualToHost(kStart), nullptr);
    gpr(kT0).UD[0] = kGameTlbLoaderA;
    // jr t0 at the loader's caller; the loader itself stops the run.
    code(kGameTlbLoaderA, {});
    run_code({r_type(8, kT0, 0, 0), kNop});
    EXPECT_EQ(VtlbRead32(kStart + kProbe), kProbeValue);
    EXPECT_EQ(VtlbRead32((kStart | 0x20000000) + kProbe), kProbeValue) << "and its mirror";
    EXPECT_EQ(VtlbV2P(kStart + kProbe), kPhysical + kProbe);

    // jal to the unload call with the entry's key in a0.
    gpr(kA0).UD[0] = kKey;
    code(kGameTlbUnloadCall, {});
    run_code({(3u << 26) | (kGameTlbUnloadCall >> 2), kNop});
    EXPECT_EQ(gpr(kRa).UL[0], kCodeBase + 8);
    EXPECT_EQ(VtlbVirtualToHost(kStart), nullptr);
    EXPECT_EQ(VtlbVirtualToHost(kStart | 0x20000000), nullptr);
    EXPECT_EQ(table_word(kEntry, 0), 0u);
    for (u32 w : {3u, 6u, 7u}) EXPECT_EQ(table_word(kEntry, w), 0xFEFEFEFEu) << w;
}

TEST_F(EeGameTlb, WithTheFixOffTheJumpsMapNothing) {
    EmuConfig.Gamefixes.Set(kGamefixVebrinTlb, false);
    gpr(kT0).UD[0] = kGameTlbLoaderA;
    code(kGameTlbLoaderA, {});
    run_code({r_type(8, kT0, 0, 0), kNop});
    EXPECT_EQ(VtlbVirtualToHost(kStart), nullptr);
    EXPECT_EQ(table_word(kEntry, 0), 1u);
}

} // namespace
