#include "common/MemorySettingsInterface.h"

#include <gtest/gtest.h>

TEST(MemorySettings, SettersWriteTheirTexts) {
    MemorySettingsInterface si;
    si.SetBoolValue("S", "b", true);
    si.SetFloatValue("S", "f", 1.5f);
    si.SetFloatValue("S", "tiny", 0.0000001f);
    si.SetDoubleValue("S", "d", -2.25);
    si.SetIntValue("S", "i", -7);
    si.SetUIntValue("S", "u", 4000000000u);
    std::string text;
    const std::pair<const char*, const char*> expect[] = {
        {"b", "1"},         {"f", "1.500000"}, {"tiny", "0.000000"},
        {"d", "-2.250000"}, {"i", "-7"},       {"u", "4000000000"},
    };
    for (const auto& [key, value] : expect) {
        ASSERT_TRUE(si.GetStringValue("S", key, &text));
        EXPECT_EQ(text, value) << key;
    }
    bool b = false;
    float f = 9.0f;
    EXPECT_TRUE(si.GetBoolValue("S", "b", &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(si.GetFloatValue("S", "tiny", &f));
    EXPECT_EQ(f, 0.0f);
}

TEST(MemorySettings, NamesAreCaseSensitiveAndFailedConversionsLeaveTheOutput) {
    MemorySettingsInterface si;
    si.SetStringValue("Sec", "Key", "word");
    std::string text;
    EXPECT_FALSE(si.GetStringValue("sec", "Key", &text));
    EXPECT_FALSE(si.GetStringValue("Sec", "key", &text));
    s32 value = 42;
    EXPECT_FALSE(si.GetIntValue("Sec", "Key", &value));
    EXPECT_EQ(value, 42);
}

TEST(MemorySettings, StringListsKeepTheirOrder) {
    MemorySettingsInterface si;
    EXPECT_TRUE(si.AddToStringList("S", "k", "one"));
    EXPECT_TRUE(si.AddToStringList("S", "k", "two"));
    EXPECT_FALSE(si.AddToStringList("S", "k", "one"));
    EXPECT_TRUE(si.AddToStringList("S", "k", "ONE"));
    EXPECT_EQ(si.GetStringList("S", "k"), (std::vector<std::string>{"one", "two", "ONE"}));
    std::string first;
    si.GetStringValue("S", "k", &first);
    EXPECT_EQ(first, "one");
    si.SetStringValue("S", "k", "only");
    EXPECT_EQ(si.GetStringList("S", "k"), std::vector<std::string>{"only"});
    si.SetStringList("S", "k", {"x", "y"});
    EXPECT_EQ(si.GetStringList("S", "k"), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(si.RemoveFromStringList("S", "k", "X"));
    EXPECT_TRUE(si.RemoveFromStringList("S", "k", "x"));
    EXPECT_EQ(si.GetStringList("S", "k"), std::vector<std::string>{"y"});
}

TEST(MemorySettings, SectionsAndEmptiness) {
    MemorySettingsInterface si;
    EXPECT_TRUE(si.IsEmpty());
    EXPECT_FALSE(si.RemoveFromStringList("Missing", "k", "x"));
    EXPECT_FALSE(si.IsEmpty());
    si.RemoveEmptySections();
    EXPECT_TRUE(si.IsEmpty());

    si.SetIntValue("S", "a", 1);
    si.SetIntValue("S", "b", 2);
    EXPECT_TRUE(si.ContainsValue("S", "a"));
    si.DeleteValue("S", "a");
    EXPECT_FALSE(si.ContainsValue("S", "a"));
    si.ClearSection("S");
    EXPECT_FALSE(si.ContainsValue("S", "b"));
    EXPECT_TRUE(si.IsEmpty());

    si.SetKeyValueList("KV", {{"k", "1"}, {"k", "2"}, {"j", "3"}});
    auto list = si.GetKeyValueList("KV");
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::pair<std::string, std::string>>{{"j", "3"}, {"k", "1"}, {"k", "2"}}));
}

TEST(MemorySettings, SaveAlwaysFails) {
    MemorySettingsInterface si;
    si.SetIntValue("S", "a", 1);
    Error error;
    EXPECT_FALSE(si.Save(&error));
    EXPECT_EQ(error.GetDescription(), "Memory settings cannot be saved.");
    EXPECT_TRUE(si.ContainsValue("S", "a"));
}
