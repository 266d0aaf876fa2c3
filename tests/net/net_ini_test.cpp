/*
 * Checks how net.ini is read and written, using real files in temporary folders, along with the
 * trimming and default-name helpers. Reading is lenient: a refused line leaves its setting as it
 * was, whether that is the default or an earlier line's value. Writing creates missing folders and
 * replaces the old file as a last step, so a failed replacement loses nothing. Failures come back
 * as false with an error text that names the path.
 */
#include "net/settings/net_ini.h"

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace qor_net;
namespace fs = std::filesystem;

namespace {

// Puts text into a new net.ini and reads it over default settings, so whatever the text does not
// validly set keeps its default. The folder is needed only during the call, since the settings are
// returned by value.
NetIniSettings read_text(const std::string& text) {
    qor_test::TempDir dir;
    qor_test::write_file(dir / "net.ini", text);
    NetIniSettings s;
    // Starts non-empty to show that a successful read clears the error.
    std::string error = "stale";
    EXPECT_TRUE(read_net_ini(dir / "net.ini", s, error));
    EXPECT_EQ(error, "");
    return s;
}

TEST(NetIni, MissingFileKeepsDefaults) {
    qor_test::TempDir dir;
    NetIniSettings s;
    std::string error = "stale";
    // An absent file is a success that changes nothing, unlike the folder in the next test, which
    // is an error.
    EXPECT_TRUE(read_net_ini(dir / "net.ini", s, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(s, NetIniSettings{});
}

TEST(NetIni, FolderInPlaceOfTheFile) {
    qor_test::TempDir dir;
    fs::create_directory(dir / "net.ini");
    NetIniSettings s;
    std::string error;
    EXPECT_FALSE(read_net_ini(dir / "net.ini", s, error));
    EXPECT_EQ(error, (dir / "net.ini").string() + " is not a file");
}


TEST(NetIni, ValuesAcceptedAndRefused) {
    // The expected values for one text. The defaults are port 7877, 2 players, upscale 1,
    // net_delay 0, fullscreen off and vibration on, so a row that repeats them shows a refused
    // value.
    struct Row {
        const char* text;
        int port, players, upscale, net_delay;
        bool fullscreen, vibration;
    };
    // Numbers may have leading zeros (01024 is 1024) but no sign and no inner space, and flags
    // take just 0 or 1. Keys are case-sensitive. The last valid line wins: port=3000 followed by
    // port=+4000 stays 3000. The final row skips two comment lines, a line without an equals sign
    // and one with an empty key, then still reads a last line that has no newline.
    const Row rows[] = {
        {"port=80\n", 7877, 2, 1, 0, false, true},
        {"port=70000\n", 7877, 2, 1, 0, false, true},
        {"port=01024\n", 1024, 2, 1, 0, false, true},
        {"Port=2000\n", 7877, 2, 1, 0, false, true},
        {"port=9999999\nport=3000\n", 3000, 2, 1, 0, false, true},
        {"port=3000\nport=+4000\n", 3000, 2, 1, 0, false, true},
        {"port= 4 000\n", 7877, 2, 1, 0, false, true},
        {"players=5\n", 7877, 2, 1, 0, false, true},
        {"players=1\n", 7877, 2, 1, 0, false, true},
        {"players=03\n", 7877, 3, 1, 0, false, true},
        {"upscale = 4 \n", 7877, 2, 4, 0, false, true},
        {"upscale=9\n", 7877, 2, 1, 0, false, true},
        {"fullscreen=true\nvibration=2\n", 7877, 2, 1, 0, false, true},
        {"fullscreen=-1\n", 7877, 2, 1, 0, false, true},
        {"fullscreen=1\nvibration=0\r\n", 7877, 2, 1, 0, true, false},
        {"net_delay=0\n", 7877, 2, 1, 0, false, true},
        {"net_delay=10\n", 7877, 2, 1, 10, false, true},
        {"net_delay=11\n", 7877, 2, 1, 0, false, true},
        {"  # port=2000\n; port=2001\nport 2002\n=5\nport=2003", 2003, 2, 1, 0, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const NetIniSettings s = read_text(r.text);
        EXPECT_EQ(s.port, r.port);
        EXPECT_EQ(s.players, r.players);
        EXPECT_EQ(s.upscale, r.upscale);
        EXPECT_EQ(s.net_delay, r.net_delay);
        EXPECT_EQ(s.fullscreen, r.fullscreen);
        EXPECT_EQ(s.vibration, r.vibration);
    }
}

TEST(NetIni, TextValues) {
    // The first equals sign splits the line, so the name keeps its second one, and a # inside a
    // value starts no comment. Blanks around a value and the carriage return go; the space inside
    // /a b stays.
    const NetIniSettings s = read_text("name=#1 = best\naddress=  host.lan:7000 \r\ntextures_dir=/a b\n");
    EXPECT_EQ(s.name, "#1 = best");
    EXPECT_EQ(s.address, "host.lan:7000");
    EXPECT_EQ(s.textures_dir, "/a b");
}

TEST(NetIni, WriteCreatesTheFolderAndReadsBack) {
    qor_test::TempDir dir;
    // Two levels of folders are missing here, and the write has to make both.
    const fs::path path = dir / "user" / "deeper" / "net.ini";
    NetIniSettings s;
    s.name = "Ann";
    s.address = "192.0.2.1:7000";
    s.players = 4;
    s.port = 9000;
    s.local_players = 3;
    s.fullscreen = true;
    s.renderer = 1;
    s.vibration = false;
    s.net_delay = 6;
    s.upscale = 3;
    s.textures = true;
    s.textures_dir = "packs";
    s.widescreen = true;
    std::string error = "stale";
    ASSERT_TRUE(write_net_ini(path, s, error)) << error;
    EXPECT_EQ(error, "");
    // Compares the whole file, so renaming a key, reordering the lines or writing a flag as
    // anything but 0 or 1 fails here.
    EXPECT_EQ(qor_test::read_file(path),
              "# Ombrelune: what the start screen remembers (name, address, players, settings).\n"
              "name=Ann\naddress=192.0.2.1:7000\nplayers=4\nlocal_players=3\nport=9000\nfullscreen=1\n"
              "renderer=1\nvibration=0\nnet_delay=6\nupscale=3\ntextures=1\ntextures_dir=packs\nwidescreen=1\n");
    NetIniSettings back;
    ASSERT_TRUE(read_net_ini(path, back, error)) << error;
    EXPECT_EQ(back, s);
    // Over an old file: replaced, and no temporary file left.
    s.name = "Bob";
    ASSERT_TRUE(write_net_ini(path, s, error)) << error;
    ASSERT_TRUE(read_net_ini(path, back, error));
    EXPECT_EQ(back.name, "Bob");
    EXPECT_FALSE(fs::exists(fs::path(path.string() + ".tmp")));
}

// A rename that fails (here onto a folder) keeps the old contents where they were.
TEST(NetIni, FailedReplaceKeepsTheOldFile) {
    qor_test::TempDir dir;
    const fs::path path = dir / "net.ini";
    // The target is a folder with something in it, which a file cannot be renamed onto, so the
    // write fails at its last step.
    fs::create_directories(path / "inside");
    qor_test::write_file(path / "inside" / "keep", "old");
    NetIniSettings s;
    std::string error;
    EXPECT_FALSE(write_net_ini(path, s, error));
    // Only the start is compared, because the text after the colon comes from the system.
    EXPECT_TRUE(error.starts_with("cannot replace " + path.string() + ": ")) << error;
    EXPECT_EQ(qor_test::read_file(path / "inside" / "keep"), "old");
}

TEST(NetIni, FolderThatCannotBeMade) {
    qor_test::TempDir dir;
    // A plain file stands where the parent folder should go, so creating that folder fails.
    qor_test::write_file(dir / "user", "a file where the folder goes");
    NetIniSettings s;
    std::string error;
    EXPECT_FALSE(write_net_ini(dir / "user" / "net.ini", s, error));
    EXPECT_TRUE(error.starts_with("cannot create " + (dir / "user").string() + ": ")) << error;
}

// A folder whose state cannot be queried (a name longer than the system allows) is reported, not thrown.
TEST(NetIni, FolderThatCannotBeQueried) {
    qor_test::TempDir dir;
    // Usual file systems limit a name to 255 bytes, so 300 characters make even the existence
    // check fail.
    const fs::path folder = dir / std::string(300, 'a');
    NetIniSettings s;
    std::string error;
    EXPECT_FALSE(write_net_ini(folder / "net.ini", s, error));
    EXPECT_TRUE(error.starts_with("cannot create " + folder.string() + ": ")) << error;
}

TEST(NetIni, TrimLine) {
    // Spaces and tabs go from both ends, line ends only from the right. A leading newline and
    // vertical tabs are kept.
    EXPECT_EQ(trim_line(" \t a b \t\r\n"), "a b");
    EXPECT_EQ(trim_line("\va\v"), "\va\v");
    EXPECT_EQ(trim_line("\n x"), "\n x");
    EXPECT_EQ(trim_line(""), "");
}

TEST(NetIni, DefaultPlayerName) {
    struct Row {
        const char *user, *logname, *username, *expected;
    };
    // USER comes first, then LOGNAME, then USERNAME. An empty value counts like an unset one and
    // falls through to the next, and the chosen name is trimmed.
    const Row rows[] = {
        {" ann\t", "bob", "cy", "ann"},
        {"", "bob", "cy", "bob"},
        {nullptr, nullptr, "cy", "cy"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Row& r : rows) {
        const char* names[] = {"USER", "LOGNAME", "USERNAME"};
        const char* values[] = {r.user, r.logname, r.username};
        for (int i = 0; i < 3; ++i) {
            // A null has to unset the variable, or the value from the row before or from the real
            // environment would be picked up.
            if (values[i]) ::setenv(names[i], values[i], 1);
            else ::unsetenv(names[i]);
        }
        EXPECT_EQ(default_player_name(), r.expected);
    }
}

} // namespace
