#include "common/EmuFolders.h"

#include "common/Config.h"
#include "common/FileSystem.h"
#include "common/MemorySettingsInterface.h"
#include "test_support.h"

#include <gtest/gtest.h>

class EmuFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        EmuFolders::AppRoot = tmp.file("app");
        FileSystem::CreateDirectoryPath(EmuFolders::AppRoot.c_str(), false);
        saved_override = EmuConfig.DataRootOverride;
        saved_portable = EmuConfig.ForcePortableMode;
        EmuConfig.DataRootOverride.clear();
        EmuConfig.ForcePortableMode = false;
    }
    void TearDown() override {
        EmuConfig.DataRootOverride = saved_override;
        EmuConfig.ForcePortableMode = saved_portable;
    }

    TempDir tmp;
    std::string saved_override;
    bool saved_portable = false;
};

TEST_F(EmuFoldersTest, PortableIniPutsDataBesideTheProgram) {
    WriteWholeFile(EmuFolders::AppRoot + "/portable.ini", "");
    ASSERT_TRUE(EmuFolders::InitializeCriticalFolders());
    EXPECT_EQ(EmuFolders::DataRoot, EmuFolders::AppRoot);
    EXPECT_EQ(EmuFolders::Settings, EmuFolders::AppRoot + "/inis");
    EXPECT_TRUE(FileSystem::DirectoryExists(EmuFolders::Settings.c_str()));
}

TEST_F(EmuFoldersTest, PortableTxtNamesAFolderBelowTheProgram) {
    WriteWholeFile(EmuFolders::AppRoot + "/portable.txt", "  data \r\n");
    ASSERT_TRUE(EmuFolders::InitializeCriticalFolders());
    EXPECT_EQ(EmuFolders::DataRoot, EmuFolders::AppRoot + "/data");
}

TEST_F(EmuFoldersTest, ForcedPortableModeAndOverride) {
    EmuConfig.ForcePortableMode = true;
    ASSERT_TRUE(EmuFolders::InitializeCriticalFolders());
    EXPECT_EQ(EmuFolders::DataRoot, EmuFolders::AppRoot);

    EmuConfig.ForcePortableMode = false;
    EmuConfig.DataRootOverride = tmp.file("override");
    FileSystem::CreateDirectoryPath(EmuConfig.DataRootOverride.c_str(), false);
    Error error;
    ASSERT_TRUE(EmuFolders::InitializeCriticalFolders(&error)) << error.GetDescription();
    EXPECT_EQ(EmuFolders::DataRoot, tmp.file("override/ZAMRIX"));
}

TEST_F(EmuFoldersTest, FailureToCreateTheDataRootIsReported) {
    EmuConfig.DataRootOverride = tmp.file("missing/parent");
    Error error;
    EXPECT_FALSE(EmuFolders::InitializeCriticalFolders(&error));
    EXPECT_TRUE(error.IsValid());
}

TEST_F(EmuFoldersTest, LoadConfigResolvesRelativeFolders) {
    EmuFolders::DataRoot = "/dr";
    EmuFolders::Settings = "/dr/inis";
    MemorySettingsInterface si;
    EmuFolders::SetDefaults(si);
    EXPECT_FALSE(si.ContainsValue("Folders", "Covers"));
    si.SetStringValue("Folders", "Bios", "/abs/bios");
    si.SetStringValue("Folders", "Snapshots", "mysnaps");
    si.DeleteValue("Folders", "DebuggerLayouts");
    EmuFolders::LoadConfig(si);
    EXPECT_EQ(EmuFolders::Bios, "/abs/bios");
    EXPECT_EQ(EmuFolders::Snapshots, "/dr/mysnaps");
    EXPECT_EQ(EmuFolders::Covers, "/dr/covers");
    EXPECT_EQ(EmuFolders::DebuggerLayouts, "/dr/inis/debuggerlayouts");
}

TEST_F(EmuFoldersTest, EnsureFoldersExistCreatesThemAll) {
    EmuFolders::DataRoot = tmp.file("root");
    EmuFolders::Settings = tmp.file("root/inis");
    FileSystem::CreateDirectoryPath(EmuFolders::Settings.c_str(), true);
    MemorySettingsInterface si;
    EmuFolders::LoadConfig(si);
    EXPECT_TRUE(EmuFolders::EnsureFoldersExist());
    EXPECT_TRUE(FileSystem::DirectoryExists(EmuFolders::MemoryCards.c_str()));
    EXPECT_TRUE(FileSystem::DirectoryExists(EmuFolders::DebuggerSettings.c_str()));
}

TEST_F(EmuFoldersTest, ResourcesPreferTheUsersCopy) {
    EmuFolders::Resources = tmp.file("res");
    EmuFolders::UserResources = tmp.file("user");
    FileSystem::CreateDirectoryPath(EmuFolders::Resources.c_str(), false);
    FileSystem::CreateDirectoryPath(EmuFolders::UserResources.c_str(), false);
    EXPECT_EQ(EmuFolders::GetResourcePath("font.ttf"), tmp.file("res/font.ttf"));
    WriteWholeFile(tmp.file("user/font.ttf"), "f");
    LogCapture log;
    EXPECT_EQ(EmuFolders::GetResourcePath("font.ttf"), tmp.file("user/font.ttf"));
    EXPECT_TRUE(log.contains("Using user-provided resource file font.ttf"));

    EmuFolders::UserResources = EmuFolders::Resources;
    WriteWholeFile(tmp.file("res/same.ttf"), "f");
    LogCapture quiet;
    EXPECT_EQ(EmuFolders::GetResourcePath("same.ttf"), tmp.file("res/same.ttf"));
    EXPECT_TRUE(quiet.lines().empty());
}

TEST(EmuFolders, AppRootIsTheProgramsFolder) {
    EmuFolders::SetAppRoot();
    EXPECT_TRUE(FileSystem::FileExists((EmuFolders::AppRoot + "/common_tests").c_str()))
        << EmuFolders::AppRoot;
}
