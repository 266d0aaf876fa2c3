#include "common/FileSystem.h"

#include "common/ProgressCallback.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

using namespace FileSystem;

TEST(FileSystem, CreateDirectoryPath) {
    TempDir tmp;
    Error error;
    EXPECT_TRUE(CreateDirectoryPath(tmp.path().c_str(), false, &error));
    const std::string deep = tmp.file("a/b/c");
    EXPECT_FALSE(CreateDirectoryPath(deep.c_str(), false, &error));
    EXPECT_EQ(error.GetDescription().rfind("mkdir() failed: ", 0), 0u) << error.GetDescription();
    EXPECT_TRUE(CreateDirectoryPath(deep.c_str(), true, &error));
    EXPECT_TRUE(DirectoryExists(deep.c_str()));
    EXPECT_TRUE(CreateDirectoryPath(tmp.file("x/y/").c_str(), true, &error));
    EXPECT_TRUE(DirectoryExists(tmp.file("x/y").c_str()));

    WriteWholeFile(tmp.file("plain"), "data");
    Error file_error;
    EXPECT_FALSE(CreateDirectoryPath(tmp.file("plain").c_str(), false, &file_error));
    EXPECT_EQ(file_error.GetDescription().rfind("mkdir() failed: ", 0), 0u);
    Error empty_error;
    EXPECT_FALSE(CreateDirectoryPath("", true, &empty_error));
    EXPECT_EQ(empty_error.GetDescription(), "Path is empty.");
}

TEST(FileSystem, DeleteFilePathRefusesDirectoriesAndMissingFiles) {
    TempDir tmp;
    Error error;
    EXPECT_FALSE(DeleteFilePath(tmp.path().c_str(), &error));
    EXPECT_EQ(error.GetDescription(), "File does not exist.");
    EXPECT_FALSE(DeleteFilePath(tmp.file("nothing").c_str(), &error));
    EXPECT_EQ(error.GetDescription(), "File does not exist.");
    EXPECT_FALSE(DeleteFilePath("", &error));
    EXPECT_EQ(error.GetDescription(), "Path is empty.");
    WriteWholeFile(tmp.file("f"), "x");
    EXPECT_TRUE(DeleteFilePath(tmp.file("f").c_str(), &error));
    EXPECT_FALSE(FileExists(tmp.file("f").c_str()));
}

TEST(FileSystem, WholeFilesAndStreams) {
    TempDir tmp;
    const std::string empty = tmp.file("empty");
    EXPECT_TRUE(WriteBinaryFile(empty.c_str(), nullptr, 0));
    const auto data = ReadBinaryFile(empty.c_str());
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(data->empty());
    EXPECT_FALSE(ReadBinaryFile(tmp.file("missing").c_str()).has_value());

    const std::string text = tmp.file("text");
    ASSERT_TRUE(WriteBinaryFile(text.c_str(), "hello world", 11));
    EXPECT_EQ(ReadFileToString(text.c_str()), "hello world");
    EXPECT_EQ(GetPathFileSize(text.c_str()), 11);

    ManagedCFilePtr fp = OpenManagedCFile(text.c_str(), "rb");
    ASSERT_TRUE(fp);
    std::fseek(fp.get(), 3, SEEK_SET);
    EXPECT_EQ(GetStreamSize(fp.get()), 11);
    EXPECT_EQ(FTell64(fp.get()), 3);
    FileSystemStatData sd;
    EXPECT_TRUE(StatStream(fp.get(), &sd));
    EXPECT_EQ(sd.Size, 11);

    Error error;
    EXPECT_EQ(OpenCFile(tmp.file("no/such").c_str(), "rb", &error), nullptr);
    EXPECT_EQ(error.GetType(), Error::Type::Errno);

    auto [mapped, size] = MapFileReadOnly(text.c_str());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(mapped), size), "hello world");
    UnmapFile(mapped, size);
    EXPECT_EQ(MapFileReadOnly(empty.c_str()).first, nullptr);
}

TEST(FileSystem, SharedOpenDeniesASecondDenyingOpen) {
    TempDir tmp;
    const std::string log = tmp.file("log.txt");
    ManagedCFilePtr first = OpenManagedSharedCFile(log.c_str(), "wb", FileShareMode::DenyWrite);
    ASSERT_TRUE(first);
    std::fputs("first holder", first.get());
    std::fflush(first.get());
    Error error;
    // A refused open must not truncate the holder's file.
    EXPECT_FALSE(OpenManagedSharedCFile(log.c_str(), "wb", FileShareMode::DenyWrite, &error));
    EXPECT_EQ(error.GetType(), Error::Type::Errno);
    EXPECT_EQ(ReadWholeFile(log), "first holder");
    EXPECT_TRUE(OpenManagedSharedCFile(log.c_str(), "rb", FileShareMode::DenyNone));
    first.reset();
    ManagedCFilePtr second = OpenManagedSharedCFile(log.c_str(), "wb", FileShareMode::DenyWrite);
    ASSERT_TRUE(second);
    EXPECT_EQ(ReadWholeFile(log), "");
}

