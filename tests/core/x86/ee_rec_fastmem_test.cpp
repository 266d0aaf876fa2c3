// Fastmem on the recompiler: views of the memory file that follow the virtual map, fast accesses that
// fault on handler pages and go on through the page map, and page protection in every view.
#include "tests/core/x86/ee_rec_fixture.h"

#include "common/Config.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/memory/Fastmem.h"
#include "core/ee/memory/PageProtect.h"

#include <array>
#include <cstring>

namespace {
using namespace ee_rec_test;

class EeRecFastmem : public EeRec {
protected:
    void SetUp() override {
        saved_ = EmuConfig.Cpu.Recompiler;
        EmuConfig.Cpu.Recompiler.EnableEE = true;
        EmuConfig.Cpu.Recompiler.EnableFastmem = true;
        EeRec::SetUp();
        ASSERT_NE(FastmemBase(), nullptr) << "no 4 GiB of address space for fastmem";
    }
    void TearDown() override {
        EeRec::TearDown();
        EmuConfig.Cpu.Recompiler = saved_;
        VtlbResetFastmem();
    }
    static u8* view(u32 vaddr) { return FastmemBase() + vaddr; }
    ZamrixConfig::RecompilerOptions saved_;
};

// The views show the same memory as the vtlb at every virtual address that maps it (RAM in kuseg, kseg0
// and kseg1); the scratchpad's pages are offsets of the file too.
TEST_F(EeRecFastmem, TheViewsShowTheMemoryTheVirtualMapGives) {
    const u32 vaddrs[] = {0x80100000, 0xA0100004, 0x00100008};
    u32 value = 0x1234ABCD;
    for (u32 v : vaddrs) {
        VtlbWrite32(v, ++value);
        u32 seen = 0;
        std::memcpy(&seen, view(v), 4);
        EXPECT_EQ(seen, value) << std::hex << v;
    }
    // Written through one view, read through the vtlb at another.
    const u32 word = 0x5A5AA5A5;
    std::memcpy(view(0x80200010), &word, 4);
    EXPECT_EQ(VtlbRead32(0xA0200010), word);
    u32 offset = 0, left = 0;
    PageProtection protection{};
    EXPECT_TRUE(FastmemGetMainMemoryOffset(eeMem.Scratch + 0x3000, &offset, &left, &protection));
    EXPECT_EQ(offset, 0x8003000u);
    EXPECT_TRUE(protection.read && protection.write && !protection.execute);
    // Host memory outside the blocks has no offset.
    EXPECT_FALSE(FastmemGetMainMemoryOffset(reinterpret_cast<const u8*>(&value), &offset, &left, &protection));
}

// A remapped page shows its new memory.
TEST_F(EeRecFastmem, AViewFollowsARemappedPage) {
    VtlbWrite32(0x80300000, 0x11111111);
    VtlbWrite32(0x80301000, 0x22222222);
    VtlbVMap(0x00400000, 0x00300000, 0x1000);
    u32 seen = 0;
    std::memcpy(&seen, view(0x00400000), 4);
    EXPECT_EQ(seen, 0x11111111u);
    VtlbVMap(0x00400000, 0x00301000, 0x1000);
    std::memcpy(&seen, view(0x00400000), 4);
    EXPECT_EQ(seen, 0x22222222u);
}

// Whether the block's code loads the fastmem base for an access.
bool has_fast_access(u32 pc) {
    const EeRecBlockCode c = recBlockCode(pc);
    const u8* base = FastmemBase();
    for (u32 i = 0; i + sizeof base <= c.size; i++)
        if (std::memcmp(c.code + i, &base, sizeof base) == 0) return true;
    return false;
}

// A store, a load and a byte load on a register page (the DMAC's VIF0 MADR) fault in their fast accesses
// and finish through the page map as the interpreter does; their instructions are compiled on the
// page-map path from then on.
TEST_F(EeRecFastmem, AFastAccessToAHandlerPageGoesOnThroughThePageMap) {
    const u32 t0 = 8, t1 = 9, t2 = 10;
    const std::vector<u32> words = {i_type(43, t0, t1, 0), i_type(35, t0, t2, 0), i_type(36, t0, 11, 1),
                                    i_type(4, 0, 0, 1), kNop};
    select(true, true);
    for (int pass = 0; pass < 2; pass++) {
        code(kCodeBase, words);
        gpr(t0).UD[0] = 0xB0008010;
        gpr(t1).UD[0] = 0x00345670 + pass;
        EXPECT_EQ(FastmemIsFaultingPc(kCodeBase + 4), pass == 1);
        const EeDifferentialResult r = run_both();
        EXPECT_FALSE(r.differs) << r.difference;
        EXPECT_EQ(gpr(t2).UD[0], 0x00345670u + pass);
        EXPECT_EQ(gpr(11).UD[0], 0x56u);
        for (u32 pc = kCodeBase; pc < kCodeBase + 12; pc += 4) EXPECT_TRUE(FastmemIsFaultingPc(pc)) << pass;
        // Stored again, the words are compiled again: on the page-map path.
        EXPECT_EQ(has_fast_access(kCodeBase), pass == 0);
    }
}

// The rewritten access jumps straight to its page-map path, on every later run of the same block.
TEST_F(EeRecFastmem, ARewrittenAccessKeepsWorking) {
    const u32 t0 = 8, t1 = 9, t2 = 10, t3 = 11;
    code(kCodeBase, {i_type(9, t3, t3, 1), i_type(43, t0, t3, 0), i_type(35, t0, t2, 0), i_type(9, t1, t1, 0xFFFF),
                     i_type(5, t1, 0, static_cast<u32>(-5) & 0xFFFF), kNop});
    gpr(t0).UD[0] = 0xB0008010;
    gpr(t1).UD[0] = 5;
    gpr(t3).UD[0] = 0x100;
    run();
    EXPECT_EQ(gpr(t2).UD[0], 0x105u);
    EXPECT_EQ(VtlbRead32(0xB0008010), 0x105u);
}

// A store through a view of a RAM page that holds compiled code reopens the page in every view, and after
// PageProtectResetAll every view is writable again without a fault.
TEST_F(EeRecFastmem, PageProtectionReachesEveryView) {
    PageProtectMarkCountedPage(0x00200000);
    PageProtection protection{};
    u32 offset = 0, left = 0;
    ASSERT_TRUE(FastmemGetMainMemoryOffset(eeMem.Main + 0x200000, &offset, &left, &protection));
    EXPECT_FALSE(protection.write);
    const u64 reopens = recStats().page_reopens;
    *reinterpret_cast<volatile u8*>(view(0x80200004)) = 0x5A;
    EXPECT_EQ(eeMem.Main[0x200004], 0x5A);
    EXPECT_EQ(PageProtectGetMode(0x00200000), PageProtectReopened);
    EXPECT_EQ(recStats().page_reopens, reopens + 1);
    // The other views were opened with it.
    *reinterpret_cast<volatile u8*>(view(0xA0200005)) = 0x3C;
    EXPECT_EQ(recStats().page_reopens, reopens + 1);
    PageProtectMarkCountedPage(0x00200000);
    PageProtectResetAll();
    *reinterpret_cast<volatile u8*>(view(0x80200008)) = 0x33;
    *reinterpret_cast<volatile u8*>(view(0xA0200009)) = 0x34;
    EXPECT_EQ(eeMem.Main[0x200009], 0x34);
    EXPECT_EQ(recStats().page_reopens, reopens + 1);
}

// Without the setting nothing is viewed and compiled code takes the page map.
TEST_F(EeRecFastmem, TheSettingTurnsTheViewsOff) {
    EmuConfig.Cpu.Recompiler.EnableFastmem = false;
    VtlbResetFastmem();
    EXPECT_EQ(FastmemBase(), nullptr);
    select(true, false);
    const u32 t0 = 8, t2 = 10;
    code(kCodeBase, {i_type(35, t0, t2, 0)});
    gpr(t0).UD[0] = 0xB0008010;
    run();
    EXPECT_FALSE(FastmemIsFaultingPc(kCodeBase));
}

} // namespace
