// The Controllers and Hotkeys pages over real INI files: the pad headings with and without multitap, the
// controller type dialog of a multitap slot, the macro binds list, the input-source switches, the USB ports
// and the 64 hotkey rows under their categories.
#include "tests/core/ImGui/settings/input_page_test.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/row_blocks.h"
#include "core/ImGui/settings/settings_pages.h"
#include "core/USB/USB.h"
#include "core/USB/backends/UsbHostDeviceSettings.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace settings_test;

// The static draw functions are what page_frame and press call to draw the page. pad_headings and
// rows_under read only what recorder_ holds, so a frame has to be drawn with the recorder
// installed before either of them means anything.
class ControllerPage : public InputPageTest {
protected:
    static void draw() { FullscreenUI::DrawControllerSettingsPage(); }
    static void hotkeys() { FullscreenUI::DrawHotkeySettingsPage(); }
    // The open choice dialog drawn as a window (a popup opens over two frames).
    void draw_choice() {
        frame([] { ImGuiFullscreen::DrawChoiceDialog(); });
        frame([] { ImGuiFullscreen::DrawChoiceDialog(); });
    }

    std::vector<std::string> pad_headings() const {
        std::vector<std::string> out;
        // A pad's own heading begins with the prefix and names neither a macro nor a settings
        // block: "Controller Port 1A" is kept, "Controller Port 1A Macros" and "Controller Port 1
        // Settings" are dropped. The order drawn is kept.
        for (const std::string& h : labels(RowKind::Heading))
            if (h.rfind("Controller Port ", 0) == 0 && h.find("Macros") == std::string::npos &&
                h.find("Settings") == std::string::npos)
                out.push_back(h);
        return out;
    }

    // The rows drawn between the heading `from` and the next heading.
    std::vector<std::string> rows_under(const std::string& from) const {
        // The title has to match exactly, so "Controller Port 1" does not also collect the rows of
        // "Controller Port 1 Settings". A heading that was not drawn gives an empty list, the same
        // as one with no rows.
        std::vector<std::string> out;
        bool in = false;
        for (const RowRecord& r : recorder_.rows) {
            if (r.kind == RowKind::Heading) {
                // Leaving at the next heading, whatever its title, means that only the first block
                // counts when a title is drawn twice, as "System" is on the Hotkeys page.
                if (in) break;
                in = StripIcon(r.title) == from;
                continue;
            }
            if (in) out.push_back(StripIcon(r.title));
        }
        return out;
    }
};

TEST_F(ControllerPage, PadHeadingsFollowTheMultitapSwitches) {
    struct Case {
        bool port1, port2;
        std::vector<std::string> headings;
    };
    const Case cases[] = {
        {false, false, {"Controller Port 1", "Controller Port 2"}},
        {true,
         false,
         {"Controller Port 1A", "Controller Port 1B", "Controller Port 1C", "Controller Port 1D",
          "Controller Port 2"}},
        {true,
         true,
         {"Controller Port 1A", "Controller Port 1B", "Controller Port 1C", "Controller Port 1D",
          "Controller Port 2A", "Controller Port 2B", "Controller Port 2C", "Controller Port 2D"}},
    };
    // Each pass writes both switches, so no case inherits a value from the one before. The rows
    // still recorded after the loop are those of the last case, with both multitaps on, and the
    // macro checks below read them.
    for (const Case& c : cases) {
        base().SetBoolValue("Pad", "MultitapPort1", c.port1);
        base().SetBoolValue("Pad", "MultitapPort2", c.port2);
        page_frame(draw);
        EXPECT_EQ(pad_headings(), c.headings);
    }
    // The first slot's macros carry its name; slots without bindings ("None") have no macros.
    const std::vector<std::string> all = labels(RowKind::Heading);
    EXPECT_NE(std::find(all.begin(), all.end(), "Controller Port 1A Macros"), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), "Controller Port 1B Macros"), all.end());
}

TEST_F(ControllerPage, TheSwitchWritesItsKeyAndTheSlotsAppearOnTheNextFrame) {
    // The press draws a frame of its own, and the key is written while that frame is being drawn.
    // The slots are therefore looked for only after a further page_frame.
    ASSERT_TRUE(press("Multitap on Console Port 2", draw));
    EXPECT_EQ(on_disk("Pad", "MultitapPort2"), "true");
    EXPECT_TRUE(FullscreenUI::S().settings_changed);
    page_frame(draw);
    // Port 2 is drawn after port 1 and slot D is a port's last, so the last pad heading tells
    // whether the switch took effect: it would be "Controller Port 2" with the multitap off.
    EXPECT_EQ(pad_headings().back(), "Controller Port 2D");
}

