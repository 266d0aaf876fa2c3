// The folder tree digest: its byte stream, its order, and the trees it refuses.
#include "setup/records/folder_digest.h"
#include "setup/records/sha256.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using qor_setup::folder_tree_sha256;

namespace {

TEST(FolderDigest, NamesSizesAndBytesInNameOrder) {
    const fs::path root = fresh_test_dir("digest-stream");
    std::string error;
    const std::string empty = qor_setup::sha256_buffer_hex("");
    EXPECT_EQ(folder_tree_sha256(root, error), empty);
    fs::create_directories(root / "only" / "folders");
    EXPECT_EQ(folder_tree_sha256(root, error), empty);
    write_file(root / "a", "xyz");
    EXPECT_EQ(folder_tree_sha256(root, error),
              qor_setup::sha256_buffer_hex(std::string("a\0\3\0\0\0\0\0\0\0xyz", 13)));
    write_file(root / "sub" / "b", "1");
    write_file(root / "a.b", "2");
    const std::string stream = std::string("a\0\3\0\0\0\0\0\0\0xyz", 13) + std::string("a.b\0\1\0\0\0\0\0\0\0" "2", 13) +
                               std::string("sub/b\0\1\0\0\0\0\0\0\0" "1", 15);
    EXPECT_EQ(folder_tree_sha256(root, error), qor_setup::sha256_buffer_hex(stream)) << error;
}

TEST(FolderDigest, RefusesLinksAndNonFolders) {
    const fs::path root = fresh_test_dir("digest-refuse");
    write_file(root / "tree" / "f", "x");
    fs::create_symlink(root / "tree" / "f", root / "tree" / "link");
    std::string error;
    EXPECT_EQ(folder_tree_sha256(root / "tree", error), "");
    EXPECT_EQ(error, "symbolic link not allowed: link");
    EXPECT_EQ(folder_tree_sha256(root / "tree" / "f", error), "");
    EXPECT_EQ(error, "not a folder: " + (root / "tree" / "f").string());
}

} // namespace
