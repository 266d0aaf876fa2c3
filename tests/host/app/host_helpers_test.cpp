/*
 * Feeds fixed strings to split_lines and a growing folder tree to has_memory_cards to pin their
 * edge cases.
 */
#include "host/app/host_helpers.h"

#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(HostHelpers, SplitLines) {
    using V = std::vector<std::string>;
    EXPECT_EQ(qor_host::split_lines(""), V{});
    EXPECT_EQ(qor_host::split_lines("a\n\nb"), (V{"a", "b"}));
    // Only "\n" ends a line, so the "\r" stays on "a".
    EXPECT_EQ(qor_host::split_lines("a\r\nb\n"), (V{"a\r", "b"}));
    EXPECT_EQ(qor_host::split_lines("\n\n"), V{});
}

TEST(HostHelpers, HasMemoryCards) {
    const fs::path dir = fresh_test_dir("cards");
    EXPECT_FALSE(qor_host::has_memory_cards(dir));
    fs::create_directories(dir / "mc1" / "empty" / "deeper");
    // Folders alone do not count, however deep; a file at any depth below does.
    EXPECT_FALSE(qor_host::has_memory_cards(dir));
    write_file(dir / "mc1" / "empty" / "save.bin", "x");
    EXPECT_TRUE(qor_host::has_memory_cards(dir));
    EXPECT_FALSE(qor_host::has_memory_cards(dir / "missing"));
}

} // namespace