// The headings run 1A, 1B, 1C, 1D, but the stored pad numbers do not follow them: slot 1B is Pad3.
// Both the dialog's title and the section written have to use that number, and Pad2 must stay
// untouched.
TEST_F(ControllerPage, PortOneSlotBIsPadThreeInTheTypeDialog) {
    base().SetBoolValue("Pad", "MultitapPort1", true);
    page_frame(draw);
    // Port 1B is the second "Controller Type" row; press it through its heading's order.
    std::vector<std::string> types;
    for (const RowRecord& r : recorder_.rows)
        if (StripIcon(r.title) == "Controller Type") types.push_back(r.summary);
    // Stops the test before types[0] and types[1] are read if fewer than two type rows were drawn.
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[0], "DualShock 2");
    EXPECT_EQ(types[1], "Not Connected");

    // Port 1B's row is the second of that label.
    class NthPress : public ImGuiFullscreen::RowObserver {
    public:
        // Answering true presses the row. Rows with other titles do not count, so with port 1's
        // slots the type rows give 1A: 1, no; 1B: 2, press; 1C: 3, no. The count is not reset
        // between frames, so one object presses a row once.
        bool OnRow(const RowRecord& row) override {
            if (StripIcon(row.title) != "Controller Type") return false;
            return ++seen == 2;
        }
        int seen = 0;
    } nth;
    // Only one observer is installed at a time, so recorder_ sees nothing of the next frame. It
    // has to be put back before rows are read again and before nth, a local object, goes out of
    // scope.
    ImGuiFullscreen::SetRowObserver(&nth);
    page_frame(draw);
    ImGuiFullscreen::SetRowObserver(&recorder_);
    ASSERT_TRUE(ImGuiFullscreen::IsChoiceDialogOpen());
    draw_choice();
    EXPECT_NE(ImGui::FindWindowByName("Port 3 Controller Type##choice_dialog"), nullptr);
    // "[x]" marks the current choice, here "Not Connected" because Pad3 has no stored type.
    // Counting from 0, entry 2 chosen below is "Guitar".
    EXPECT_EQ(choice_texts(), (std::vector<std::string>{"Not Connected [x]", "DualShock 2", "Guitar",
                                                        "Dialer", "Twister", "Button Controller"}));
    ImGuiFullscreen::ChooseFromChoiceDialog(2);
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_EQ(on_disk("Pad3", "Type"), "Guitar");
    EXPECT_EQ(on_disk("Pad2", "Type"), std::nullopt);
    page_frame(draw);
    const std::vector<std::string> headings = labels(RowKind::Heading);
    // Slot 1B had no macros while it was not connected. With a type that has bindings its macro
    // heading appears on the next frame.
    EXPECT_NE(std::find(headings.begin(), headings.end(), "Controller Port 1B Macros"), headings.end());
}

TEST_F(ControllerPage, AnUnknownTypeShowsUnknownAndNothingBelowIt) {
    base().SetStringValue("Pad1", "Type", "NoSuchPad");
    page_frame(draw);
    // The type row has to remain even when the stored name matches no known type, since it is the
    // row through which another type can be picked. Mapping, bindings and the rest depend on a
    // known type and are left out.
    EXPECT_EQ(rows_under("Controller Port 1"), (std::vector<std::string>{"Controller Type"}));
    EXPECT_EQ(row("Controller Type")->summary, "Unknown");
    EXPECT_EQ(row("Automatic Mapping"), nullptr);
}

