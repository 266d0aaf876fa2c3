// Binding capture: the rules on synthetic input streams (one button, a chord, an axis each way, a trigger
// resting at +1), and the whole capture through the input manager's intercept hook into a real INI file,
// read back from the file: the binding text written, the hook gone, the time-out writing nothing.
#include "core/FullscreenUI/FullscreenUIBindings.h"

#include "common/HostSettings.h"
#include "common/INISettingsInterface.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/Input/InputBindingTable.h"
#include "core/Input/InputManager.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

using FullscreenUI::BindingCapture;

InputBindingKey pad(u32 data, InputSubtype subtype = InputSubtype::Button) {
    return MakeInputBindingKey(InputSourceType::SDL, 0, subtype, data);
}

struct Event {
    InputBindingKey key;
    float value;
};

// Feeds the events; the index of the one that committed, -1 for none.
int feed(BindingCapture& c, const std::vector<Event>& events) {
    for (size_t i = 0; i < events.size(); ++i)
        if (c.Input(events[i].key, events[i].value) == BindingCapture::Step::Commit) return static_cast<int>(i);
    return -1;
}

TEST(BindingCaptureRules, OneButtonAlone) {
    BindingCapture c;
    const InputBindingKey a = pad(0);
    EXPECT_EQ(feed(c, {{a, 1.0f}, {a, 0.0f}}), 1);
    ASSERT_EQ(c.Keys().size(), 1u);
    EXPECT_EQ(c.Keys()[0].bits, a.bits);
}

TEST(BindingCaptureRules, AChordIsEveryInputPressedBeforeTheFirstRelease) {
    BindingCapture c;
    const InputBindingKey a = pad(0), b = pad(1);
    // A down, B down, A up: committed at A's release, A first.
    EXPECT_EQ(feed(c, {{a, 1.0f}, {b, 1.0f}, {b, 0.9f}, {a, 0.0f}}), 3);
    ASSERT_EQ(c.Keys().size(), 2u);
    EXPECT_EQ(c.Keys()[0].bits, a.bits);
    EXPECT_EQ(c.Keys()[1].bits, b.bits);
}

TEST(BindingCaptureRules, AxesTakeTheHalfTheyWerePushedTo) {
    struct Case {
        float push;
        InputModifier modifier;
    } cases[] = {{-1.0f, InputModifier::Negate}, {1.0f, InputModifier::None}, {-0.6f, InputModifier::Negate}};
    for (const Case& k : cases) {
        BindingCapture c;
        const InputBindingKey x = pad(2, InputSubtype::Axis);
        // Small moves before the push count for nothing; the release commits.
        EXPECT_EQ(feed(c, {{x, 0.1f}, {x, k.push}, {x, k.push}, {x, 0.0f}}), 3) << k.push;
        ASSERT_EQ(c.Keys().size(), 1u);
        EXPECT_EQ(c.Keys()[0].modifier, k.modifier) << k.push;
        EXPECT_EQ(c.Keys()[0].invert, 0u);
    }
}

TEST(BindingCaptureRules, ATriggerRestingHighIsInverted) {
    const InputBindingKey t = pad(4, InputSubtype::Axis);
    {
        BindingCapture c;
        // Resting at +1, pressed to 0, back to within 0.25 of its rest.
        EXPECT_EQ(feed(c, {{t, 1.0f}, {t, 0.6f}, {t, 0.0f}, {t, 0.5f}, {t, 0.8f}}), 4);
        ASSERT_EQ(c.Keys().size(), 1u);
        EXPECT_EQ(c.Keys()[0].invert, 1u);
        EXPECT_EQ(c.Keys()[0].modifier, InputModifier::None);
    }
    {
        BindingCapture c;
        // Down to -1 on the way: a full axis, still inverted.
        EXPECT_EQ(feed(c, {{t, 1.0f}, {t, 0.2f}, {t, -1.0f}, {t, 0.9f}}), 3);
        ASSERT_EQ(c.Keys().size(), 1u);
        EXPECT_EQ(c.Keys()[0].modifier, InputModifier::FullAxis);
        EXPECT_EQ(c.Keys()[0].invert, 1u);
    }
}

TEST(BindingCaptureRules, NothingBelowHalfWayIsTaken) {
    BindingCapture c;
    const InputBindingKey a = pad(0), x = pad(2, InputSubtype::Axis);
    EXPECT_EQ(feed(c, {{a, 0.4f}, {x, -0.3f}, {a, 0.0f}, {x, 0.0f}}), -1);
    EXPECT_TRUE(c.Keys().empty());
}

