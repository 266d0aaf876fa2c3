/*
 * Runs parse_command_line inside the test process and checks its result code, the text it writes
 * to standard error and the option fields it fills in. The parse helper builds a fresh argv and a
 * fresh options object for each call, so no case sees values left by another. Result 0 means the
 * options were accepted, 1 that the usage was printed and 2 that an argument was wrong. The last
 * test calls the two number parsers directly, for limits that the option messages do not show.
 */
#include "host/app/host_options.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using qor_host::parse_command_line;
using qor_host::QorHostOptions;

namespace {

struct Parsed {
    int result;
    std::string err;
    QorHostOptions options;
};

Parsed parse(std::vector<std::string> args, bool elf_required = false) {
    // This takes the place of argv[0], which is why the usage text is expected to read "usage:
    // qor". It has to come before the pointers are taken, since inserting moves the strings.
    args.insert(args.begin(), "qor");
    std::vector<char*> argv;
    // The pointers lead into args, which is this function's own copy and is not changed again
    // before the call.
    for (auto& a : args)
        argv.push_back(a.data());
    Parsed p;
    testing::internal::CaptureStderr();
    // The array has no closing null pointer as main's argv has, so the count alone marks its end.
    p.result = parse_command_line(int(argv.size()), argv.data(), elf_required, p.options);
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

// One bad command line and its message, without the "[qor] " prefix and the "try --help" line that
// the test adds.
struct ErrorCase {
    std::vector<std::string> args;
    const char* message;
};

TEST(CommandLine, EachErrorIsTwoLinesAndResultTwo) {
    // Values sit just past a limit where there is one: "sixteen-letters!" is 7 + 1 + 8 = 16
    // characters against a limit of 15. A number such as 11 for --net-players gets a different
    // text from 1, so both are listed.
    const ErrorCase cases[] = {
        {{"--sound", "ON"}, "--sound must be on or off, got 'ON'"},
        {{"--sound", "1"}, "--sound must be on or off, got '1'"},
        {{"--upscale", "0"}, "--upscale needs a number from 1 to 8"},
        {{"--upscale", "9"}, "--upscale needs a number from 1 to 8"},
        {{"--upscale"}, "--upscale needs a number from 1 to 8"},
        {{"--net-players", "1", "--net-host", "5"}, "--net-players needs a number from 2 to 4"},
        {{"--net-players", "11"}, "--net-players needs 2..4, --net-delay needs 1..10"},
        {{"--net-players", "two"}, "--net-players needs 2..4, --net-delay needs 1..10"},
        {{"--net-delay", "0"}, "--net-delay needs a number from 1 to 10"},
        {{"--net-name", "sixteen-letters!"}, "--net-name is at most 15 characters"},
        {{"--seconds", "-1"}, "--seconds needs a number of seconds >= 0"},
        {{"--seconds", "5s"}, "--seconds needs a number of seconds >= 0"},
        {{"--seconds", "2e9"}, "--seconds needs a number of seconds >= 0"},
        {{"--shot-every", "10"}, "--shot-every needs --shots <folder>"},
        {{"--shot-every", "0", "--shots", "x"}, "--shot-every needs a number of frames >= 1"},
        {{"--players", "3"}, "--players must be 2 or 4, got '3'"},
        {{"--renderer", "dx12"}, "--renderer must be vulkan or software, got 'dx12'"},
        {{"--widescreen", "yes"}, "--widescreen must be on or off, got 'yes'"},
        {{"--net-host", "0"}, "--net-host needs a port from 1 to 65535"},
        {{"--net-host", "65536"}, "--net-host needs a port from 1 to 65535"},
        {{"--net-host", "1", "--net-join", "a"}, "--net-host and --net-join cannot be given together"},
        {{"--net-players", "3"}, "--net-players needs --net-host"},
        {{"--net-delay", "3"}, "--net-delay needs --net-host"},
        {{"--net-join", "h", "--sound", "off"}, "--sound off cannot be used with --net-host or --net-join"},
        {{"--net-host", "7877", "--players", "2"}, "--players cannot be used with --net-host or --net-join"},
        {{"--sound", "off", "--wav", "a.wav"}, "--wav needs sound (--sound off was given)"},
        {{"-x"}, "unknown option -x"},
        {{"--iso=a"}, "unknown option --iso=a"},
        {{"a.elf", "b.elf"}, "more than one ELF path: b.elf"},
        {{"--iso"}, "missing value for --iso"},
        {{"--net-name"}, "missing value for --net-name"},
        // An empty value is not the option left out.
        {{"--net-join", ""}, "empty value for --net-join: give it a value or leave the option out"},
        {{"--wav", ""}, "empty value for --wav: give it a value or leave the option out"},
        {{"--shots", ""}, "empty value for --shots: give it a value or leave the option out"},
        {{"--iso", ""}, "empty value for --iso: give it a value or leave the option out"},
        {{"--input-script", ""}, "empty value for --input-script: give it a value or leave the option out"},
        {{"--textures-dir", ""}, "empty value for --textures-dir: give it a value or leave the option out"},
        {{"--game-module", ""}, "empty value for --game-module: give it a value or leave the option out"},
        {{"--prepare", ""}, "empty value for --prepare: give it a value or leave the option out"},
        {{"--net-name", ""}, "empty value for --net-name: give it a value or leave the option out"},
        {{"--sound", ""}, "empty value for --sound: give it a value or leave the option out"},
        {{"--players", ""}, "empty value for --players: give it a value or leave the option out"},
        // An option's name is not taken as the value of the one before it.
        {{"--mc-dir", "--game-module", "M", "E"},
         "missing value for --mc-dir: the next argument is the option --game-module"},
        {{"--iso", "--headless"}, "missing value for --iso: the next argument is the option --headless"},
        {{"--renderer", "--help"}, "missing value for --renderer: the next argument is the option --help"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.result, 2) << c.message;
        // Equality, not a search: any further line on standard error fails the case.
        EXPECT_EQ(p.err, std::string("[qor] ") + c.message + "\n[qor] try --help\n");
    }
}

TEST(CommandLine, AcceptedValues) {
    // "08" is read as decimal 8, the highest upscale accepted, and "fifteen-letters" has exactly
    // the 15 characters allowed.
    Parsed p =
        parse({"--upscale", "08", "--sound", "off", "--seconds", "0", "--net-name", "fifteen-letters"});
    ASSERT_EQ(p.result, 0) << p.err;
    EXPECT_EQ(p.options.upscale, 8u);
    // The flag records that the option was on the command line, which the value alone could not
    // tell.
    EXPECT_TRUE(p.options.upscale_given);
    EXPECT_FALSE(p.options.sound);
    EXPECT_TRUE(p.options.sound_given);
    EXPECT_EQ(p.options.net_name, "fifteen-letters");

    p = parse({"--shots", "out"});
    ASSERT_EQ(p.result, 0);
    // --shots without --shot-every falls back to one every 60 frames.
    EXPECT_EQ(p.options.shot_every, 60u);

    // A value that only looks like an option is taken.
    p = parse({"--iso", "--head", "--mc-dir", "-"});
    ASSERT_EQ(p.result, 0) << p.err;
    // "--head" is only the beginning of --headless, so names are compared whole.
    EXPECT_EQ(p.options.iso_path, "--head");
    EXPECT_EQ(p.options.mc_dir, "-");

    p = parse({"--net-join", "host:1"});
    ASSERT_EQ(p.result, 0);
    EXPECT_TRUE(p.options.sound);

    p = parse({"", "--players", "4"});
    ASSERT_EQ(p.result, 0);
    // An empty argument in first place is no error, and the walk goes on to --players.
    EXPECT_EQ(p.options.elf_path, "");
    EXPECT_EQ(p.options.players, 4u);
}

TEST(CommandLine, HelpStopsTheWalkAndPrintsTheUsage) {
    Parsed p = parse({"--headless", "--help", "--bogus"});
    // --bogus would give 2 if it were reached, while --headless, read before --help, keeps its
    // effect.
    EXPECT_EQ(p.result, 1);
    EXPECT_TRUE(p.options.headless);
    // With a start position of 0, rfind can match only at the beginning, so this is a "starts
    // with" check.
    EXPECT_EQ(p.err.rfind("usage: qor [options] [<ELF path>]\n\n", 0), 0u);
    EXPECT_NE(
        p.err.find("\nSPU2 library asked for with --sound on, could not be opened; 4 the runtime ended with "
                   "an error;\n5 the online game could not start (the host was not reached or refused the join, "
                   "or the prepared\ngame lacks a file); 6 an output asked for (--shots, --wav) was not "
                   "written;\n130 stopped by SIGINT (Ctrl+C) or SIGTERM (a second one ends qor at once)\n"),
        std::string::npos);
    // Pins the length of the whole usage text; a line added there changes this count.
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 53);

    // Help wins over the missing ELF path, and the usage drops the brackets because the path is
    // now required.
    p = parse({"-h"}, true);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.err.rfind("usage: qor [options] <ELF path>\n", 0), 0u);