TEST_F(ControllerPage, MacroBindsJoinInTheOrderCheckedAndTheLastUncheckDeletesTheKey) {
    ASSERT_TRUE(press("Macro Button 1", draw));
    // The press unfolds the macro during its own frame, so the rows beneath it are read from the
    // next one. With nothing stored, the binds show "-" and the frequency shows "Disabled".
    page_frame(draw);
    ASSERT_NE(row("Buttons"), nullptr);
    EXPECT_EQ(row("Buttons")->value, "-");
    EXPECT_NE(row("Trigger"), nullptr);
    EXPECT_EQ(row("Frequency")->value, "Disabled");

    ASSERT_TRUE(press("Buttons", draw));
    ASSERT_TRUE(ImGuiFullscreen::IsChoiceDialogOpen());
    const std::vector<std::string> texts = choice_texts();
    // Buttons and half axes only: the motors are left out.
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Large (Low Frequency) Motor"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "L2 (Left Trigger)"), texts.end());
    // Each choice in this dialog toggles one bind and is stored at once, without a confirming
    // step. The names are joined with " & ", so the two choices give "Cross & Circle".
    ImGuiFullscreen::ChooseFromChoiceDialog(choice_index("Cross"));
    ImGuiFullscreen::ChooseFromChoiceDialog(choice_index("Circle"));
    EXPECT_TRUE(ImGuiFullscreen::IsChoiceDialogOpen()); // it stays open for more
    EXPECT_EQ(on_disk("Pad1", "Macro1Binds"), "Cross & Circle");
    page_frame(draw);
    EXPECT_NE(row("Buttons")->value, "-");

    // Unchecking the first name takes its separator along: "Cross & Circle" becomes "Circle".
    // Unchecking the last removes the key itself, so on_disk answers nullopt and not an empty
    // string.
    ImGuiFullscreen::ChooseFromChoiceDialog(choice_index("Cross"));
    EXPECT_EQ(on_disk("Pad1", "Macro1Binds"), "Circle");
    ImGuiFullscreen::ChooseFromChoiceDialog(choice_index("Circle"));
    EXPECT_EQ(on_disk("Pad1", "Macro1Binds"), std::nullopt);
    // Choosing an entry does not close this dialog, so it is closed here before the page is
    // pressed again.
    ImGuiFullscreen::CloseChoiceDialog();

    // Folding it again hides its rows.
    ASSERT_TRUE(press("Macro Button 1", draw));
    page_frame(draw);
    EXPECT_EQ(row("Buttons"), nullptr);
}

TEST_F(ControllerPage, AStoredFrequencyShowsItsFrames) {
    base().SetIntValue("Pad1", "Macro2Frequency", 12);
    base().SetStringValue("Pad1", "Macro2Binds", "Cross & NotAButton");
    ASSERT_TRUE(press("Macro Button 2", draw));
    page_frame(draw);
    EXPECT_EQ(row("Frequency")->value, "12 Frames");
    // A name the type does not define is still shown.
    EXPECT_NE(row("Buttons")->value.find("NotAButton"), std::string::npos);
    // Folds macro 2 again, leaving it as the test found it.
    ASSERT_TRUE(press("Macro Button 2", draw));
}

TEST_F(ControllerPage, TheFrequencyRowOpensItsOwnPopupPerMacro) {
    ASSERT_TRUE(press("Macro Button 3", draw));
    // Each unfolded macro has a row with this label. Macro 3 is the only one unfolded here, so the
    // label alone is enough to reach its row.
    ASSERT_TRUE(press("Frequency", draw));
    // A popup takes two frames to open, so its window is looked for after the second.
    page_frame(draw);
    page_frame(draw);
    bool found = false;
    for (ImGuiWindow* w : GImGui->Windows) {
        const std::string name = w->Name;
        // ImGui keeps the part of a name after "##" as identity without showing it. That suffix is
        // 19 characters long, and the size check both keeps the subtraction from wrapping and asks
        // for a visible title before it. ImGui also keeps windows that are no longer drawn, so the
        // match counts only if the window is active.
        if (name.size() > 19 && name.compare(name.size() - 19, 19, "##macro_3_frequency") == 0)
            found = w->Active;
    }
    EXPECT_TRUE(found) << "the popup of macro 3 is open";
    // The popup is drawn by the page's own draw function, so its OK button is pressed like any row
    // of the page.
    ASSERT_TRUE(press("OK", draw));
    page_frame(draw);
    // The flag asks about any popup instead of one by name, so this fails if the OK button left
    // one open.
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    ASSERT_TRUE(press("Macro Button 3", draw));
}

