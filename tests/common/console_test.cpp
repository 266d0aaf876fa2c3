/*
 * Exercises the log functions through three kinds of sink: a capture object that records lines,
 * log files in a temporary directory, and the console streams redirected into files. Messages are
 * written first and the sink's content is compared afterwards. Sink levels and the timestamp
 * switch are process-wide settings, so the tests that change them finish with those sinks off and
 * timestamps on again.
 */
#include "common/Console.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

TEST(Console, LinesAreSplitAtEveryLineBreak) {
    LogCapture log;
    LogWrite(LogLevel::Info, LogColour::Default, "abc\n");
    LogWrite(LogLevel::Info, LogColour::Default, "a\n\nb");
    LogWrite(LogLevel::Info, LogColour::Default, "");
    // A trailing break opens one more, empty line: "abc\n" gives two entries, "a\n\nb" three and
    // the empty text one, six in all.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"abc", "", "a", "", "b", ""}));
}

TEST(Console, PrintfFamilyWritesAtItsLevelAndColour) {
    LogCapture log;
    LogError("e %d", 1);
    LogWarning("w %s", "x");
    LogDev("d");
    LogInfoColor(LogColour::Cyan, "c");
    // An empty printf result writes no line, so five calls leave four lines. LogWrite with an
    // empty text does write one.
    LogInfo("%s", "");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "e 1");
    EXPECT_EQ(lines[0].level, LogLevel::Info);
    EXPECT_EQ(lines[0].colour, LogColour::StrongRed);
    EXPECT_EQ(lines[1].colour, LogColour::StrongOrange);
    EXPECT_EQ(lines[2].level, LogLevel::Dev);
    EXPECT_EQ(lines[3].colour, LogColour::Cyan);
}

TEST(Console, LevelsFilterPerSink) {
    {
        LogCapture log(LogLevel::Info);
        LogDev("too verbose");
        LogFmt(LogLevel::Warning, LogColour::Default, "fmt {} {}", 1, "two");
        EXPECT_EQ(log.texts(), std::vector<std::string>{"fmt 1 two"});
        EXPECT_EQ(GetMaxLogLevel(), LogLevel::Info);
    }
    // A level without a callback does not count as a sink, so the maximum falls to None although
    // Debug was asked for.
    SetHostLogCallback(LogLevel::Debug, nullptr);
    EXPECT_EQ(GetMaxLogLevel(), LogLevel::None);
}

TEST(Console, LongPrintfLinesAreWrittenWhole) {
    LogCapture log;
    const std::string text(3000, 'L');
    LogInfo("%s", text.c_str());
    EXPECT_EQ(log.texts(), std::vector<std::string>{text});
}

TEST(Console, FileSinkKeepsTheSameFileAndTruncatesANewOne) {
    TempDir tmp;
    SetLogTimestamps(false);
    ASSERT_TRUE(SetFileLogLevel(LogLevel::Info, tmp.file("a.log")));
    EXPECT_TRUE(IsFileLoggingEnabled());
    LogInfo("first");
    // Naming the open file again changes the level and keeps the content, so "first" survives.
    ASSERT_TRUE(SetFileLogLevel(LogLevel::Dev, tmp.file("a.log")));
    LogDev("second");
    LogWrite(LogLevel::Info, LogColour::Default, "");
    EXPECT_EQ(ReadWholeFile(tmp.file("a.log")), "first\nsecond\n\n");

    WriteWholeFile(tmp.file("b.log"), "old content\n");
    ASSERT_TRUE(SetFileLogLevel(LogLevel::Info, tmp.file("b.log")));
    LogInfo("new");
    EXPECT_EQ(ReadWholeFile(tmp.file("b.log")), "new\n");
    LogInfo("not in a");
    EXPECT_EQ(ReadWholeFile(tmp.file("a.log")), "first\nsecond\n\n");

    SetLogTimestamps(true);
    LogInfo("stamped");
    const std::string content = ReadWholeFile(tmp.file("b.log"));
    // "new\n" is 4 characters and "not in a\n" 9, so the stamped line starts at index 13.
    ASSERT_EQ(content.substr(0, 13), "new\nnot in a\n");
    EXPECT_EQ(content[13], '[');
    EXPECT_NE(content.find("] stamped\n"), std::string::npos);

    // Both ways of ending up without a file return false: level None, and a path that cannot be
    // opened.
    EXPECT_FALSE(SetFileLogLevel(LogLevel::None, tmp.file("b.log")));
    EXPECT_FALSE(IsFileLoggingEnabled());
    EXPECT_FALSE(SetFileLogLevel(LogLevel::Info, tmp.file("no/such/dir.log")));
    EXPECT_FALSE(IsFileLoggingEnabled());
}

// The console sink writes one decorated line to the error stream for errors and warnings and to the
// output stream otherwise.
TEST(Console, ConsoleLinesGoToTheirStreams) {
    TempDir tmp;
    const int out = open(tmp.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(tmp.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The duplicates keep the real streams open, so that dup2 can put them back before the final
    // comparisons report anything.
    const int saved_out = dup(STDOUT_FILENO);
    const int saved_err = dup(STDERR_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    SetLogTimestamps(false);
    SetConsoleLogLevel(LogLevel::Info);
    EXPECT_TRUE(IsConsoleLoggingEnabled());
    LogWrite(LogLevel::Warning, LogColour::Default, "warn");
    LogWrite(LogLevel::Info, LogColour::StrongRed, "info");
    LogWrite(LogLevel::Dev, LogColour::Default, "hidden");
    SetConsoleLogLevel(LogLevel::None);
    SetLogTimestamps(true);
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    close(out);
    close(err);
    close(saved_out);
    close(saved_err);
    EXPECT_EQ(ReadWholeFile(tmp.file("err")), "\033[0mwarn\033[0m\n");
    EXPECT_EQ(ReadWholeFile(tmp.file("out")), "\033[31m\033[1minfo\033[0m\n");
}

TEST(Console, ElapsedTimeGrows) {
    const float a = GetLogElapsedSeconds();
    EXPECT_GE(a, 0.0f);
    EXPECT_GE(GetLogElapsedSeconds(), a);
}
