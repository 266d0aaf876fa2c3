/*
 * Runs the qor-disc program as a user would, through a shell, and checks its output and exit code.
 * The images come from a shared fixture set, while copies go to temporary folders of each test.
 * Together the tests cover listing, checking and copying, unusable input, progress on a terminal,
 * a folder without write access and faults injected through the environment. The last test also
 * reads the image through the library itself, to work out the percentage that the program should
 * report.
 */
#include "tests/setup/disc_fixtures.h"

#include "setup/disc/iso9660.h"
#include "tests/support/read_only_folder.h"

#include <gtest/gtest.h>

using namespace qor_test;

namespace {

// env is put in front of the command, so it can be a variable assignment or a wrapper such as
// "timeout 60". The program's path is quoted here, but args goes in as it is and callers must
// quote their paths.
std::string tool(const std::string& args, int* rc, const std::string& env = "") {
    return run_output(env + " " + quoted(qor_disc_tool()) + " " + args, rc);
}

TEST(QorDiscTool, ListCheckAndCopy) {
    const SharedImages& s = shared_images();
    int rc = -1;
    const std::string iso_list = tool("list " + quoted(s.iso), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(iso_list.find("MODULES/1000.FPK\t"), std::string::npos);
    // The same tree in another container must give the very same listing.
    EXPECT_EQ(tool("list " + quoted(s.cd_chd), &rc), iso_list);

    const std::string check = tool("check " + quoted(s.iso), &rc);
    EXPECT_EQ(rc, 1); // the fixture is not the release
    EXPECT_NE(check.find("code: 16"), std::string::npos) << check;
    EXPECT_NE(check.find("file: " + s.iso.string() + "\n"), std::string::npos) << check;
    EXPECT_NE(check.find("outcome: 3 (the game's disc with a different program file)\n"), std::string::npos);
    EXPECT_NE(check.find("code: 16 (E-DISC-4 Different program file)\n"), std::string::npos) << check;

    TempDir dir;
    const std::string out = tool("copy " + quoted(s.zip_deflated) + " " + quoted(dir / "game"), &rc);
    EXPECT_EQ(rc, 0) << out;
    // The zip image goes through the same copy without being unpacked first; the fixture's tree
    // has six files.
    EXPECT_EQ(out, "done: 6 written, 0 kept, 0 restarts\n");
    EXPECT_EQ(read_file(dir / "game/DATA.AFS"), s.tree.data);
    // A command without its image is a usage error with exit code 2, unlike 1 for input that
    // cannot be used.
    tool("list", &rc);
    EXPECT_EQ(rc, 2);
}

// Bad input of every kind ends in one line that names the file, and a non-zero exit; nothing waits on a
// named pipe (the timeout only keeps a regression from hanging the test run).
TEST(QorDiscTool, BadInputIsOneLineNamingTheFile) {
    const SharedImages& s = shared_images();
    TempDir dir;
    const fs::path pipe = dir / "pipe.iso";
    // Opening a named pipe for reading blocks until a writer comes, and none does here.
    ASSERT_TRUE(run("mkfifo " + quoted(pipe)));
    write_file(dir / "zero.iso", "");
    fs::create_directory(dir / "empty");
    // This is a well-formed image without files, so it gets past opening and fails at the listing.
    ASSERT_TRUE(make_iso(dir / "empty", dir / "empty.iso"));
    // The size is above 18446744073709551615, the largest 64-bit number. It stands in the fifth
    // line, the one that the message has to name.
    write_file(dir / "huge.toml", "[[variant]]\nid = \"jp\"\n[[variant.file]]\npath = \"SYSTEM.CNF\"\n"
                                  "size = 99999999999999999999\nsha256 = \"00\"\n");
    const std::string p = quoted(pipe);
    struct Case {
        std::string args;
        int exit;
        std::string line; // the whole output
    };
    // The whole output is compared, so a second line would fail the case. The manifest rows use a
    // good image, and the line must then name the manifest and not the image.
    const Case cases[] = {
        {"list " + p, 1, "[qor-disc] " + pipe.string() + ": cannot open the file: it is a named pipe\n"},
        {"list " + quoted(dir.path()), 1,
         "[qor-disc] " + dir.path().string() + ": cannot open the file: it is a folder\n"},
        {"list " + quoted(dir / "missing.iso"), 1,
         "[qor-disc] " + (dir / "missing.iso").string() + ": cannot open the file\n"},
        {"list " + quoted(dir / "zero.iso"), 1,
         "[qor-disc] " + (dir / "zero.iso").string() + ": the file is empty\n"},
        {"list " + quoted(dir / "empty.iso"), 1,
         "[qor-disc] " + (dir / "empty.iso").string() +
             ": the disc holds no files: its directory is empty or damaged\n"},
        {"copy " + quoted(dir / "empty.iso") + " " + quoted(dir / "g"), 1,
         "[qor-disc] " + (dir / "empty.iso").string() +
             ": the disc holds no files: its directory is empty or damaged\n"},
        {"copy " + quoted(s.iso) + " " + quoted(dir / "g") + " --manifest " + p, 1,
         "[qor-disc] " + pipe.string() + ": cannot open the manifest: it is a named pipe\n"},
        {"copy " + quoted(s.iso) + " " + quoted(dir / "g") + " --manifest " + quoted(dir / "huge.toml"), 1,
         "[qor-disc] " + (dir / "huge.toml").string() +
             ": disc_manifest.toml line 5: unknown key or bad value\n"},
    };
    for (const Case& c : cases) {
        int rc = -1;
        // If the time runs out, timeout exits with 124, which no case expects.
        const std::string out = tool(c.args, &rc, "timeout 60");
        EXPECT_EQ(rc, c.exit) << c.args;
        EXPECT_EQ(out, c.line) << c.args;
    }
    int rc = -1;
    // Unlike list and copy, check answers with the error's card, and the reason stands in its
    // detail line.
    const std::string check = tool("check " + p, &rc, "timeout 60");
    EXPECT_EQ(rc, 1);
    EXPECT_NE(check.find("code: 15 (E-DISC-3 Not a disc image)\n"), std::string::npos) << check;
    EXPECT_NE(check.find("detail: it is a named pipe\n"), std::string::npos) << check;
    EXPECT_NE(tool("--help", &rc).find("usage: qor-disc list IMAGE\n"), std::string::npos);
    EXPECT_EQ(rc, 0);
}

// A terminal sees the copy's progress; a pipe gets only the result.
TEST(QorDiscTool, CopyShowsProgressOnATerminal) {
    const SharedImages& s = shared_images();
    TempDir dir;
    int rc = -1;
    const std::string command = quoted(qor_disc_tool()) + " copy " + quoted(s.iso) + " " + quoted(dir / "g");
    // script runs the command on a pseudo-terminal; -e passes on its exit code, -q drops script's
    // own messages and /dev/null takes the recording. The command is quoted a second time because
    // script expects it as one argument.
    const std::string out = run_output("script -qec " + quoted(fs::path(command)) + " /dev/null", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("[qor-disc] reading "), std::string::npos) << out;
    EXPECT_NE(out.find("[qor-disc] copying 100 % done"), std::string::npos) << out;
    EXPECT_NE(out.find("done: 6 written"), std::string::npos) << out;
}

// A folder that cannot be written names its card and the system's reason, not a code of none.
TEST(QorDiscTool, CopyIntoAReadOnlyFolderSaysWhy) {
    const SharedImages& s = shared_images();
    TempDir dir;
    fs::create_directories(dir / "locked");
    std::string why;
    // The helper returns the command to run, or an empty list with the reason in why if it cannot
    // set up such a folder; the test is then skipped.
    const std::vector<std::string> args = with_read_only_folder(
        dir / "locked", {qor_disc_tool().string(), "copy", s.iso.string(), (dir / "locked" / "game").string()}, why);
    if (args.empty()) GTEST_SKIP() << why;
    std::string command;
    for (const std::string& a : args) command += quoted(fs::path(a)) + " ";
    int rc = -1;
    const std::string out = run_output(command, &rc);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("failed: Cannot create the folder "), std::string::npos) << out;
    EXPECT_NE(out.find("code: 32 (E-SYS-1 Can't write to your user folder)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("code: 0\n"), std::string::npos) << out;
}

// QOR_TEST_FAULT is read once per process, so each value runs the copy in a process of its own.
TEST(QorDiscTool, InjectedFaults) {
    const SharedImages& s = shared_images();
    TempDir work;
    // The fixture is not the release, so the manifest is built from its own files, with true sizes
    // and hashes. The copy then stops only for the injected fault.
    write_file(work / "m.toml", [&] {
        std::string text = "[[variant]]\nid = \"jp\"\n";
        for (const auto& [path, bytes] : s.tree.files)
            text += "[[variant.file]]\npath = \"" + path + "\"\nsize = " + std::to_string(bytes.size()) +
                    "\nsha256 = \"" + sha256_of(bytes) + "\"\n";
        return text;
    }());
    struct Case {
        const char* value;
        const char* expect;
    };
    // A fault without a number hits the first read, hence 0 %. The value eio@copy leaves the copy
    // to succeed with all six files, and naming the same read twice still stops it.
    const Case cases[] = {
        {"eio@read", "failed: Reading stopped at 0 % (input/output error).\ncode: 19 (E-READ-1 Reading "
                     "stopped)\ndetail: 0 % (input/output error)\n"},
        {"eio@read:3", "code: 19 (E-READ-1 Reading stopped)\n"},
        {"enospc@copy:50%", " (disk full?)\ncode: 31 (E-SPACE-2 Preparing paused)\n"},
        {"eio@copy", "done: 6 written"},
        {"eio@read:2,eio@read:2", "code: 19 (E-READ-1 Reading stopped)\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        int rc = -1;
        const std::string out =
            tool("copy " + quoted(s.iso) + " " + quoted(dir / "g") + " --manifest " + quoted(work / "m.toml"),
                 &rc, std::string("QOR_TEST_FAULT='") + c.value + "'");
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.value << "\n" << out;
    }
    // eio@read:3 fires at the third block read, in disc order and 1 MiB blocks.
    qor_setup::DiscImage image;
    std::string error;
    ASSERT_TRUE(qor_setup::open_disc_image(image, s.iso, error));
    // The listing must keep the order in which the program reads, or the sum below would count the
    // wrong blocks.
    std::vector<qor_setup::IsoFileEntry> files;
    ASSERT_TRUE(qor_setup::list_iso_files(image, files));
    std::vector<uint64_t> blocks;
    uint64_t total = 0;
    for (const auto& f : files) {
        total += f.size;
        // Each file is cut on its own: 2.5 MiB gives two blocks of 1048576 and one of 524288
        // bytes, and an empty file gives none.
        for (uint64_t at = 0; at < f.size; at += 1048576)
            blocks.push_back(std::min<uint64_t>(1048576, f.size - at));
    }
    // With fewer than three blocks the fault would never fire, and blocks[1] might not exist.
    ASSERT_GE(blocks.size(), 3u);
    const uint64_t before_third = blocks[0] + blocks[1];
    TempDir dir;
    int rc = -1;
    const std::string third =
        tool("copy " + quoted(s.iso) + " " + quoted(dir / "g") + " --manifest " + quoted(work / "m.toml"),
             &rc, "QOR_TEST_FAULT=eio@read:3");
    EXPECT_EQ(rc, 1);
    // The percentage counts the bytes read before the failing block, rounded down. Blocks of 100
    // and 300 bytes out of 800 would give 400 * 100 / 800 = 50. Multiplying first matters, as 400
    // / 800 alone is 0 in whole numbers.
    EXPECT_NE(third.find("detail: " + std::to_string(before_third * 100 / total) + " % (input/output error)\n"), std::string::npos)
        << third;
    // After the failure no partly written DATA.AFS may stay behind under its temporary name.
    EXPECT_FALSE(fs::exists(dir / "g" / "DATA.AFS.part"));
}

} // namespace