TEST_F(ControllerPage, InputSourceRowsFollowTheirSwitchesFromTheNextFrame) {
    page_frame(draw);
    EXPECT_TRUE(row("Enhanced Mode for Newer Controllers")->enabled);
    EXPECT_TRUE(row("Enable SDL Raw Input")->enabled);
    EXPECT_EQ(row("Enable XInput Input Source")->value, "Off");
    // No key is stored yet and the switch counts as on, so the first press writes "false". XInput
    // starts as off, and the same kind of press further down writes "true".
    ASSERT_TRUE(press("Enable SDL Input Source", draw));
    EXPECT_EQ(on_disk("InputSources", "SDL"), "false");
    page_frame(draw);
    EXPECT_FALSE(row("Enhanced Mode for Newer Controllers")->enabled);
    EXPECT_FALSE(row("Enable SDL Raw Input")->enabled);
    // The LED row follows the enhanced-mode key, not the SDL key.
    EXPECT_TRUE(row("Enable Controller Player LED")->enabled);
    // Written straight to the store, because the row that holds this key is disabled while SDL is
    // off.
    base().SetBoolValue("InputSources", "SDLControllerEnhancedMode", false);
    page_frame(draw);
    EXPECT_FALSE(row("Enable Controller Player LED")->enabled);
    // XInput is not started on this platform, but its switch still stores the key.
    ASSERT_TRUE(press("Enable XInput Input Source", draw));
    EXPECT_EQ(on_disk("InputSources", "XInput"), "true");
}

TEST_F(ControllerPage, PerGameTheSwitchesWriteTheGamesFile) {
    open_game_store("SLUS-20062_000000AB.ini");
    ASSERT_TRUE(press("Multitap on Console Port 1", draw));
    // The last argument makes on_disk read the game's file instead of the base file. The next
    // check shows that the base file did not receive the key as well.
    EXPECT_EQ(on_disk("Pad", "MultitapPort1", true), "true");
    EXPECT_EQ(on_disk("Pad", "MultitapPort1"), std::nullopt);
    EXPECT_TRUE(FullscreenUI::S().game_settings_changed);
    page_frame(draw);
    // Only the LED switch has a third state.
    EXPECT_EQ(row("Enable Controller Player LED")->value, "Unset");
    // The game's file holds no SDL key either, but a two-state switch shows the value in effect,
    // here "On", rather than "Unset".
    EXPECT_EQ(row("Enable SDL Input Source")->value, "On");
}

TEST_F(ControllerPage, UsbPortsWithoutADeviceShowOnlyTheirType) {
    page_frame(draw);
    EXPECT_EQ(rows_under("USB Port 1"), (std::vector<std::string>{"Device Type"}));
    EXPECT_EQ(rows_under("USB Port 2"), (std::vector<std::string>{"Device Type"}));
    EXPECT_EQ(row("Device Type")->summary, "Not Connected");
    // Both ports have a row with this label. The dialog's title and the USB1 key written below
    // show that the press reached port 1's.
    ASSERT_TRUE(press("Device Type", draw));
    draw_choice();
    EXPECT_NE(ImGui::FindWindowByName("Port 1 Device##choice_dialog"), nullptr);
    ASSERT_FALSE(choice_texts().empty());
    // Only the first entry is fixed here. What follows it depends on the device kinds registered
    // in the process, and other tests add some.
    EXPECT_EQ(choice_texts().front(), "Not Connected [x]");
    ImGuiFullscreen::ChooseFromChoiceDialog(0);
    // Choosing "Not Connected" stores the word "None" and does not delete the key.
    EXPECT_EQ(on_disk("USB1", "Type"), "None");
}

TEST_F(ControllerPage, TheHotkeysPageHas64RowsUnderTheirCategories) {
    page_frame(hotkeys);
    EXPECT_EQ(labels(RowKind::Button).size(), 64u);
    const std::vector<std::string> headings = labels(RowKind::Heading);
    // "System" is expected twice: its hotkeys are drawn in two separate runs, and each run has its
    // own heading instead of being merged into one.
    EXPECT_EQ(headings, (std::vector<std::string>{"Navigation", "Speed", "System", "Save States", "Audio",
                                                  "System", "Graphics"}));
    EXPECT_NE(row("Shut Down Virtual Machine"), nullptr);
    EXPECT_NE(row("Toggle Turbo / Fast Forward"), nullptr);
    EXPECT_EQ(row("Toggle Pause")->value, "");
    base().SetStringValue("Hotkeys", "TogglePause", "Keyboard/Space");
    page_frame(hotkeys);
    EXPECT_EQ(row("Toggle Pause")->value, "Keyboard/Space");
}

