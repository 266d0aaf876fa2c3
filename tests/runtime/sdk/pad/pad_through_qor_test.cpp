// A guest program of ours opens pad 1 under qor and sees the button that the input script holds.
#include "tests/runtime/sdk/support/guest_program_runner.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

TEST(PadThroughQor, AButtonHeldByTheInputScriptReachesTheGamesPadData) {
    qor_test::TempDir dir("qor-pad");
    qor_test::write_file(dir / "play.txt", "20 press CROSS\n200 quit\n");
    GuestProgramRun run{PAD_CROSS_MODULE, PAD_CROSS_ELF, dir / "user", {"--input-script", (dir / "play.txt").string()}};
    const Ended e = run_guest_program(run);
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("cross held after vblanks "), std::string::npos) << e.out;
    EXPECT_EQ(e.out.find("cross never held"), std::string::npos) << e.out;
}
