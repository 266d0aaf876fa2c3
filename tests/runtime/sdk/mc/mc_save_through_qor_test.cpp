// A guest program of ours saves to memory card 0 under qor: the card folder then holds what the game's
// listing showed, less what it deleted.
#include "tests/runtime/sdk/support/guest_program_runner.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(McSaveThroughQor, SavesReachTheCardFolderAndListingsShowThem) {
    qor_test::TempDir dir("qor-mc-save");
    const Ended e =
        run_guest_program({MC_SAVE_MODULE, MC_SAVE_ELF, dir / "user", {"--mc-dir", (dir / "cards").string()}});
    ASSERT_EQ(e.code, 0) << e.out;
    const char* lines[] = {"mkdir 0",   "open 0",           "write 27",         "close 0",
                           "entries 4", "other.dat 27",     "save.dat 27",      "delete 0",
                           "delete folder -6"};
    size_t at = 0;
    for (const char* l : lines) {
        at = e.out.find(std::string(l) + "\n", at);
        EXPECT_NE(at, std::string::npos) << l << "\n" << e.out;
        if (at == std::string::npos) break;
    }
    const fs::path save = dir / "cards" / "mc0" / "BASAVE";
    EXPECT_EQ(qor_test::read_file(save / "save.dat"), "slot 1: chapter 3, 42 coins");
    EXPECT_FALSE(fs::exists(save / "other.dat"));
    EXPECT_TRUE(fs::is_directory(dir / "cards" / "mc1"));
}
