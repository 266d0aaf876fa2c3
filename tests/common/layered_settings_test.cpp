#include "common/CrashHandler.h"
#include "common/HostSettings.h"
#include "common/LayeredSettingsInterface.h"
#include "common/MemorySettingsInterface.h"
#include "test_support.h"

#include <gtest/gtest.h>

class LayeredSettings : public ::testing::Test {
protected:
    void SetUp() override {
        layered.SetLayer(LayeredSettingsInterface::LAYER_GAME, &game);
        layered.SetLayer(LayeredSettingsInterface::LAYER_BASE, &base);
    }

    MemorySettingsInterface game;
    MemorySettingsInterface base;
    LayeredSettingsInterface layered;
};

TEST_F(LayeredSettings, ReadsFallThroughToTheBase) {
    base.SetIntValue("S", "both", 4);
    game.SetIntValue("S", "both", 1);
    base.SetIntValue("S", "base_only", 44);
    game.SetStringValue("S", "word", "not a number");
    base.SetIntValue("S", "word", 7);

    s32 value = 0;
    EXPECT_TRUE(layered.GetIntValue("S", "both", &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(layered.GetIntValue("S", "base_only", &value));
    EXPECT_EQ(value, 44);
    // A text that does not convert counts as missing.
    EXPECT_TRUE(layered.GetIntValue("S", "word", &value));
    EXPECT_EQ(value, 7);
    std::string text;
    EXPECT_TRUE(layered.GetStringValue("S", "word", &text));
    EXPECT_EQ(text, "not a number");
    value = 99;
    EXPECT_FALSE(layered.GetIntValue("S", "none", &value));
    EXPECT_EQ(value, 99);
    EXPECT_TRUE(layered.ContainsValue("S", "base_only"));
    EXPECT_FALSE(layered.IsEmpty());
}

TEST_F(LayeredSettings, EmptyListDoesNotHideALowerOne) {
    base.SetStringList("S", "list", {"a", "b"});
    EXPECT_EQ(layered.GetStringList("S", "list"), (std::vector<std::string>{"a", "b"}));
    game.SetStringList("S", "list", {"g"});
    EXPECT_EQ(layered.GetStringList("S", "list"), std::vector<std::string>{"g"});
}

TEST_F(LayeredSettings, KeyValueListsMerge) {
    game.SetKeyValueList("S", {{"a", "1"}, {"b", "2"}});
    base.SetKeyValueList("S", {{"b", "base"}, {"c", "3"}, {"c", "4"}});
    auto merged = layered.GetKeyValueList("S");
    std::sort(merged.begin(), merged.end());
    EXPECT_EQ(merged, (std::vector<std::pair<std::string, std::string>>{
                          {"a", "1"}, {"b", "2"}, {"c", "3"}, {"c", "4"}}));
}

TEST_F(LayeredSettings, WritesAreRefusedWithAReportAndTheProgramGoesOn) {
    TempDir reports;
    CrashHandler::SetWriteDirectory(reports.path().string());
    base.SetIntValue("S", "k", 7);
    testing::internal::CaptureStderr();
    layered.SetIntValue("S", "k", 1);
    layered.DeleteValue("S", "k");
    EXPECT_TRUE(layered.AddToStringList("S", "k", "x"));
    EXPECT_FALSE(layered.RemoveFromStringList("S", "k", "x"));
    EXPECT_FALSE(layered.Save());
    layered.Clear();
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* text : {"Attempt to call SetIntValue() on layered settings interface\n",
                             "Attempt to call DeleteValue() on layered settings interface\n",
                             "Attempt to call AddToStringList() on layered settings interface\n",
                             "Attempt to call RemoveFromStringList() on layered settings interface\n",
                             "Attempting to save layered settings interface\n",
                             "Attempting to clear layered settings interface\n"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    s32 value = 0;
    EXPECT_TRUE(layered.GetIntValue("S", "k", &value));
    EXPECT_EQ(value, 7); // nothing reached the layers
}

TEST(HostSettings, GlobalStoreReadsTheBaseLayer) {
    static MemorySettingsInterface base;
    if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&base);
    Host::SetBaseStringSettingValue("Host", "name", "value");
    Host::SetBaseBoolSettingValue("Host", "flag", true);
    EXPECT_EQ(Host::GetBaseStringSettingValue("Host", "name"), "value");
    EXPECT_EQ(Host::GetStringSettingValue("Host", "missing", "dflt"), "dflt");
    EXPECT_TRUE(Host::GetBoolSettingValue("Host", "flag"));
    EXPECT_EQ(Host::GetBaseIntSettingValue("Host", "absent", 5), 5);
    EXPECT_TRUE(Host::GetBaseTinyStringSettingValue("Host", "name").equals("value"));
    EXPECT_TRUE(Host::ContainsBaseSettingValue("Host", "name"));
    Host::RemoveBaseSettingValue("Host", "name");
    EXPECT_FALSE(Host::ContainsBaseSettingValue("Host", "name"));

    MemorySettingsInterface game;
    game.SetBoolValue("Host", "flag", false);
    {
        auto lock = Host::LockSettings();
        Host::SetGameSettingsLayer(&game, lock);
    }
    EXPECT_FALSE(Host::GetBoolSettingValue("Host", "flag", true));
    EXPECT_TRUE(Host::GetBaseBoolSettingValue("Host", "flag"));
    {
        auto lock = Host::LockSettings();
        Host::SetGameSettingsLayer(nullptr, lock);
    }
    TempDir reports;
    CrashHandler::SetWriteDirectory(reports.path().string());
    // A second base layer is reported, and replaces the first when the program goes on.
    MemorySettingsInterface other;
    other.SetStringValue("Host", "name", "other");
    testing::internal::CaptureStderr();
    SetBaseSettingsLayer(&other);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Base layer has already been set"),
              std::string::npos);
    EXPECT_EQ(Host::GetBaseStringSettingValue("Host", "name"), "other");
    SetBaseSettingsLayer(&base);
}
