/*
 * Calls the crash reporter and the assertion reporter directly, without a crash, and checks the
 * files and the text they leave. The write directory is a global setting, so a test first points
 * it at its own temporary directory and afterwards looks up the reports there by pattern.
 */
#include "common/Assertions.h"
#include "common/CrashHandler.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {
std::vector<FileSystemFindData> Reports(const TempDir& dir, const char* pattern) {
    std::vector<FileSystemFindData> found;
    FileSystem::FindFiles(dir.path().string().c_str(), pattern, FILESYSTEM_FIND_FILES, &found);
    return found;
}
} // namespace

TEST(CrashHandler, ReportWithoutExceptionStartsWithTheDumpNotice) {
    TempDir dir;
    CrashHandler::SetWriteDirectory(dir.path().string());
    CrashHandler::WriteCrashReportForCaller();
    const auto texts = Reports(dir, "crash-*.txt");
    const auto dumps = Reports(dir, "crash-*.dmp");
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].Size, 0u);
    const std::string text = ReadWholeFile(texts[0].FileName);
    // Searching backwards from position 0 can match nowhere but at the start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("Failed to write minidump file.\n", 0), 0u);
    EXPECT_EQ(text.find("Exception"), std::string::npos);
    // The notice with its line break is 31 characters long, so a longer text shows that a report
    // follows it.
    EXPECT_GT(text.size(), 31u);
}

TEST(CrashHandler, ExceptionLineComesFirst) {
    TempDir dir;
    CrashHandler::SetWriteDirectory(dir.path().string());
    const CrashHandler::ExceptionInfo info{11, reinterpret_cast<const void*>(0x1234)};
    CrashHandler::WriteCrashReport(&info);
    const auto texts = Reports(dir, "crash-*.txt");
    ASSERT_EQ(texts.size(), 1u);
    // Code 11 is printed as eight hex digits, 0x0000000B. The digits of the address are left out
    // of the comparison.
    EXPECT_EQ(ReadWholeFile(texts[0].FileName).rfind("Exception 0x0000000B at 0x", 0), 0u);
}

TEST(Assertions, WithNobodyToAskTheProgramGoesOnAndEachPlaceIsLoggedOnce) {
    TempDir dir;
    CrashHandler::SetWriteDirectory(dir.path().string());
    testing::internal::CaptureStderr();
    ReportAssertionFailure("common/Unit", 42, "Function", "the message");
    ReportAssertionFailure("common/Unit", 42, "Function", "the message");
    ReportAssertionFailure("common/Unit", 43, "Other", "another message");
    // A path the library lets go on after its report: an empty path gives no URL.
    EXPECT_EQ(Path::CreateFileURL(Path::Style::Posix, ""), "");
    EXPECT_EQ(Path::CreateFileURL(Path::Style::Posix, ""), "");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("common/Unit:42: assertion failed in function Function: the message\n"
                        "common/Unit:43: assertion failed in function Other: another message\n"
                        "common/Path:",
                        0),
              0u)
        << log;
    // Five failing calls give three lines, because a repeated place stays silent while its caller
    // still gets the same result.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    EXPECT_NE(log.find("CreateFileURL: Trying to create a URL from an empty path.\n"), std::string::npos);
    EXPECT_TRUE(Reports(dir, "crash-*.txt").empty()); // no crash report: nothing crashed
}
