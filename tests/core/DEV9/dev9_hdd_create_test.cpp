// New disk images: sparse on the tests' folder, refused over an existing file, removed when cancelled.
#include "core/DEV9/ata/HddCreate.h"

#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

class Recorded : public HddCreate {
public:
    std::vector<u64> progress;
    int failures = 0;
    bool cancel_at_begin = false;

protected:
    void OnBegin() override {
        if (cancel_at_begin) Cancel();
    }
    void ReportProgress(u64 written) override { progress.push_back(written); }
    void ReportFailure() override { ++failures; }
};

TEST(Dev9HddCreate, AGibibyteImageIsSparseWithOnlyItsFirstMebibyteWritten) {
    qor_test::TempDir dir("dev9-create");
    Recorded create;
    create.filePath = dir.file("new.raw");
    create.neededSize = 1073741824;
    create.Run();
    ASSERT_FALSE(create.failed);
    struct stat st;
    ASSERT_EQ(stat(create.filePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1073741824);
    if (st.st_blocks >= 1073741824 / 512) GTEST_SKIP() << "the tests' folder keeps no sparse files";
    EXPECT_LE(st.st_blocks, 2 * 2048) << "about one MiB allocated";
    EXPECT_EQ(create.progress, (std::vector<u64>{1048576}));
    EXPECT_EQ(create.failures, 0);
}

TEST(Dev9HddCreate, ASizeOffTheMebibyteEndsWithAShortChunk) {
    qor_test::TempDir dir("dev9-create");
    Recorded create;
    create.filePath = dir.file("odd.raw");
    create.neededSize = 3 * 1048576 + 8192 + 512;
    create.Run();
    ASSERT_FALSE(create.failed);
    EXPECT_EQ(std::filesystem::file_size(create.filePath), create.neededSize);
    const std::string bytes = qor_test::read_file(create.filePath);
    EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos);
}

TEST(Dev9HddCreate, AnExistingPathIsRefusedUntouched) {
    qor_test::TempDir dir("dev9-create");
    const std::string path = dir.file("old.raw");
    qor_test::write_file(path, "keep me");
    Recorded create;
    create.filePath = path;
    create.neededSize = 1048576;
    create.Run();
    EXPECT_TRUE(create.failed);
    EXPECT_EQ(create.failures, 1);
    EXPECT_EQ(qor_test::read_file(path), "keep me");
}

TEST(Dev9HddCreate, ACancelledImageLeavesNoFile) {
    qor_test::TempDir dir("dev9-create");
    Recorded create;
    create.filePath = dir.file("cancelled.raw");
    create.neededSize = 1073741824;
    create.cancel_at_begin = true;
    create.Run();
    EXPECT_TRUE(create.failed);
    EXPECT_EQ(create.failures, 1);
    EXPECT_FALSE(std::filesystem::exists(create.filePath));
}

} // namespace