// The capture through the input manager: events go to the hook, the binding lands in a real INI file.
class CaptureIntoFile : public ::testing::Test {
protected:
    void SetUp() override {
        old_base = Host::GetBaseSettingsLayer();
        SetBaseSettingsLayer(&ini);
        FullscreenUI::S().settings_changed = false;
    }
    void TearDown() override {
        InputManager::RemoveInterceptHook();
        FullscreenUI::ExpireInputBinding(FullscreenUI::kBindingCaptureSeconds);
        FullscreenUI::S().game_settings_interface.reset();
        SetBaseSettingsLayer(old_base);
    }
    std::string file_text() {
        EXPECT_TRUE(ini.Save());
        std::ifstream in(ini.GetPath());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    qor_test::TempDir tmp{"fsui-bindings"};
    INISettingsInterface ini{tmp.file("base.ini")};
    SettingsInterface* old_base = nullptr;
};

TEST_F(CaptureIntoFile, AChordIsWrittenAndTheHookLeaves) {
    const InputBindingKey a = pad(0), b = pad(1);
    FullscreenUI::BeginInputBinding(&ini, InputBindingInfo::Type::Button, "Pad1", "Cross", "Cross");
    EXPECT_TRUE(FullscreenUI::IsInputBindingActive());
    EXPECT_EQ(FullscreenUI::GetInputBindingText().section, "Pad1");
    // Every event is the capture's, the ones that count and the others alike.
    EXPECT_TRUE(InputManager::ProcessInputEvent(a, 1.0f));
    EXPECT_TRUE(InputManager::ProcessInputEvent(b, 1.0f));
    EXPECT_TRUE(InputManager::ProcessInputEvent(a, 0.0f));
    EXPECT_FALSE(FullscreenUI::IsInputBindingActive());
    EXPECT_FALSE(InputManager::HasInterceptHook());
    const InputBindingKey keys[] = {a, b};
    const std::string expected = InputManager::BindingKeysToString(InputBindingInfo::Type::Button, keys, 2, false);
    std::string value;
    ASSERT_TRUE(ini.GetStringValue("Pad1", "Cross", &value));
    EXPECT_EQ(value, expected);
    EXPECT_NE(file_text().find("[Pad1]"), std::string::npos);
    EXPECT_TRUE(FullscreenUI::S().settings_changed);
}

TEST_F(CaptureIntoFile, TheTimeOutWritesNothing) {
    ini.SetStringValue("Pad1", "Circle", "old");
    FullscreenUI::BeginInputBinding(&ini, InputBindingInfo::Type::Button, "Pad1", "Circle", "Circle");
    EXPECT_FALSE(FullscreenUI::ExpireInputBinding(4.9));
    EXPECT_TRUE(FullscreenUI::IsInputBindingActive());
    EXPECT_TRUE(FullscreenUI::ExpireInputBinding(5.0));
    EXPECT_FALSE(FullscreenUI::IsInputBindingActive());
    EXPECT_FALSE(InputManager::HasInterceptHook());
    std::string value;
    ASSERT_TRUE(ini.GetStringValue("Pad1", "Circle", &value));
    EXPECT_EQ(value, "old");
    EXPECT_FALSE(FullscreenUI::S().settings_changed);
}

TEST_F(CaptureIntoFile, AnEditForAClosedGameStoreIsDropped) {
    auto& game = FullscreenUI::S().game_settings_interface;
    game = std::make_unique<INISettingsInterface>(tmp.file("SLUS-20946_1234ABCD.ini"));
    FullscreenUI::BeginInputBinding(game.get(), InputBindingInfo::Type::Button, "Pad1", "Square", "Square");
    // The game's settings page closes before the capture ends.
    game.reset();
    const InputBindingKey a = pad(3);
    InputManager::ProcessInputEvent(a, 1.0f);
    InputManager::ProcessInputEvent(a, 0.0f);
    EXPECT_FALSE(FullscreenUI::IsInputBindingActive());
    std::string value;
    EXPECT_FALSE(ini.GetStringValue("Pad1", "Square", &value)) << "landed in the global settings: " << value;
    EXPECT_FALSE(FullscreenUI::S().settings_changed);
}

} // namespace
