#include "common/Path.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using Path::Style;

namespace {
constexpr Style W = Style::Windows;
constexpr Style P = Style::Posix;
} // namespace

TEST(Path, AbsoluteTest) {
    struct Case {
        Style style;
        const char* path;
        bool absolute;
    };
    const Case cases[] = {
        {W, "C:\\a", true}, {W, "c:/a", true},  {W, "C:", false},    {W, "\\\\srv\\x", true},
        {W, "\\a", false},  {W, "a\\b", false}, {W, "1:\\a", false}, {P, "/a", true},
        {P, "/", true},     {P, "a/b", false},  {P, "", false},      {P, "C:\\a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Path::IsAbsolutePath(c.style, c.path), c.absolute) << c.path;
}

TEST(Path, NativeFormsAndCombine) {
    std::string s;
    Path::AppendNativePath(W, s, "C:/a//b/");
    EXPECT_EQ(s, "C:\\a\\b\\");
    EXPECT_EQ(Path::ToNativePath(W, "C:/a//b/"), "C:\\a\\b");
    EXPECT_EQ(Path::ToNativePath(W, "\\\\srv\\share"), "\\\\srv\\share");
    EXPECT_EQ(Path::ToNativePath(W, "//srv/share"), "\\srv\\share");
    EXPECT_EQ(Path::ToNativePath(W, "\\"), "\\");
    EXPECT_EQ(Path::CombinePath(W, "C:\\dir\\", "\\file\\"), "C:\\dir\\file");
    EXPECT_EQ(Path::CombinePath(W, "", "x"), "\\x");

    EXPECT_EQ(Path::ToNativePath(P, "/a//b/"), "/a/b");
    EXPECT_EQ(Path::ToNativePath(P, "/"), "/");
    EXPECT_EQ(Path::ToNativePath(P, "a\\b"), "a\\b");
    EXPECT_EQ(Path::CombinePath(P, "/dir/", "/file/"), "/dir/file");
    EXPECT_EQ(Path::CombinePath(P, "/", "x"), "/x");
    EXPECT_EQ(Path::CombinePath(P, "rel", "x/y"), "rel/x/y");
}

TEST(Path, SplitAndJoin) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(Path::SplitPathComponents(W, "/a//b/"), (V{"a", "b"}));
    EXPECT_EQ(Path::SplitPathComponents(W, "\\\\srv\\share"), (V{"\\\\srv", "share"}));
    EXPECT_EQ(Path::SplitPathComponents(P, "/a//b/"), (V{"a", "b"}));
    EXPECT_EQ(Path::JoinPathComponents(W, V{"a", "b"}), "a\\b");
    EXPECT_EQ(Path::JoinPathComponents(P, V{"a", "b"}), "a/b");
}

TEST(Path, Collapse) {
    struct Case {
        Style style;
        const char* path;
        const char* collapsed;
    };
    const Case cases[] = {
        {W, "C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
        {W, ".", "."},
        {W, "a\\..\\..\\b", "..\\b"},
        {W, "..\\..\\x", "x"},
        {W, "\\a\\b", "a\\b"},
        {P, "/a/./b/../c", "/a/c"},
        {P, "/../x", "/x"},
        {P, "/", "/"},
        {P, "a/../../b", "../b"},
        {P, ".", "."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Path::CollapsePathComponents(c.style, c.path), c.collapsed) << c.path;
}

TEST(Path, MakeRelative) {
    EXPECT_EQ(Path::MakeRelativePath(W, "C:\\a\\b\\c", "C:\\a\\d\\e"), "..\\..\\b\\c");
    EXPECT_EQ(Path::MakeRelativePath(W, "C:\\a\\b\\c", "D:\\x"), "C:\\a\\b\\c");
    EXPECT_EQ(Path::MakeRelativePath(W, "a\\b", "C:\\x"), "a\\b");
    EXPECT_EQ(Path::MakeRelativePath(P, "/a/b/c", "/a/d/e"), "../../b/c");
    EXPECT_EQ(Path::MakeRelativePath(P, "/x/y", "/a"), "../x/y");
}

TEST(Path, NamePieces) {
    EXPECT_EQ(Path::GetPathExtension("dir.d\\file"), "d\\file");
    EXPECT_EQ(Path::GetPathExtension("file"), "");
    EXPECT_EQ(Path::ReplacePathExtension("file", "png"), "file");
    EXPECT_EQ(Path::ReplacePathExtension("a/file.jpg", "png"), "a/file.png");
    EXPECT_EQ(Path::GetPathFileTitle(W, "a\\.cfg"), "");
    EXPECT_EQ(Path::GetPathFileTitle(P, "a/b.tar.gz"), "b.tar");
    EXPECT_EQ(Path::GetPathDirectory(W, "file"), "");
    EXPECT_EQ(Path::GetPathDirectory(W, "a/b\\c"), "a/b");
    EXPECT_EQ(Path::GetPathDirectory(P, "a/b\\c"), "a");
    EXPECT_EQ(Path::GetPathFileName(W, "file"), "file");
    EXPECT_EQ(Path::GetPathFileName(P, "/x/y.txt"), "y.txt");
    EXPECT_EQ(Path::ReplacePathFileName(W, "a/b\\c", "d"), "a/b\\d");
    EXPECT_EQ(Path::ReplacePathFileName(P, "c", "d"), "d");
    EXPECT_EQ(Path::InsertPathDirectory(W, "a/b/c.txt", "sub"), "a\\b\\sub\\c.txt");
    EXPECT_EQ(Path::InsertPathDirectory(W, "c.txt", "sub"), "sub\\c.txt");
    EXPECT_EQ(Path::InsertPathDirectory(W, "c.txt", ""), "c.txt");
    EXPECT_EQ(Path::InsertPathDirectory(P, "/a/c.txt", "sub"), "/a/sub/c.txt");
}

TEST(Path, SanitizeFileNames) {
    EXPECT_EQ(Path::SanitizeFileName("a:b?."), "a_b__");
    EXPECT_EQ(Path::SanitizeFileName("a/b", false), "a/b");
    EXPECT_EQ(Path::SanitizeFileName("a/b\\c", true), "a_b_c");
    EXPECT_EQ(Path::SanitizeFileName("x\x01y"), "x_y");
    EXPECT_EQ(Path::SanitizeFileName("\xC3"), "\xEF\xBF\xBD");
    std::string s = "q|r";
    Path::SanitizeFileNameInPlace(s);
    EXPECT_EQ(s, "q_r");
    EXPECT_TRUE(Path::IsValidFileName(""));
    EXPECT_TRUE(Path::IsValidFileName("good.txt"));
    EXPECT_FALSE(Path::IsValidFileName("bad."));
    EXPECT_FALSE(Path::IsValidFileName("a/b", false));
    EXPECT_TRUE(Path::IsValidFileName("a/b", true));
}

TEST(Path, Urls) {
    EXPECT_EQ(Path::EncodeURL("a b/"), "a%20b%2f");
    EXPECT_EQ(Path::EncodeURL("\xC3"), "%c3");
    EXPECT_EQ(Path::EncodeURL("A-z_.~!'()*"), "A-z_.~!'()*");
    EXPECT_EQ(Path::DecodeURL("a%2Fb%2fc"), "a/b/c");
    EXPECT_EQ(Path::DecodeURL("abc%"), "abc");
    EXPECT_EQ(Path::DecodeURL("a+b%4"), "a+b");
    EXPECT_EQ(Path::CreateFileURL(W, "C:\\My Dir\\x.png"), "file:///C:/My%20Dir/x.png");
    EXPECT_EQ(Path::CreateFileURL(W, "\\\\srv\\share\\f"), "file://srv/share/f");
    EXPECT_EQ(Path::CreateFileURL(P, "/home/My Dir/x.png"), "file:///home/My%20Dir/x.png");
}

TEST(Path, ResolveRealPathFollowsLinksOfTheExistingPart) {
    TempDir tmp;
    // The expected texts are real paths, whatever links the temporary folder's own path goes through.
    const std::string dir = std::filesystem::canonical(tmp.path()).string();
    const std::string target = dir + "/target";
    ASSERT_EQ(mkdir(target.c_str(), 0777), 0);
    ASSERT_EQ(symlink(target.c_str(), (dir + "/link").c_str()), 0);
    EXPECT_EQ(Path::ResolveRealPath(dir + "/link/missing/file"), target + "/missing/file");
    EXPECT_EQ(Path::ResolveRealPath(dir + "/link"), target);
}

TEST(Path, WorkingDirectoryAndRoots) {
    EXPECT_TRUE(Path::IsAbsolutePath(Path::GetWorkingDirectory()));
    EXPECT_EQ(Path::GetRootDirectoryList(), std::vector<std::string>{"/"});
}