TEST(FileSystem, DirectoryTests) {
    TempDir tmp;
    EXPECT_TRUE(IsDirectoryEmpty(tmp.file("missing").c_str()));
    EXPECT_TRUE(IsDirectoryEmpty(tmp.path().c_str()));
    ASSERT_TRUE(CreateDirectoryPath(tmp.file(".git").c_str(), false));
    EXPECT_FALSE(IsDirectoryEmpty(tmp.path().c_str()));
    EXPECT_TRUE(DirectoryExists(tmp.path().c_str()));
    EXPECT_FALSE(FileExists(tmp.path().c_str()));
    EXPECT_FALSE(DirectoryExists(""));
}

class FindFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteWholeFile(tmp.file("a.png"), "1");
        WriteWholeFile(tmp.file("B.txt"), "22");
        WriteWholeFile(tmp.file(".hidden"), "");
        CreateDirectoryPath(tmp.file("sub/deeper").c_str(), true);
        WriteWholeFile(tmp.file("sub/c.png"), "333");
        WriteWholeFile(tmp.file("sub/deeper/d.PNG"), "4444");
    }

    std::vector<std::string> Names(const char* pattern, u32 flags) {
        std::vector<FileSystemFindData> found;
        FindFiles(tmp.path().c_str(), pattern, flags, &found);
        std::vector<std::string> names;
        for (const auto& f : found)
            names.push_back(f.FileName);
        return names;
    }

    TempDir tmp;
};

TEST_F(FindFilesTest, PatternsIgnoreCaseOnlyWithWildcards) {
    auto names = Names("*.PNG", FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_RELATIVE_PATHS);
    EXPECT_EQ(names, std::vector<std::string>{"a.png"});
    EXPECT_TRUE(Names("A.png", FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_RELATIVE_PATHS).empty());
    EXPECT_EQ(Names("a.png", FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_RELATIVE_PATHS),
              std::vector<std::string>{"a.png"});
}

TEST_F(FindFilesTest, RecursiveSortedListing) {
    const u32 flags = FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_FOLDERS | FILESYSTEM_FIND_RECURSIVE |
                      FILESYSTEM_FIND_RELATIVE_PATHS | FILESYSTEM_FIND_SORT_BY_NAME;
    const std::vector<std::string> expect = {"sub",   "sub/deeper", "a.png",
                                             "B.txt", "sub/c.png",  "sub/deeper/d.PNG"};
    EXPECT_EQ(Names("*", flags), expect);
    const auto hidden = Names("*", flags | FILESYSTEM_FIND_HIDDEN_FILES);
    EXPECT_NE(std::find(hidden.begin(), hidden.end(), ".hidden"), hidden.end());
}

