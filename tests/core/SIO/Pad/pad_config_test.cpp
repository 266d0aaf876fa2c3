/*
 * Checks the pad settings layer against an in-memory settings store, from section names and
 * controller types to the defaults, generic bindings and profile list. Each settings test builds
 * its own store, lets the Pad functions write to it, and reads the result back by section and key.
 * Values planted beforehand show what the functions remove, and keys that must be absent are
 * checked as well as those that must be present. The profile test is the one that touches the disk
 * and a global folder path, which it puts back at the end.
 */
#include "core/SIO/Pad/PadConfig.h"

#include "common/EmuFolders.h"
#include "common/MemorySettingsInterface.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Slots count from 0 while section names count from 1, so slot 7 is "Pad8". Only slot 0 starts
// with a controller.
TEST(PadConfig, SectionsTypesAndDefaults) {
    EXPECT_EQ(Pad::GetConfigSectionName(7), "Pad8");
    EXPECT_EQ(Pad::DefaultControllerTypeFor(0), Pad::ControllerType::DualShock2);
    for (u32 slot = 1; slot < 8; ++slot)
        EXPECT_EQ(Pad::DefaultControllerTypeFor(slot), Pad::ControllerType::NotConnected);
    // Names match by exact case: "DualShock2" is found further down, this spelling is not.
    EXPECT_EQ(Pad::FindControllerType("dualshock2"), nullptr);
    // The six types have the values 0 to 5, so 6 is the first value past the end and must give
    // null.
    EXPECT_EQ(Pad::FindControllerType(static_cast<Pad::ControllerType>(6)), nullptr);
    const char* names[] = {"None", "DualShock2", "Guitar", "Dialer", "Twister", "ButtonPanel"};
    const auto list = Pad::ListControllerTypes();
    ASSERT_EQ(list.size(), 6u);
    // Position in the list, enum value and name have to agree: index 2 is "Guitar" in all three.
    // Reordering one without the others fails here.
    for (u32 i = 0; i < 6; ++i) {
        const PadControllerTypeInfo* info = Pad::FindControllerType(names[i]);
        ASSERT_NE(info, nullptr) << names[i];
        EXPECT_EQ(static_cast<u32>(info->type), i);
        EXPECT_STREQ(list[i].first, names[i]);
    }
}

