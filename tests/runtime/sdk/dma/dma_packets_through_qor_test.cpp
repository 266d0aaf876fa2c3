// A guest program of ours builds GIF and VIF1 chains with the packet calls and sends them with the DMA
// library under qor: both images arrive in GS memory whole and the GIF channel's DMAC handler runs once per
// transfer on it (two sends, two reads of GS memory).
#include "tests/runtime/sdk/support/guest_program_runner.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

TEST(DmaPacketsThroughQor, ChainsBuiltByThePacketCallsReachGsMemory) {
    qor_test::TempDir dir("qor-dma");
    const Ended e = run_guest_program({DMA_PACKETS_MODULE, DMA_PACKETS_ELF, dir / "user"});
    ASSERT_EQ(e.code, 0) << e.out;
    const char* lines[] = {"gif send 0\n",         "gif poll 1\n",  "gif wait 0\n",
                           "gif image mismatches 0\n", "vif1 send 0\n", "vif1 wait 0\n",
                           "vif1 image mismatches 0\n", "gif handler calls 4\n"};
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = e.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << e.out;
        at = found;
    }
}