TEST_F(ControllerPage, PerGameTheHotkeyRowsShowTheGamesBindings) {
    base().SetStringValue("Hotkeys", "TogglePause", "Keyboard/Space");
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    // The two files hold different keys for the same hotkey, so the value shown tells which file
    // the row reads.
    game->SetStringValue("Hotkeys", "TogglePause", "Keyboard/P");
    page_frame(hotkeys);
    EXPECT_EQ(labels(RowKind::Button).size(), 64u);
    EXPECT_EQ(row("Toggle Pause")->value, "Keyboard/P");
}

} // namespace

namespace {

using namespace settings_test;

TEST(RowBlocks, ABlockIsDrawnWithinOneViewOfTheView) {
    struct Case {
        float top, height, scroll, view;
        bool near;
    };
    // The band reaches one view above and one below what is visible. With scroll 0 and view 500 it
    // ends at 1000, so a top at 1000 is near and 1001 is not. With scroll 1000 it starts at 500:
    // 100 + 400 just reaches it, 100 + 399.5 does not. The last block has both ends outside the
    // band of 1500 to 3000 but covers it, so it must count as near.
    const Case cases[] = {
        {0, 100, 0, 500, true},          // in view
        {900, 100, 0, 500, true},        // below, within one view
        {1000, 100, 0, 500, true},       // its top on the band's edge
        {1001, 100, 0, 500, false},      // further below
        {100, 400, 1000, 500, true},     // above, its end on the band's edge
        {100, 399.5f, 1000, 500, false}, // further above
        {0, 5000, 2000, 500, true},      // longer than the view, around it
    };
    for (const Case& c : cases)
        EXPECT_EQ(FullscreenUI::BlockNearView(c.top, c.height, c.scroll, c.view), c.near)
            << c.top << " " << c.height << " " << c.scroll << " " << c.view;
}

class ControllerPageLayout : public InputPageTest {
protected:
    // The page in the test window; answers where its rows end and the last item drawn.
    std::pair<float, ImGuiID> draw_page() {
        std::pair<float, ImGuiID> out;
        // Both values are read inside the draw function because they belong to the window being
        // drawn. The cursor position includes the scroll offset, so the end of the rows can be
        // compared between frames scrolled differently.
        page_frame([&] {
            FullscreenUI::DrawControllerSettingsPage();
            out = {ImGui::GetCursorPosY(), ImGui::GetItemID()};
        });
        return out;
    }
};

TEST_F(ControllerPageLayout, FarBlocksKeepTheirSpaceWithoutBeingDrawn) {
    base().SetBoolValue("Pad", "MultitapPort1", true);
    base().SetBoolValue("Pad", "MultitapPort2", true);
    // Pad1 is left out because it already has a type by default. With these seven, every slot has
    // bindings, and the page is much longer than the view.
    for (const char* section : {"Pad2", "Pad3", "Pad4", "Pad5", "Pad6", "Pad7", "Pad8"})
        base().SetStringValue(section, "Type", "DualShock2");
    // With the recorder every row is drawn (and measured).
    const auto full = draw_page();
    // Blocks are skipped only while no observer is installed. The full frame had to come first,
    // since the skipped blocks take their space from the heights measured there.
    ImGuiFullscreen::SetRowObserver(nullptr);
    const auto top = draw_page();
    EXPECT_EQ(top.first, full.first) << "the skipped blocks keep their height";
    EXPECT_NE(top.second, full.second) << "the last port's rows are far below the view and not drawn";
    // This only sets a target, which ImGui applies and clamps to the scroll range when the window
    // next begins, so asking for the full height ends at the bottom. The first draw after it is
    // thrown away and the second is measured.
    ImGui::SetScrollY(ImGui::FindWindowByName("settings_page_test"), top.first);
    draw_page();
    const auto bottom = draw_page();
    EXPECT_EQ(bottom.first, full.first);
    EXPECT_EQ(bottom.second, full.second) << "scrolled to the end, the last port's rows are drawn";
    ImGuiFullscreen::SetRowObserver(&recorder_);
}

} // namespace