TEST(PadConfig, DefaultConfigurationOfAnEmptyStore) {
    MemorySettingsInterface si;
    // Planted so that the check near the end can show that writing the defaults also removes an
    // old LED colour.
    si.SetStringValue("SDLExtra", "Player0LED", "#ff0000");
    Pad::SetDefaultConfig(si);
    std::string type;
    ASSERT_TRUE(si.GetStringValue("Pad1", "Type", &type));
    EXPECT_EQ(type, "DualShock2");
    float f = 0;
    ASSERT_TRUE(si.GetFloatValue("Pad1", "PressureModifier", &f));
    EXPECT_FLOAT_EQ(f, 0.5f);
    ASSERT_TRUE(si.GetFloatValue("Pad1", "AxisScale", &f));
    EXPECT_FLOAT_EQ(f, 1.33f);
    // Starts at a value the defaults do not use, so the 0 below must have come from the store.
    s32 invert = -1;
    ASSERT_TRUE(si.GetIntValue("Pad1", "InvertL", &invert));
    EXPECT_EQ(invert, 0);
    std::string binding;
    ASSERT_TRUE(si.GetStringValue("Pad1", "Cross", &binding));
    EXPECT_EQ(binding, "Keyboard/K");
    ASSERT_TRUE(si.GetStringValue("Pad1", "LUp", &binding));
    EXPECT_EQ(binding, "Keyboard/W");
    EXPECT_FALSE(si.ContainsValue("Pad1", "Pressure"));
    EXPECT_FALSE(si.ContainsValue("Pad1", "Analog")); // the keyboard table has no System key
    EXPECT_FALSE(si.ContainsValue("Pad1", "LargeMotor"));
    // The other seven sections hold the type and nothing else; a stray default binding would raise
    // the key count above one.
    for (u32 slot = 1; slot < 8; ++slot) {
        const std::string section = Pad::GetConfigSectionName(slot);
        const auto keys = si.GetKeyValueList(section.c_str());
        ASSERT_EQ(keys.size(), 1u) << section;
        EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"Type", "None"}));
    }
    bool b = true;
    ASSERT_TRUE(si.GetBoolValue("InputSources", "DInput", &b));
    EXPECT_FALSE(b);
    ASSERT_TRUE(si.GetBoolValue("InputSources", "Mouse", &b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(si.ContainsValue("SDLExtra", "Player0LED"));
    ASSERT_TRUE(si.GetFloatValue("Pad", "PointerXScale", &f));
    EXPECT_FLOAT_EQ(f, 8.0f);
}

TEST(PadConfig, HotkeyDefaults) {
    MemorySettingsInterface si;
    Pad::SetDefaultHotkeyConfig(si);
    // The count catches an added or dropped hotkey, while the few entries below check the spelling
    // of chords, whose keys are joined by " & ".
    EXPECT_EQ(si.GetKeyValueList("Hotkeys").size(), 21u);
    const std::pair<const char*, const char*> some[] = {
        {"ToggleFullscreen", "Keyboard/Alt & Keyboard/Return"},
        {"GSDumpMultiFrame", "Keyboard/Control & Keyboard/Shift & Keyboard/F8"},
        {"ZoomIn", "Keyboard/Control & Keyboard/Plus"},
        {"HoldTurbo", "Keyboard/Period"}};
    for (const auto& [name, binding] : some) {
        std::string value;
        ASSERT_TRUE(si.GetStringValue("Hotkeys", name, &value)) << name;
        EXPECT_EQ(value, binding);
    }
}

TEST(PadConfig, EmptyMappingDeletesMappedBindingsAndMotors) {
    MemorySettingsInterface si;
    Pad::SetDefaultConfig(si);
    si.SetStringValue("Pad1", "LargeMotor", "SDL-0/LargeMotor");
    si.SetStringValue("Pad1", "SmallMotor", "SDL-0/SmallMotor");
    si.SetStringValue("Pad1", "Pressure", "Keyboard/P");
    // The call returns false for an empty mapping, yet it still deletes the bindings that have a
    // generic code, motors included.
    EXPECT_FALSE(Pad::WriteGenericBindings(si, 0, {}));
    EXPECT_FALSE(si.ContainsValue("Pad1", "Cross"));
    EXPECT_FALSE(si.ContainsValue("Pad1", "LargeMotor"));
    EXPECT_FALSE(si.ContainsValue("Pad1", "SmallMotor"));
    EXPECT_TRUE(si.ContainsValue("Pad1", "Pressure")); // no generic code: never touched
    // An unknown type gives no list of bindings to fill, so even a usable mapping writes nothing.
    si.SetStringValue("Pad2", "Type", "Nonsense");
    EXPECT_FALSE(Pad::WriteGenericBindings(si, 1, {{GenericInputBinding::Cross, "SDL-0/A"}}));
    EXPECT_FALSE(si.ContainsValue("Pad2", "Cross"));
}

TEST(PadConfig, ProfileNamesAreSortedIniTitles) {
    qor_test::TempDir dir;
    for (const char* name : {"b.ini", "a.ini", "c.txt"})
        std::ofstream(dir.file(name)) << "[Pad]\n";
    // The folder path is global to the process. The checks in between are EXPECTs, which do not
    // leave the function, so a failed one still reaches the line that restores it.
    const std::string saved = EmuFolders::InputProfiles;
    EmuFolders::InputProfiles = dir.path().string();
    EXPECT_EQ(Pad::GetInputProfileNames(), (std::vector<std::string>{"a", "b"}));
    // A folder that does not exist gives an empty list.
    EmuFolders::InputProfiles = (dir / "missing").string();
    EXPECT_TRUE(Pad::GetInputProfileNames().empty());
    EmuFolders::InputProfiles = saved;
}

} // namespace
