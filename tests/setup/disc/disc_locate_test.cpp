/*
 * Checks where disc folders are looked for and which images a scan of them reports. Each test
 * builds its folders in a TempDir, and the settings test also points HOME into it, since
 * find_emulator_disc_folders starts from the home folder.
 */
#include "tests/setup/disc_fixtures.h"

#include "setup/disc/disc_locate.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qor_setup;
using namespace qor_test;

namespace {

// Changes the environment of the whole process until the end of the scope. The old value is copied
// into a string, because setenv may overwrite what getenv's pointer refers to.
class HomeDir {
public:
    explicit HomeDir(const fs::path& home) {
        if (const char* old = std::getenv("HOME")) old_ = old;
        setenv("HOME", home.c_str(), 1);
    }
    ~HomeDir() { setenv("HOME", old_.c_str(), 1); }

private:
    std::string old_;
};

TEST(DiscLocate, SettingsFileFolders) {
    TempDir dir;
    const fs::path home = dir / "home";
    fs::create_directories(home / "Downloads");
    fs::create_directories(home / "Documents");
    fs::create_directories(dir / "games");
    fs::create_directories(dir / "more");
    fs::create_directories(dir / "other");
    HomeDir use(home);
    EXPECT_EQ(find_emulator_disc_folders(), (std::vector<fs::path>{home / "Downloads", home / "Documents"}));

    const std::string d = dir.path().string();
    write_file(home / "Documents/ZAMRIX/inis/ZAMRIX.ini",
               "Paths = " + d +
                   "/other\n" // not a game-list section yet
                   "[GameList]\r\n"
                   "Paths0 = " +
                   d +
                   "/games\n" // blanks: the value starts with a blank
                   "Paths0=" +
                   d +
                   "/games\r\n"
                   "RecursivePaths1=" +
                   d +
                   "/more\n"
                   "Paths2=" +
                   d +
                   "/\xff\xfe-bad\n" // not UTF-8: skipped
                   "Paths3=" +
                   (home / "Downloads").string() +
                   "\n"
                   "Other=" +
                   d +
                   "/other\n"
                   "[Other]\n"
                   "Paths=" +
                   d + "/other\n");
    // Folders from the file follow the home folders in file order. Downloads, named again by
    // Paths3, is not repeated. The folder other stays out: it is named before the section, under a
    // different key and in a later section.
    EXPECT_EQ(find_emulator_disc_folders(),
              (std::vector<fs::path>{home / "Downloads", home / "Documents", dir / "games", dir / "more"}));
}

TEST(DiscLocate, ScanDepthLinksAndKinds) {
    const SharedImages& s = shared_images();
    TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "a/b/c");
    fs::copy_file(s.iso, root / "GAME.ISO");
    fs::copy_file(s.iso, root / "a/b/two-down.iso");
    fs::copy_file(s.iso, root / "a/b/c/three-down.iso");
    fs::copy_file(s.cd_chd, root / "a/game.chd");
    fs::copy_file(s.zip_deflated, root / "game.zip");
    fs::copy_file(s.gzip, root / "game.gz");
    fs::copy_file(s.iso, root / "game.bin");
    // An image name needs image contents as well: this file is reported in neither list. Nor is
    // game.bin, which holds an image under another extension.
    write_file(root / "notes.iso", std::string(50000, 'x'));
    fs::create_directories(dir / "outside");
    fs::copy_file(s.iso, dir / "outside/out.iso");
    fs::create_directory_symlink(dir / "outside", root / "out-link");
    // Following this link would report the images under root/a a second time.
    fs::create_directory_symlink(root / "a", root / "in-link");

    // The root is given twice, yet each image may come out once only.
    const DiscoverResult result = discover_disc_images({root, root}, 5000);
    EXPECT_FALSE(result.timed_out);
    // two-down.iso is two folders below the root and is still found; three-down.iso is one deeper
    // and is not.
    EXPECT_EQ(result.matching_images,
              (std::vector<fs::path>{root / "GAME.ISO", root / "a/b/two-down.iso", root / "a/game.chd"}));
    EXPECT_EQ(result.other_images, (std::vector<fs::path>{root / "game.gz", root / "game.zip"}));

    const DiscoverResult none = discover_disc_images({root}, 0);
    EXPECT_TRUE(none.timed_out);
    EXPECT_TRUE(none.matching_images.empty());
    EXPECT_TRUE(discover_disc_images({dir / "missing"}, 1000).matching_images.empty());
}

} // namespace
