// The device's life cycle as the VM manager drives it, in a folder of the test's own (the flash and EEPROM
// files are looked for in the current folder).
#include "core/DEV9/DEV9.h"

#include "core/DEV9/ata/ATA.h"
#include "common/EmuFolders.h"
#include "tests/core/DEV9/dev9_ata_fixture.h"

#include <filesystem>

namespace {

using namespace dev9_test;

struct InFolder {
    qor_test::TempDir dir{"dev9-life"};
    std::filesystem::path previous = std::filesystem::current_path();
    std::string settings = EmuFolders::Settings;
    InFolder() {
        std::filesystem::current_path(dir.path());
        EmuFolders::Settings = (dir / "inis").string();
        std::filesystem::create_directories(EmuFolders::Settings);
    }
    ~InFolder() {
        std::filesystem::current_path(previous);
        EmuFolders::Settings = settings;
    }
};

TEST(Dev9Life, TheImageFollowsTheSettings) {
    InFolder here;
    ASSERT_TRUE(reset_dev9(false, true));
    ASSERT_TRUE(qor_test::run("truncate -s 1M inis/a.raw && truncate -s 2M " + qor_test::quoted(here.dir / "b.raw")));
    EmuConfig.DEV9.HddFile = "a.raw"; // under the settings folder
    ASSERT_EQ(DEV9init(), 0);
    ASSERT_EQ(DEV9open(), 0);
    ASSERT_TRUE(dev9Ata->ImageOpen());
    EXPECT_EQ(dev9Ata->imageSize, 1048576u);
    EXPECT_EQ(spd(SPD_R_CAPS), 0x22);

    const struct {
        bool enable;
        std::string file;
        bool open;
        u64 size;
        bool enabled_after;
    } steps[] = {
        {true, (here.dir / "b.raw").string(), true, 2097152, true}, // an absolute path as it stands
        {true, "missing.raw", false, 0, false},                     // a missing image switches the disk off
        {true, "a.raw", true, 1048576, true},
        {false, "a.raw", false, 0, false},
        {true, "", false, 0, false},
    };
    for (const auto& s : steps) {
        const ZamrixConfig::DEV9Options previous = EmuConfig.DEV9;
        EmuConfig.DEV9.HddEnable = s.enable;
        EmuConfig.DEV9.HddFile = s.file;
        DEV9ApplySettingsChange(previous);
        EXPECT_EQ(dev9Ata->ImageOpen(), s.open) << s.file;
        if (s.open) EXPECT_EQ(dev9Ata->imageSize, s.size) << s.file;
        EXPECT_EQ(EmuConfig.DEV9.HddEnable, s.enabled_after) << s.file;
    }
    DEV9close();
    DEV9shutdown();
    EXPECT_EQ(dev9Ata, nullptr);
}

} // namespace