// Read-only is the file's attribute (no write bit for anyone), whoever asks: root included.
TEST_F(FindFilesTest, ReadOnlyFollowsTheFilesWriteBits) {
    std::filesystem::permissions(tmp.file("B.txt"), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    std::vector<FileSystemFindData> found;
    ASSERT_TRUE(FindFiles(tmp.path().c_str(), "*", FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_RELATIVE_PATHS, &found));
    for (const FileSystemFindData& fd : found)
        EXPECT_EQ((fd.Attributes & FILESYSTEM_FILE_ATTRIBUTE_READ_ONLY) != 0, fd.FileName == "B.txt") << fd.FileName;
    FileSystemStatData sd;
    ASSERT_TRUE(StatFile(tmp.file("B.txt").c_str(), &sd));
    EXPECT_NE(sd.Attributes & FILESYSTEM_FILE_ATTRIBUTE_READ_ONLY, 0u);
    ASSERT_TRUE(StatFile(tmp.file("a.png").c_str(), &sd));
    EXPECT_EQ(sd.Attributes & FILESYSTEM_FILE_ATTRIBUTE_READ_ONLY, 0u);
}

TEST_F(FindFilesTest, FullPathsAndSizes) {
    std::vector<FileSystemFindData> found;
    ASSERT_TRUE(FindFiles(tmp.path().c_str(), "B.txt", FILESYSTEM_FIND_FILES, &found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].FileName, tmp.file("B.txt"));
    EXPECT_EQ(found[0].Size, 2u);
    EXPECT_FALSE(FindFiles(tmp.path().c_str(), "none", FILESYSTEM_FIND_FILES, &found));
    EXPECT_TRUE(found.empty());
}

TEST_F(FindFilesTest, LinkLoopsAreEnteredOnce) {
    ASSERT_EQ(symlink(tmp.path().c_str(), tmp.file("sub/loop").c_str()), 0);
    const auto names =
        Names("*.png", FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_RECURSIVE | FILESYSTEM_FIND_RELATIVE_PATHS);
    EXPECT_EQ(std::count(names.begin(), names.end(), "a.png"), 1);
    EXPECT_EQ(names.size(), 3u);
}

TEST(FileSystem, RecursiveDeleteRemovesLinksButNotTheirTargets) {
    TempDir tmp;
    const std::string target = tmp.file("target");
    ASSERT_TRUE(CreateDirectoryPath(target.c_str(), false));
    WriteWholeFile(target + "/keep.txt", "keep");
    const std::string tree = tmp.file("tree");
    ASSERT_TRUE(CreateDirectoryPath((tree + "/inner").c_str(), true));
    WriteWholeFile(tree + "/inner/f.txt", "x");
    WriteWholeFile(tree + "/.dot", "x");
    ASSERT_EQ(symlink(target.c_str(), (tree + "/link").c_str()), 0);
    EXPECT_TRUE(IsSymbolicLink((tree + "/link").c_str()));
    EXPECT_TRUE(RecursiveDeleteDirectory(tree.c_str()));
    EXPECT_FALSE(DirectoryExists(tree.c_str()));
    EXPECT_TRUE(FileExists((target + "/keep.txt").c_str()));
}

TEST(FileSystem, RenameAndCopy) {
    TempDir tmp;
    WriteWholeFile(tmp.file("a"), "aaa");
    WriteWholeFile(tmp.file("b"), "b");
    EXPECT_TRUE(RenamePath(tmp.file("a").c_str(), tmp.file("b").c_str()));
    EXPECT_EQ(ReadWholeFile(tmp.file("b")), "aaa");
    Error error;
    LogCapture log;
    EXPECT_FALSE(RenamePath(tmp.file("missing").c_str(), tmp.file("c").c_str(), &error));
    EXPECT_EQ(error.GetDescription().rfind("rename() failed: ", 0), 0u);
    EXPECT_TRUE(log.contains("rename('"));

    EXPECT_TRUE(CopyFilePath(tmp.file("b").c_str(), tmp.file("c").c_str(), false));
    EXPECT_FALSE(CopyFilePath(tmp.file("b").c_str(), tmp.file("c").c_str(), false));
    WriteWholeFile(tmp.file("d"), "dd");
    EXPECT_TRUE(CopyFilePath(tmp.file("d").c_str(), tmp.file("c").c_str(), true));
    EXPECT_EQ(ReadWholeFile(tmp.file("c")), "dd");
}


TEST(FileSystem, ReadWithProgressReportsLaggingPercentAndStopsOnCancel) {
    TempDir tmp;
    WriteWholeFile(tmp.file("data"), std::string(1000, 'x'));
    std::vector<char> buffer(1250);

    RecordingProgress progress;
    ManagedCFilePtr fp = OpenManagedCFile(tmp.file("data").c_str(), "rb");
    EXPECT_EQ(ReadFileWithProgress(fp.get(), buffer.data(), 1000, &progress, nullptr, 250), 1000u);
    EXPECT_EQ(progress.steps, 100u);
    EXPECT_EQ(progress.values, (std::vector<u32>{0, 25, 50, 75}));

    RecordingProgress cancelling;
    cancelling.cancel_after = 0;
    std::fseek(fp.get(), 0, SEEK_SET);
    Error error;
    EXPECT_EQ(ReadFileWithProgress(fp.get(), buffer.data(), 1000, &cancelling, &error, 250), 250u);
    EXPECT_FALSE(error.IsValid());

    std::fseek(fp.get(), 0, SEEK_SET);
    EXPECT_EQ(ReadFileWithProgress(fp.get(), buffer.data(), 1000 + 250, &progress, &error, 250), 1000u);
    EXPECT_EQ(error.GetDescription().rfind("fread() failed: ", 0), 0u);
}

TEST(FileSystem, ModulePathIsThisProgram) {
    const std::string path = GetModulePath();
    EXPECT_TRUE(FileExists(path.c_str())) << path;
    EXPECT_NE(path.find("common_tests"), std::string::npos);
}