namespace {

using namespace settings_test;

// A device type of the test's own (no type ships): two subtypes, three bindings and one setting each.
constexpr const char* kWheelSubtypes[] = {"Type A", "Type B"};
// The first name forms the stored key and the second is the row's label: "Horn" is stored as
// TestWheel_Horn, while "Gas" is shown as "Gas Pedal".
constexpr InputBindingInfo kWheelBindings[] = {
    {"Steer", "Steering", nullptr, InputBindingInfo::Type::HalfAxis, 0, GenericInputBinding::Unknown},
    {"Gas", "Gas Pedal", nullptr, InputBindingInfo::Type::HalfAxis, 1, GenericInputBinding::Unknown},
    {"Horn", "Horn", nullptr, InputBindingInfo::Type::Button, 2, GenericInputBinding::Unknown},
};
const SettingDescriptor kWheelSettings[] = {
    {SettingDescriptor::Type::Boolean, "ForceFeedback", "Force Feedback", "true", nullptr, nullptr, nullptr,
     "Drives the wheel's motor."},
};

// Both subtypes give the same bindings and settings, since the subtype argument is ignored. The
// spans refer to constant arrays at namespace scope, so they stay valid after the calls return.
// Create answers null because these tests use the kind only for what the page lists.
class TestWheel final : public UsbDeviceKind {
public:
    const char* DisplayName() const override { return "Test Wheel"; }
    const char* ConfigName() const override { return "TestWheel"; }
    std::span<const char* const> SubtypeNames() const override { return kWheelSubtypes; }
    std::span<const InputBindingInfo> BindingList(u32) const override { return kWheelBindings; }
    std::span<const SettingDescriptor> SettingList(u32) const override { return kWheelSettings; }
    USBDevice* Create(SettingsInterface&, u32, u32) const override { return nullptr; }
};

// One that picks host audio devices through the back ends' settings.
class TestHeadset final : public UsbDeviceKind {
public:
    const char* DisplayName() const override { return "Test Headset"; }
    const char* ConfigName() const override { return "TestHeadset"; }
    // Uses the settings table of the back ends themselves, so the rows tested are the real audio
    // device and latency settings. With no subtypes or bindings of its own, this kind shows only a
    // settings block.
    std::span<const SettingDescriptor> SettingList(u32) const override { return kUsbHeadsetSettings; }
    USBDevice* Create(SettingsInterface&, u32, u32) const override { return nullptr; }
};

class ControllerPageUsb : public ControllerPage {
protected:
    void SetUp() override {
        ControllerPage::SetUp();
        // The registry belongs to the process and SetUp runs before each test, so a kind is
        // registered only when an earlier test has not already done so.
        if (!UsbDeviceRegistry::Find("TestWheel"))
            UsbDeviceRegistry::Register(90, std::make_unique<TestWheel>());
        if (!UsbDeviceRegistry::Find("TestHeadset"))
            UsbDeviceRegistry::Register(91, std::make_unique<TestHeadset>());
    }
};

// Each option pairs the stored value with the text shown, and the dialog is compared by the text:
// "Default Output Device" is what is shown for the stored "cubeb_default".
std::vector<std::string> display_texts(const UsbOptionList& list) {
    std::vector<std::string> out;
    for (const auto& [value, display] : list) out.push_back(display);
    return out;
}

TEST_F(ControllerPageUsb, HostDeviceSettingsOfferTheBackEndsLists) {
    // No sound server: the lists hold what the host's other audio back ends give, always the fixed entries.
    struct NoSoundServer {
        // The variable is set for the scope of the test and removed by the destructor, which also
        // runs when a failed ASSERT returns early.
        NoSoundServer() { setenv("PULSE_SERVER", "unix:/nonexistent/pulse", 1); }
        ~NoSoundServer() { unsetenv("PULSE_SERVER"); }
    } no_server;
    base().SetStringValue("USB2", "Type", "TestHeadset");
    page_frame(draw);
    EXPECT_EQ(rows_under("Test Headset Settings"),
              (std::vector<std::string>{"Input Device", "Audio Latency", "Output Device"}));
    EXPECT_EQ(row("Audio Latency")->value, "100ms");

    // The choices are the back end's list as it stands, fixed entries first; nothing stored yet ticks none.
    const auto offers = [&](const char* label, UsbOptionList (*list)(), const char* fixed) {
        ASSERT_TRUE(press(label, draw)) << label;
        draw_choice();
        const std::vector<std::string> expected = display_texts(list());
        ASSERT_GE(expected.size(), 2u) << label;
        EXPECT_EQ(expected[0], "Not Connected");
        EXPECT_EQ(expected[1], fixed);
        EXPECT_EQ(choice_texts(), expected) << label;
    };
    offers("Output Device", &UsbAudioGetOutputDevices, "Default Output Device");
    ImGuiFullscreen::ChooseFromChoiceDialog(1);
    EXPECT_EQ(on_disk("USB2", "TestHeadset_output_device_name"), "cubeb_default");
    // Input and output devices have separate keys. Choosing the output must leave the input unset,
    // which is also why the input dialog below is still expected without a tick.
    EXPECT_EQ(on_disk("USB2", "TestHeadset_input_device_name"), std::nullopt);

    page_frame(draw);
    // The row shows the stored value, not the text the dialog offered for it.
    EXPECT_EQ(row("Output Device")->value, "cubeb_default");
    offers("Input Device", &UsbAudioGetInputDevices, "Default Input Device");
}

TEST_F(ControllerPageUsb, ADeviceShowsItsSubtypeBindingsAndSettings) {
    base().SetStringValue("USB1", "Type", "TestWheel");
    // A binding's key is the kind's ConfigName, an underscore and the binding's name, so that
    // kinds sharing a port's section keep their keys apart.
    base().SetStringValue("USB1", "TestWheel_Horn", "Keyboard/H");
    page_frame(draw);
    EXPECT_EQ(rows_under("USB Port 1"), (std::vector<std::string>{"Device Type", "Device Subtype"}));
    EXPECT_EQ(row("Device Type")->summary, "Test Wheel");
    // No subtype is stored, so the first one is shown. The choice made below is stored as its
    // index, "1", and not as its name.
    EXPECT_EQ(row("Device Subtype")->summary, "Type A");
    EXPECT_EQ(rows_under("Test Wheel Bindings"),
              (std::vector<std::string>{"Clear Bindings", "Steering", "Gas Pedal", "Horn"}));
    EXPECT_EQ(row("Horn")->value, "Keyboard/H");
    EXPECT_EQ(rows_under("Test Wheel Settings"), (std::vector<std::string>{"Force Feedback"}));
    EXPECT_EQ(rows_under("USB Port 2"), (std::vector<std::string>{"Device Type"}));

    ASSERT_TRUE(press("Device Subtype", draw));
    // The dialog has to be drawn before its window can be found by name. choice_texts needs no
    // drawing, as the later "Device Type" check shows by reading the entries right after the
    // press.
    draw_choice();
    EXPECT_NE(ImGui::FindWindowByName("Port 1 Subtype##choice_dialog"), nullptr);
    EXPECT_EQ(choice_texts(), (std::vector<std::string>{"Type A [x]", "Type B"}));
    ImGuiFullscreen::ChooseFromChoiceDialog(1);
    EXPECT_EQ(on_disk("USB1", "TestWheel_subtype"), "1");

    ASSERT_TRUE(press("Clear Bindings", draw));
    // Clearing removes the kind's binding keys but has to leave the port's Type, or the device
    // itself would be disconnected.
    EXPECT_EQ(on_disk("USB1", "TestWheel_Horn"), std::nullopt);
    EXPECT_EQ(on_disk("USB1", "Type"), "TestWheel");
    EXPECT_TRUE(FullscreenUI::S().settings_changed);

    ASSERT_TRUE(press("Device Type", draw));
    EXPECT_EQ(choice_texts(), (std::vector<std::string>{"Not Connected", "Test Wheel [x]", "Test Headset"}));
    ImGuiFullscreen::ChooseFromChoiceDialog(0);
    EXPECT_EQ(on_disk("USB1", "Type"), "None");
}

TEST_F(ControllerPageUsb, APadsOwnSettingsFollowItsBindings) {
    page_frame(draw);
    EXPECT_EQ(rows_under("Controller Port 1 Settings"),
              (std::vector<std::string>{"Invert Left Stick", "Invert Right Stick", "Analog Deadzone",
                                        "Analog Sensitivity", "Large Motor Vibration Scale",
                                        "Small Motor Vibration Scale", "Button/Trigger Deadzone",
                                        "Pressure Modifier Amount"}));
    // The list ends at the next heading, so macros and settings are not counted: 1 type row + 1
    // mapping row + 28 bindings = 30.
    const std::vector<std::string> bindings = rows_under("Controller Port 1");
    ASSERT_GE(bindings.size(), 2u);
    EXPECT_EQ(bindings[0], "Controller Type");
    EXPECT_EQ(bindings[1], "Automatic Mapping");
    EXPECT_EQ(bindings.size(), 2u + 28u) << "type, automatic mapping, then the 28 bindings";
}

} // namespace
