// A guest program of ours opens pad 1 under qor and sees the button that the input script holds.
#include "tests/support/files.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

TEST(PadThroughQor, AButtonHeldByTheInputScriptReachesTheGamesPadData) {
    qor_test::TempDir dir("qor-pad");
    qor_test::write_file(dir / "play.txt", "20 press CROSS\n200 quit\n");
    const Ended e = Process({QOR_BIN, "--game-module", PAD_CROSS_MODULE, "--headless", "--seconds", "30",
                             "--input-script", (dir / "play.txt").string(), PAD_CROSS_ELF},
                            {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1"})
                        .wait(120);
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("cross held after vblanks "), std::string::npos) << e.out;
    EXPECT_EQ(e.out.find("cross never held"), std::string::npos) << e.out;
}