    // An error before --help is reported first.
    p = parse({"--upscale", "0", "--help"});
    EXPECT_EQ(p.result, 2);
}

TEST(CommandLine, RequiredElfWithoutGameFolderNamesTheCandidate) {
    const Parsed p = parse({"--headless"}, true);
    EXPECT_EQ(p.result, 2);
    // Only the two ends of the message are compared; the folder between them is left open.
    EXPECT_NE(p.err.find("[qor] the ELF path is required (no "), std::string::npos);
    EXPECT_NE(p.err.find("/game/QRVX_318.04)\n[qor] try --help\n"), std::string::npos);
}

TEST(CommandLine, NumberParsers) {
    uint32_t v = 0;
    // Zero is a valid number here, so a range that begins at 1 needs a check of its own.
    EXPECT_TRUE(qor_host::parse_unsigned("0", v, 5));
    EXPECT_FALSE(qor_host::parse_unsigned("", v, 5));
    EXPECT_FALSE(qor_host::parse_unsigned("+1", v, 5));
    EXPECT_FALSE(qor_host::parse_unsigned(" 1", v, 5));
    // This is 2^32, one more than a uint32_t holds: it has to fail and not wrap round to 0.
    EXPECT_FALSE(qor_host::parse_unsigned("4294967296", v, 0xFFFFFFFFu));
    EXPECT_TRUE(qor_host::parse_unsigned("4294967295", v, 0xFFFFFFFFu));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    double s = 0;
    // Together with the refused "2e9" above, this puts the upper limit at or above 1e9 and below
    // 2e9.
    EXPECT_TRUE(qor_host::parse_seconds("1e9", s));
    EXPECT_TRUE(qor_host::parse_seconds("2.5", s));
    EXPECT_DOUBLE_EQ(s, 2.5);
    // A NaN compares false with every limit, so a plain "less than zero" test would let it
    // through.
    EXPECT_FALSE(qor_host::parse_seconds("nan", s));
    EXPECT_FALSE(qor_host::parse_seconds("", s));
}

} // namespace
