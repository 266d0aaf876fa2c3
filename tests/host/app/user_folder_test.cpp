/*
 * Checks where a run keeps its user data, memory cards and GS data, and how files from older
 * folders are taken over. The functions under test read environment variables, so the fixture
 * first points HOME into a fresh folder and clears the variables that would override the defaults.
 * Each test then builds the files or variables it needs and checks the returned path, the disk or
 * the text on stderr. The environment belongs to the whole process, so what a test sets has to be
 * undone.
 */
#include "host/app/host_options.h"
#include "tests/support/test_folder.h"
#include "host/app/user_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qor_host;

namespace {

class UserFolder : public testing::Test {
protected:
    void SetUp() override {
        // Naming the folder after the running test keeps the tests from seeing each other's files.
        dir_ = fresh_test_dir(testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const char* v :
             {"QOR_USER_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "QOR_GS_DATA_DIR", "QOR_MC_DIR"})
            ::unsetenv(v);
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
    }
    void TearDown() override { ::setenv("HOME", home_.c_str(), 1); }
    fs::path dir_;
    // Initialised when the fixture is constructed, before SetUp replaces HOME, so it keeps the
    // real value for TearDown. It is a copy, because the pointer from getenv may not survive a
    // setenv. An unset HOME is restored as "/".
    std::string home_ = std::getenv("HOME") ? std::getenv("HOME") : "/";
};

TEST_F(UserFolder, Rules) {
    EXPECT_EQ(user_data_dir(), dir_ / "home" / ".local" / "share" / "qor");
    ::setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
    // XDG_DATA_HOME replaces only the .local/share part and still gets "qor" appended, while
    // QOR_USER_DIR below is the whole path and beats it.
    EXPECT_EQ(user_data_dir(), dir_ / "xdg" / "qor");
    ::setenv("QOR_USER_DIR", "rel/user", 1);
    // Relative to the current folder, where the log and the prepare would put it.
    EXPECT_EQ(user_data_dir(), fs::current_path() / "rel/user");
    ::unsetenv("QOR_USER_DIR");
    ::unsetenv("XDG_DATA_HOME");
}

TEST_F(UserFolder, MigratesOldCardsAndNetIniOnce) {
    const fs::path old = dir_ / "home" / ".local" / "share" / "qor-test" / "saves";
    fs::create_directories(old / "mc1" / "BASLUS");
    write_file(old / "mc1" / "BASLUS" / "data", "save");
    fs::create_directories(dir_ / "home" / ".config" / "qor");
    write_file(dir_ / "home" / ".config" / "qor" / "net.ini", "[net]\n");
    const fs::path user = dir_ / "user";
    testing::internal::CaptureStderr();
    migrate_old_user_data(user);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[qor] migrate: copied memory cards from " + old.string() + "\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("[qor] migrate: copied " + (dir_ / "home" / ".config" / "qor" / "net.ini").string()),
              std::string::npos);
    EXPECT_TRUE(fs::exists(user / "memcards" / "mc1" / "BASLUS" / "data"));
    // Only mc1 existed in the old folder, and the migration must not invent an empty mc0.
    EXPECT_FALSE(fs::exists(user / "memcards" / "mc0"));
    EXPECT_TRUE(fs::exists(user / "net.ini"));

    // An existing, even empty, target stops the migration for good.
    fs::remove_all(user / "memcards" / "mc1");
    testing::internal::CaptureStderr();
    migrate_old_user_data(user);
    // net.ini is also in place from the first run, so neither part has anything to report.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(user / "memcards" / "mc1"));
}

TEST_F(UserFolder, LinkedNetIniIsNotCopied) {
    fs::create_directories(dir_ / "home" / ".config" / "qor");
    write_file(dir_ / "real.ini", "x");
    // The link points to an existing, readable file, so it is left out for being a link and not
    // for being broken.
    fs::create_symlink(dir_ / "real.ini", dir_ / "home" / ".config" / "qor" / "net.ini");
    testing::internal::CaptureStderr();
    migrate_old_user_data(dir_ / "user");
    // Ends the capture and drops the text; googletest allows only one stderr capture at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(dir_ / "user" / "net.ini"));
}

TEST_F(UserFolder, GsDataFolderReport) {
    const fs::path user = dir_ / "user";
    set_default_gs_data_dir(user);
    // SetUp cleared the variable, so the default is what gets stored.
    EXPECT_EQ(std::string(std::getenv("QOR_GS_DATA_DIR")), (user / "gs-cache").string());
    testing::internal::CaptureStderr();
    // Reported before the folder is filled, to get the "new" line; the second report below must
    // say "existed".
    report_gs_data_dir(user);
    fs::create_directories(user / "gs-cache" / "sub");
    write_file(user / "gs-cache" / "a", "12345");
    write_file(user / "gs-cache" / "b", "12");
    report_gs_data_dir(user);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[qor] gs-data " + (user / "gs-cache").string() + " (new, 0 files, 0 bytes)\n"),
              std::string::npos);
    // The 7 bytes are 5 from "a" and 2 from "b"; the folder "sub" is not counted as a file.
    EXPECT_NE(err.find("(existed, 2 files, 7 bytes)\n"), std::string::npos) << err;
    ::unsetenv("QOR_GS_DATA_DIR");
}

TEST_F(UserFolder, MemoryCardFolderOfARun) {
    const fs::path user = dir_ / "user";
    QorHostOptions o;
    EXPECT_EQ(memory_card_folder(o, user, false), (user / "memcards").string());
    ::setenv("QOR_MC_DIR", (dir_ / "env-cards").c_str(), 1);
    EXPECT_EQ(memory_card_folder(o, user, false), (dir_ / "env-cards").string());
    o.mc_dir = (dir_ / "given").string();
    // The option is ranked above QOR_MC_DIR, which is still set here, and the variable above the
    // user folder.
    EXPECT_EQ(memory_card_folder(o, user, false), o.mc_dir);
    // The call also creates the folder it names.
    EXPECT_TRUE(fs::is_directory(o.mc_dir));
    // Online play takes a fresh folder of its own, emptied first.
    const std::string online = memory_card_folder(o, user, true);
    // The process id in the name keeps two games on one machine apart. The option and the variable
    // are both still set, yet online play ignores them.
    EXPECT_NE(online.find("qor-net-" + std::to_string(::getpid())), std::string::npos);
    write_file(fs::path(online) / "stale", "x");
    // The same process gets the same folder again, so the stale file can only vanish because the
    // call empties it.
    memory_card_folder(o, user, true);
    EXPECT_FALSE(fs::exists(fs::path(online) / "stale"));
    fs::remove_all(online);
    ::unsetenv("QOR_MC_DIR");
}

} // namespace
