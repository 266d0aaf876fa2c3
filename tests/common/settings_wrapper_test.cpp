#include "common/MemorySettingsInterface.h"
#include "common/SettingsWrapper.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* s_names[] = {"Low", "Medium", "High", nullptr};

struct Record {
    s32 number = 5;
    u32 unsigned_number = 6;
    float ratio = 0.5f;
    bool flag = true;
    std::string name = "default";
    SmallString64 tiny{"tiny"};
    bool bit = false;
    s32 level = 1;

    void LoadSave(SettingsWrapper& wrap) {
        wrap.Entry("R", "number", number, number);
        wrap.Entry("R", "unsigned_number", unsigned_number, unsigned_number);
        wrap.Entry("R", "ratio", ratio, ratio);
        wrap.Entry("R", "flag", flag, flag);
        wrap.Entry("R", "name", name, name);
        wrap.Entry("R", "tiny", tiny, tiny.view());
        bit = wrap.BitBoolEntry("R", "bit", bit, bit);
        wrap.NamedEnumEntry("R", "level", level, s_names, level);
    }
};

} // namespace

TEST(SettingsWrapper, LoadSaveClearCycle) {
    MemorySettingsInterface si;
    Record record;
    SettingsLoadWrapper load(si);
    record.LoadSave(load);
    EXPECT_EQ(record.number, 5);
    EXPECT_EQ(record.name, "default");
    EXPECT_TRUE(record.tiny.equals("tiny"));
    EXPECT_EQ(record.level, 1);

    SettingsSaveWrapper save(si);
    record.LoadSave(save);
    std::string text;
    EXPECT_TRUE(si.GetStringValue("R", "level", &text));
    EXPECT_EQ(text, "Medium");
    EXPECT_TRUE(si.ContainsValue("R", "tiny"));
    EXPECT_EQ(si.GetKeyValueList("R").size(), 8u);

    SettingsClearWrapper clear(si);
    // The bit entries hand back the default, which is the member itself: the record stays as it was.
    record.bit = true;
    record.LoadSave(clear);
    EXPECT_TRUE(record.bit);
    EXPECT_TRUE(si.GetKeyValueList("R").empty());
}

TEST(SettingsWrapper, BitBoolReadsParseBoolWords) {
    MemorySettingsInterface si;
    si.SetStringValue("R", "bit", "yes");
    si.SetStringValue("R", "number", "not a number");
    Record record;
    SettingsLoadWrapper load(si);
    record.LoadSave(load);
    EXPECT_TRUE(record.bit);
    EXPECT_EQ(record.number, 5);
}

TEST(SettingsWrapper, NamedEnumsAreCaseSensitive) {
    MemorySettingsInterface si;
    si.SetStringValue("R", "level", "high");
    Record record;
    LogCapture log;
    SettingsLoadWrapper load(si);
    record.LoadSave(load);
    EXPECT_EQ(record.level, 1);
    EXPECT_TRUE(log.contains("(LoadSettings) Warning: Unrecognized value 'high' on key 'level'"));
    EXPECT_TRUE(log.contains("\tUsing the default setting of 'Medium'."));

    si.SetStringValue("R", "level", "High");
    LogCapture quiet;
    record.LoadSave(load);
    EXPECT_EQ(record.level, 2);
    EXPECT_TRUE(quiet.lines().empty());
}

TEST(SettingsWrapper, OutOfRangeEnumSavesTheDefaultName) {
    MemorySettingsInterface si;
    SettingsSaveWrapper save(si);
    s32 value = 7;
    save.NamedEnumEntry("R", "level", value, s_names, 2);
    std::string text;
    si.GetStringValue("R", "level", &text);
    EXPECT_EQ(text, "High");
}
