// The Controllers page (profiles, input sources, multitap, each visible pad slot with its type, bindings,
// macros and settings, the two USB ports) and the Hotkeys page (one binding row per hotkey).
#include "core/ImGui/settings/settings_icons.h"
#include "core/ImGui/settings/settings_pages.h"

#include "core/FullscreenUI/FullscreenUIBindings.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/automatic_binding.h"
#include "core/ImGui/settings/input_profiles.h"
#include "core/ImGui/settings/row_blocks.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"
#include "core/SIO/Pad/PadConfig.h"
#include "core/SIO/Pad/PadMacro.h"
#include "core/USB/USB.h"

#include "common/SettingsInterface.h"
#include "common/StringUtil.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace FullscreenUI {
namespace {

// Draws the controller and hotkey pages, and opens the dialogs through which their values are
// chosen. Each frame the controller page reads the store, then walks the pad slots and USB ports,
// building rows from the descriptors of whatever type is configured there. Direct switches write
// at once through EditNow. Dialog answers arrive after the drawing call has returned, so their
// callbacks carry a remembered edit target and write through ApplyEdit. Apart from the unfolded
// state of the macros, nothing here is kept between frames.
constexpr const char* kIconFolderOpen = Icons::kFolderOpen;
constexpr const char* kIconSave = Icons::kSave;
constexpr const char* kIconReset = "\uF2F9";
constexpr const char* kIconCog = "\uF013";
constexpr const char* kIconGamepad = Icons::kController;
constexpr const char* kIconLightbulb = "\uF0EB";
constexpr const char* kIconMicrochip = Icons::kMicrochip;
constexpr const char* kIconPlus = "\uF055";
constexpr const char* kIconPlug = Icons::kPlug;
constexpr const char* kIconMagic = "\uF0D0";
constexpr const char* kIconList = Icons::kChoice;
constexpr const char* kIconUp = "\uF077";
constexpr const char* kIconDown = "\uF078";
constexpr const char* kIconSliders = "\uF1DE";
constexpr const char* kIconClock = Icons::kClock;
constexpr const char* kIconTrash = Icons::kTrash;
constexpr const char* kIconUsb = "\uF287";
constexpr const char* kIconKeyboard = Icons::kHotkey;
constexpr const char* kIconToggle = Icons::kToggle;
constexpr const char* kIconGauge = Icons::kSpeed;
constexpr const char* kIconCircle = "\uF192";
constexpr const char* kIconUser = Icons::kUser;

constexpr u32 kMacros = Pad::NUM_MACRO_BUTTONS_PER_CONTROLLER;
// Port 1 A-D, then port 2 A-D.
constexpr u32 kSlotOrder[Pad::NUM_CONTROLLER_PORTS] = {0, 2, 3, 4, 1, 5, 6, 7};
// Indexed by the zero-based position on the multitap, so valid positions are 0 to 3.
constexpr char kSlotLetters[] = "ABCD";

// Which macros are unfolded, per global slot; kept while the process runs.
std::array<std::array<bool, kMacros>, Pad::NUM_CONTROLLER_PORTS> s_macro_expanded{};

FontPair Large() {
    return ImGuiFullscreen::LargeFont();
}
FontPair Medium() {
    return ImGuiFullscreen::MediumFont();
}

// A switch without a third state, even per game.
void TwoStateToggle(SettingsInterface* bsi, const std::string& title, const std::string& summary,
                    const char* section, const char* key, bool default_value, bool enabled = true) {
    // Starts from the default, so that a missing key shows the default.
    bool value = default_value;
    bsi->GetBoolValue(section, key, &value);
    // An empty summary is passed as null rather than as an empty string. The edit captures value
    // by reference, so it has to run before this function returns.
    if (ImGuiFullscreen::ToggleButton(title.c_str(), summary.empty() ? nullptr : summary.c_str(), &value,
                                      enabled, 50.0f, Large(), Medium()))
        EditNow(bsi, [&](SettingsInterface& si) { si.SetBoolValue(section, key, value); });
}

bool ReadBool(SettingsInterface* bsi, const char* section, const char* key, bool default_value) {
    bool value = default_value;
    bsi->GetBoolValue(section, key, &value);
    return value;
}

bool Button(const std::string& title, const std::string& summary, bool enabled = true) {
    return ImGuiFullscreen::MenuButton(title.c_str(), summary.c_str(), enabled, 50.0f, Large(), Medium());
}

// Looks the text up in the "Pad" translation context. The macro dialog finds the chosen binding by
// comparing texts from this function, so both sides of that comparison have to go through it.
const char* PadText(const char* text) {
    return Host::TranslateCStr("Pad", text);
}

// "1A" with the port's multitap on, else "1".
std::string PortName(u32 port, u32 tap_slot, bool multitap) {
    // Port and position count from zero, the shown number from one: port 1, position 2 gives "2C"
    // with a multitap and "2" without.
    return multitap ? fmt::format("{}{}", port + 1, kSlotLetters[tap_slot]) : fmt::format("{}", port + 1);
}

// Fills two lists in step: the dialog shows the display names, while names keeps the identifiers
// to store. With no current type no entry is checked. The callback owns its copy of the section
// and the identifiers, since the caller's strings may be gone by the time an answer arrives.
void OpenControllerTypeChoice(SettingsInterface* bsi, u32 slot, const std::string& section,
                              const PadControllerTypeInfo* current) {
    const std::vector<std::pair<const char*, const char*>> types = Pad::ListControllerTypes();
    ImGuiFullscreen::ChoiceDialogOptions options;
    std::vector<std::string> names;
    for (const auto& [name, display] : types) {
        options.emplace_back(display, current && std::strcmp(current->name, name) == 0);
        names.emplace_back(name);
    }
    ImGuiFullscreen::OpenChoiceDialog(
        fmt::format(fmt::runtime(Tr("Port {} Controller Type")), slot + 1), false, std::move(options),
        [target = RememberEditTarget(bsi), section, names = std::move(names)](s32 index, const std::string&,
                                                                              bool) {
            if (index < 0 || static_cast<size_t>(index) >= names.size()) return;
            ApplyEdit(target, [&](SettingsInterface& si) {
                si.SetStringValue(section.c_str(), "Type", names[index].c_str());
            });
            ImGuiFullscreen::CloseChoiceDialog();
        });
}

// Takes a stored list apart at each "&", trims the parts and drops empty ones. "A & B", "A&B" and
// "A && B" all give A and B, and an empty text gives an empty list.
std::vector<std::string> SplitBinds(const std::string& text) {
    std::vector<std::string> out;
    for (std::string_view part : StringUtil::SplitString(text, '&', true)) {
        part = StringUtil::StripWhitespace(part);
        if (!part.empty()) out.emplace_back(part);
    }
    return out;
}

// The counterpart of SplitBinds. It writes " & " between names, so splitting and joining brings
// loosely spaced text into one form: "A&B" becomes "A & B".
std::string JoinBinds(const std::vector<std::string>& binds) {
    std::string out;
    for (const std::string& b : binds) {
        if (!out.empty()) out += " & ";
        out += b;
    }
    return out;
}

// Compares names exactly and skips entries without one. The pointer returned refers into the
// type's own binding table, so it is valid only as long as that table. Null means the type has no
// such binding.
const InputBindingInfo* FindBinding(const PadControllerTypeInfo& type, std::string_view name) {
    for (const InputBindingInfo& b : type.bindings)
        if (b.name && name == b.name) return &b;
    return nullptr;
}

// Tests a range of the enumeration, so it depends on the order in which the binding types are
// declared. A type added between Button and HalfAxis becomes selectable for macros without any
// change here.
bool MacroSelectable(const InputBindingInfo& b) {
    return b.name && b.bind_type >= InputBindingInfo::Type::Button &&
           b.bind_type <= InputBindingInfo::Type::HalfAxis;
}

// Lets several buttons be ticked for one macro. Since bindings that cannot be selected are left
// out of the list, a row's index is not its index in the type's table: if the first binding is
// skipped, row 0 is binding 1. The callback therefore looks the binding up by its shown text. The
// first match wins, so the shown names of selectable bindings have to differ.
void OpenMacroBindsChoice(SettingsInterface* bsi, const std::string& section, u32 macro,
                          const PadControllerTypeInfo* type, const std::vector<std::string>& binds) {
    ImGuiFullscreen::ChoiceDialogOptions options;
    for (const InputBindingInfo& b : type->bindings) {
        if (!MacroSelectable(b)) continue;
        const bool checked = std::find(binds.begin(), binds.end(), b.name) != binds.end();
        options.emplace_back(PadText(b.display_name), checked);
    }
    // The callback keeps the type as a bare pointer, so the type's table has to outlive the
    // dialog. The stale list passed in as binds is used only for the initial ticks.
    ImGuiFullscreen::OpenChoiceDialog(
        fmt::format(fmt::runtime(Tr("Select Macro {} Binds")), macro + 1), true, std::move(options),
        [target = RememberEditTarget(bsi), section, macro, type](s32 index, const std::string& text,
                                                                 bool checked) {
            // A negative index carries no choice. For a real one the callback does not close the
            // dialog, so that further buttons can be ticked or cleared.
            if (index < 0) return;
            const InputBindingInfo* chosen = nullptr;
            for (const InputBindingInfo& b : type->bindings)
                if (MacroSelectable(b) && text == PadText(b.display_name)) {
                    chosen = &b;
                    break;
                }
            if (!chosen) return;
            // Macros count from zero in code and from one in the store: macro 0 uses
            // "Macro1Binds".
            const std::string key = fmt::format("Macro{}Binds", macro + 1);
            // The list is read again here: several answers may come while the dialog stays open.
            ApplyEdit(target, [&](SettingsInterface& si) {
                std::string stored;
                si.GetStringValue(section.c_str(), key.c_str(), &stored);
                std::vector<std::string> binds = SplitBinds(stored);
                const auto it = std::find(binds.begin(), binds.end(), chosen->name);
                // Adds a name only if it is missing and removes it only if it is present, so a
                // repeated answer changes nothing. With "A & B" stored, ticking C gives "A & B &
                // C", and clearing A then gives "B & C".
                if (checked && it == binds.end())
                    binds.emplace_back(chosen->name);
                else if (!checked && it != binds.end())
                    binds.erase(it);
                // When the last button is cleared the key is removed, so no empty list is left in
                // the store.
                if (binds.empty())
                    si.DeleteValue(section.c_str(), key.c_str());
                else
                    si.SetStringValue(section.c_str(), key.c_str(), JoinBinds(binds).c_str());
            });
        });
}

// Called every frame while the macro is unfolded, but draws only after its popup has been opened.
// The title must be the very string given to OpenPopup, and both calls must happen under the same
// ImGui identifier stack, or the popup would not be found.
void DrawFrequencyPopup(SettingsInterface* bsi, const std::string& section, const std::string& key,
                        const std::string& title) {
    // Size and position apply to the next window begun, so they have to be set before
    // BeginPopupModal. The pivot of 0.5 in both directions puts the window's middle, not its
    // corner, at the centre of the display.
    ImGui::SetNextWindowSize(ImGuiFullscreen::LayoutScale(500.0f, 180.0f));
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGuiFullscreen::PushFontPair(Large());
    // EndPopup may be called only when this returns true, so it stands inside the block. The font
    // pair was pushed before the test and is popped after it in either case.
    if (ImGui::BeginPopupModal(title.c_str(), nullptr,
                               ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse)) {
        s32 frequency = 0;
        bsi->GetIntValue(section.c_str(), key.c_str(), &frequency);
        ImGui::SetNextItemWidth(ImGuiFullscreen::LayoutScale(450.0f));
        // The slider runs from 0 to 60 frames, and the NoInput flag keeps a number from being
        // typed in. Each change is written at once, so the OK button below only closes the popup.
        if (ImGui::SliderInt("##value", &frequency, 0, 60, Tr("Toggle every %d frames").c_str(),
                             ImGuiSliderFlags_NoInput))
            EditNow(bsi, [&](SettingsInterface& si) {
                // Zero means the macro does not repeat. Removing the key gives the same reading,
                // because a missing key is read as 0.
                if (frequency == 0)
                    si.DeleteValue(section.c_str(), key.c_str());
                else
                    si.SetIntValue(section.c_str(), key.c_str(), frequency);
            });
        if (ImGuiFullscreen::MenuButtonWithoutSummary("OK", true, 26.0f, Large(), ImVec2(0.5f, 0.0f)))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGuiFullscreen::PopFontPair();
}

// Draws one macro's foldable heading and, when unfolded, its trigger, buttons, toggle, frequency,
// pressure and deadzone. All its keys start with "Macro" and the number counted from one, so the
// six settings of macro 0 are Macro1, Macro1Binds, Macro1Toggle, Macro1Frequency, Macro1Pressure
// and Macro1Deadzone. The type must not be null, since its bindings are used to name the buttons.
void DrawMacro(SettingsInterface* bsi, u32 slot, u32 macro, const std::string& section,
               const PadControllerTypeInfo* type) {
    // A reference into the static array, so flipping it below is remembered for the next frame.
    bool& expanded = s_macro_expanded[slot][macro];
    const u32 n = macro + 1;
    if (ImGuiFullscreen::MenuHeadingButton(fmt::format(fmt::runtime(Tr("Macro Button {}")), n).c_str(),
                                           expanded ? kIconUp : kIconDown, true, true))
        expanded = !expanded;
    // Returning here is balanced, because the identifier is pushed only after this point.
    if (!expanded) return;

    // The address of the macro's own flag serves as the identifier. It is different for each slot
    // and macro and stays the same while the process runs, so rows with equal labels in two
    // unfolded macros do not clash.
    ImGui::PushID(&expanded);
    const std::string trigger_key = fmt::format("Macro{}", n);
    DrawInputBindingSetting(bsi, InputBindingInfo::Type::Macro, section.c_str(), trigger_key.c_str(),
                            Tr("Trigger").c_str(), nullptr, true);

    std::string stored;
    bsi->GetStringValue(section.c_str(), fmt::format("Macro{}Binds", n).c_str(), &stored);
    const std::vector<std::string> binds = SplitBinds(stored);
    // Builds the text of the button row. Each button is shown by its icon if it has one, otherwise
    // by its translated name, separated by spaces; if none is set the row shows "-".
    std::string shown;
    for (const std::string& name : binds) {
        // A name the type lacks (the type changed since) is shown as it is stored.
        const InputBindingInfo* b = FindBinding(*type, name);
        const char* text = !b ? name.c_str() : b->icon_name ? b->icon_name : PadText(b->display_name);
        if (!shown.empty()) shown += ' ';
        shown += text;
    }
    if (ImGuiFullscreen::MenuButtonWithValue(IconText(kIconList, "Buttons").c_str(), nullptr,
                                             shown.empty() ? "-" : shown.c_str(), true, 26.0f, Large(),
                                             Medium()))
        OpenMacroBindsChoice(bsi, section, macro, type, binds);

    TwoStateToggle(bsi, IconText(kIconToggle, "Press To Toggle"),
                   Tr("Toggles the macro when the button is pressed, instead of held."), section.c_str(),
                   fmt::format("Macro{}Toggle", n).c_str(), false);

    const std::string frequency_key = fmt::format("Macro{}Frequency", n);
    s32 frequency = 0;
    bsi->GetIntValue(section.c_str(), frequency_key.c_str(), &frequency);
    const std::string frequency_title = IconText(kIconClock, "Frequency");
    // What follows "##" is not shown but counts towards the identifier, so the window title reads
    // like the row while the popup stays distinct for each macro.
    const std::string popup = fmt::format("{}##macro_{}_frequency", frequency_title, n);
    const std::string frequency_text =
        frequency == 0 ? Tr("Disabled") : fmt::format(fmt::runtime(Tr("{} Frames")), frequency);
    if (ImGuiFullscreen::MenuButtonWithValue(frequency_title.c_str(),
                                             Tr("Determines the frequency at which the macro will toggle the "
                                                "buttons on and off (aka auto fire).")
                                                 .c_str(),
                                             frequency_text.c_str(), true, 50.0f, Large(), Medium()))
        ImGui::OpenPopup(popup.c_str());
    // Drawn outside the button's condition: the popup has to be submitted in every frame it is
    // open, not just in the one where the button was pressed.
    DrawFrequencyPopup(bsi, section, frequency_key, popup);

    // The store holds a fraction and the 100 scales it for display: 0.5 is shown as "50%". The
    // lower limit is 0.01, so an active macro cannot be set to no pressure at all, while the
    // deadzone below may go down to 0.
    DrawFloatStepperSetting(bsi, IconText(kIconGauge, "Pressure").c_str(),
                            Tr("Determines how much pressure is simulated when macro is active.").c_str(),
                            section.c_str(), fmt::format("Macro{}Pressure", n).c_str(), 1.0f, 0.01f, 1.0f,
                            0.01f, 100.0f, "%.0f%%");
    DrawFloatStepperSetting(bsi, IconText(kIconSliders, "Deadzone").c_str(),
                            Tr("Determines the pressure required to activate the macro.").c_str(),
                            section.c_str(), fmt::format("Macro{}Deadzone", n).c_str(), 0.0f, 0.0f, 1.0f,
                            0.01f, 100.0f, "%.0f%%");
    ImGui::PopID();
}

// Draws everything for one pad slot: type, mapping, bindings, macros and settings. The slot number
// is global, from 0 to 7, and is turned into a port and a position on that port. After the
// identifier is pushed, each return has to pop it first.
void DrawPadSlot(SettingsInterface* bsi, u32 slot, const std::array<bool, 2>& multitap) {
    const auto [port, tap_slot] = Mcd::SlotToPortAndSlot(slot);
    // Extra multitap slots are left out while their port's multitap is off. For example, slot 3 is
    // position C of the first port and appears only if multitap[0] is true. The main slot of each
    // port is always let through.
    if (Mcd::IsMultitapSlot(slot) && !multitap[port]) return;
    ImGui::PushID(static_cast<int>(slot));
    const RowBlock block("##pad_slot");
    // Draw tells whether the block's contents are wanted this frame. When they are not, the work
    // below, including the reading of the pad's configuration, is skipped.
    if (!block.Draw()) {
        ImGui::PopID();
        return;
    }
    const std::string port_name = PortName(port, tap_slot, multitap[port]);
    const std::string section = Pad::GetConfigSectionName(slot);

    ImGuiFullscreen::MenuHeading(
        fmt::format("{} {}", kIconPlug, fmt::format(fmt::runtime(Tr("Controller Port {}")), port_name))
            .c_str(),
        true);
    // May be null if the configured type is not known. The row then shows "Unknown" but still
    // opens the choice, so that another type can be picked.
    const PadControllerTypeInfo* type = Pad::GetConfiguredControllerType(*bsi, section.c_str(), slot);
    if (Button(IconText(kIconGamepad, "Controller Type"), type ? type->GetTranslatedName() : Tr("Unknown")))
        OpenControllerTypeChoice(bsi, slot, section, type);

    // Without a known type or any bindings there is nothing to map, so mapping, macros and
    // settings are left out. This check also protects the uses of type below.
    if (!type || type->bindings.empty()) {
        ImGui::PopID();
        return;
    }
    if (Button(IconText(kIconMagic, "Automatic Mapping"),
               Tr("Attempts to map the selected port to a chosen controller.")))
        StartAutomaticBinding(slot);
    // Smaller blocks inside the pad's, so that only the part of a long pad near the view is drawn.
    constexpr size_t kBindingsPerBlock = 7;
    // With 16 bindings the blocks start at 0, 7 and 14, and the last one holds two rows; std::min
    // keeps the inner loop inside the table. The start index also names the block, which keeps the
    // identifiers distinct within the pad.
    for (size_t first = 0; first < type->bindings.size(); first += kBindingsPerBlock) {
        const RowBlock bindings(fmt::format("##bindings_{}", first).c_str());
        if (!bindings.Draw()) continue;
        for (size_t i = first; i < std::min(first + kBindingsPerBlock, type->bindings.size()); ++i) {
            const InputBindingInfo& b = type->bindings[i];
            // Entries without a name have no key to be stored under, so they get no row.
            if (b.name)
                DrawInputBindingSetting(bsi, b.bind_type, section.c_str(), b.name, PadText(b.display_name),
                                        b.icon_name, true);
        }
    }

    ImGuiFullscreen::MenuHeading(
        fmt::format("{} {}", kIconMicrochip,
                    fmt::format(fmt::runtime(Tr("Controller Port {} Macros")), port_name))
            .c_str(),
        true);
    // Each macro has a block of its own, so a macro that is unfolded and long does not force the
    // others to be drawn.
    for (u32 macro = 0; macro < kMacros; ++macro) {
        const RowBlock rows(fmt::format("##macro_{}", macro).c_str());
        if (rows.Draw()) DrawMacro(bsi, slot, macro, section, type);
    }

    const RowBlock settings_block("##settings");
    // The heading is inside this test, so a type without settings shows no empty section.
    if (settings_block.Draw() && !type->settings.empty()) {
        ImGuiFullscreen::MenuHeading(
            fmt::format("{} {}", kIconSliders,
                        fmt::format(fmt::runtime(Tr("Controller Port {} Settings")), port_name))
                .c_str(),
            true);
        for (const SettingDescriptor& sd : type->settings)
            DrawDescriptorSetting(bsi, section.c_str(), sd.name, sd, "Pad");
    }
    ImGui::PopID();
}

// As with controller types, the dialog shows display names and the callback maps the index to the
// identifier. The write goes through USBSetConfigDevice, which takes the port and the device name,
// so no section or key is spelled out here.
void OpenUsbDeviceChoice(SettingsInterface* bsi, u32 port, const std::string& current) {
    ImGuiFullscreen::ChoiceDialogOptions options;
    std::vector<std::string> names;
    for (auto& [name, display] : USBGetDeviceTypes()) {
        options.emplace_back(display, name == current);
        names.push_back(name);
    }
    ImGuiFullscreen::OpenChoiceDialog(fmt::format(fmt::runtime(Tr("Port {} Device")), port + 1), false,
                                      std::move(options),
                                      [target = RememberEditTarget(bsi), port,
                                       names = std::move(names)](s32 index, const std::string&, bool) {
                                          if (index < 0 || static_cast<size_t>(index) >= names.size()) return;
                                          ApplyEdit(target, [&](SettingsInterface& si) {
                                              USBSetConfigDevice(si, port, names[index].c_str());
                                          });
                                          ImGuiFullscreen::CloseChoiceDialog();
                                      });
}

// Unlike the device choice, the index itself is the stored subtype. The order of the subtype list
// is therefore part of the stored format, and the dialog has to list the entries in that order
// without leaving any out.
void OpenUsbSubtypeChoice(SettingsInterface* bsi, u32 port, const std::string& type, u32 subtype) {
    ImGuiFullscreen::ChoiceDialogOptions options;
    const auto subtypes = USBGetDeviceSubtypes(type);
    for (size_t i = 0; i < subtypes.size(); ++i)
        options.emplace_back(subtypes[i], i == subtype);
    ImGuiFullscreen::OpenChoiceDialog(
        fmt::format(fmt::runtime(Tr("Port {} Subtype")), port + 1), false, std::move(options),
        [target = RememberEditTarget(bsi), port, type](s32 index, const std::string&, bool) {
            if (index < 0) return;
            ApplyEdit(target, [&](SettingsInterface& si) {
                USBSetConfigSubType(si, port, type, static_cast<u32>(index));
            });
            ImGuiFullscreen::CloseChoiceDialog();
        });
}

// Draws one USB port in the order device, subtype, bindings, settings. What follows the device row
// depends on the type and subtype read from the store, so a different device brings different
// rows. As with the pads, each early return pops the identifier first.
void DrawUsbPort(SettingsInterface* bsi, u32 port) {
    ImGui::PushID(static_cast<int>(port));
    const RowBlock block("##usb_port");
    if (!block.Draw()) {
        ImGui::PopID();
        return;
    }
    ImGuiFullscreen::MenuHeading(
        fmt::format("{} {}", kIconUsb, fmt::format(fmt::runtime(Tr("USB Port {}")), port + 1)).c_str(), true);
    const std::string type = USBGetConfigDevice(*bsi, port);
    if (Button(IconText(kIconPlug, "Device Type"), USBGetDeviceDisplayName(type)))
        OpenUsbDeviceChoice(bsi, port, type);
    // An empty type and the name "None" are both treated as no device. The device row is already
    // drawn by then, so a device can still be chosen.
    if (type.empty() || type == "None") {
        ImGui::PopID();
        return;
    }
    const std::string section = USBGetConfigSection(port);
    const u32 subtype = USBGetConfigSubType(*bsi, port, type);
    // The left side is tested first, so for a device without subtypes the button is not drawn at
    // all.
    if (!USBGetDeviceSubtypes(type).empty() &&
        Button(IconText(kIconCog, "Device Subtype"), USBGetDeviceSubtypeName(type, subtype)))
        OpenUsbSubtypeChoice(bsi, port, type, subtype);

    const std::string device = USBGetDeviceDisplayName(type);
    // Fetched for the type and subtype together, since two subtypes of one device may offer
    // different controls.
    const auto bindings = USBGetDeviceBindings(type, subtype);
    if (!bindings.empty()) {
        ImGuiFullscreen::MenuHeading(
            fmt::format("{} {}", kIconKeyboard, fmt::format(fmt::runtime(Tr("{} Bindings")), device)).c_str(),
            true);
        if (Button(IconText(kIconTrash, "Clear Bindings"),
                   Tr("Clears all bindings for this USB controller.")))
            EditNow(bsi, [&](SettingsInterface& si) { USBClearPortBindings(si, port); });
        // The port has one section, and the key is built from the device type and the binding name
        // by USBGetConfigSubKey. The key is a temporary string, which lasts until the row has been
        // drawn.
        for (const InputBindingInfo& b : bindings)
            DrawInputBindingSetting(bsi, b.bind_type, section.c_str(),
                                    USBGetConfigSubKey(type, b.name).c_str(),
                                    Host::TranslateCStr("USB", b.display_name), b.icon_name, true);
    }
    const auto settings = USBGetDeviceSettings(type, subtype);
    if (!settings.empty()) {
        ImGuiFullscreen::MenuHeading(
            fmt::format("{} {}", kIconSliders, fmt::format(fmt::runtime(Tr("{} Settings")), device)).c_str(),
            true);
        for (const SettingDescriptor& sd : settings)
            DrawDescriptorSetting(bsi, section.c_str(), USBGetConfigSubKey(type, sd.name).c_str(), sd, "USB");
    }
    ImGui::PopID();
}

} // namespace

// Lays out the whole controller page: profiles, input sources, multitap, then the pads and USB
// ports. The order is partly fixed by the data: the input source flags are read before their
// switches, the multitap flags after theirs. With no store to edit it returns before the list is
// begun.
void DrawControllerSettingsPage() {
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    if (!bsi) return;
    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);

    ImGuiFullscreen::MenuHeading(Tr("Configuration").c_str(), true);
    if (Button(IconText(kIconFolderOpen, "Load Profile"),
               Tr("Replaces these settings with a previously saved input profile.")))
        DoLoadInputProfile();
    if (Button(IconText(kIconSave, "Save Profile"), Tr("Stores the current settings to an input profile.")))
        DoSaveInputProfile();
    if (Button(IconText(kIconReset, "Reset Settings"),
               Tr("Resets all configuration to defaults (including bindings).")))
        ResetControllerSettings();

    ImGuiFullscreen::MenuHeading(Tr("Input Sources").c_str(), true);
    // These two only decide whether dependent rows are enabled. They are read before the switches
    // are drawn, so a change made in this frame reaches the dependent rows in the next one. Their
    // fallback of true must match the defaults given to the switches.
    const bool sdl = ReadBool(bsi, "InputSources", "SDL", true);
    const bool enhanced = ReadBool(bsi, "InputSources", "SDLControllerEnhancedMode", true);
    TwoStateToggle(bsi, IconText(kIconCog, "Enable SDL Input Source"),
                   Tr("The SDL input source supports most controllers."), "InputSources", "SDL", true);
    TwoStateToggle(bsi, IconText(kIconUser, "Enhanced Mode for Newer Controllers"),
                   Tr("Provides vibration and LED control support over Bluetooth."), "InputSources",
                   "SDLControllerEnhancedMode", true, sdl);
    DrawToggleSetting(bsi, IconText(kIconLightbulb, "Enable Controller Player LED").c_str(),
                      Tr("Enable/Disable the Player LED on controllers that have one.").c_str(),
                      "InputSources", "SDLPS5PlayerLED", true, enhanced, true);
    TwoStateToggle(bsi, IconText(kIconCog, "Enable SDL Raw Input"),
                   Tr("Allow SDL to use raw access to input devices."), "InputSources", "SDLRawInput", false,
                   sdl);
    TwoStateToggle(bsi, IconText(kIconCog, "Enable XInput Input Source"),
                   Tr("The XInput source provides support for XInput controllers."), "InputSources", "XInput",
                   false);

    ImGuiFullscreen::MenuHeading(Tr("Multitap").c_str(), true);
    const std::string multitap_summary =
        Tr("Enables an additional three controller slots. Not supported in all games.");
    TwoStateToggle(bsi, IconText(kIconPlus, "Multitap on Console Port 1"), multitap_summary, "Pad",
                   "MultitapPort1", false);
    TwoStateToggle(bsi, IconText(kIconPlus, "Multitap on Console Port 2"), multitap_summary, "Pad",
                   "MultitapPort2", false);
    // Read after both switches have been drawn, so the pads below follow an edit that was just
    // made. The array is indexed by port, counted from zero, while the keys count from one.
    const std::array<bool, 2> multitap = {ReadBool(bsi, "Pad", "MultitapPort1", false),
                                          ReadBool(bsi, "Pad", "MultitapPort2", false)};

    // Goes through the slots in the order the user sees, not by number, so that a port's multitap
    // pads follow its main pad: slots 0, 2, 3 and 4, then 1, 5, 6 and 7.
    for (u32 slot : kSlotOrder)
        DrawPadSlot(bsi, slot, multitap);
    for (u32 port = 0; port < kUsbPorts; ++port)
        DrawUsbPort(bsi, port);

    ImGuiFullscreen::EndMenuButtonList();
}

// Draws one binding row for each cached hotkey. The untranslated name is the key in the "Hotkeys"
// section, and only the category and the display name are translated.
void DrawHotkeySettingsPage() {
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    if (!bsi) return;
    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    const InputManager::HotkeyInfo* last = nullptr;
    for (const InputManager::HotkeyInfo* hotkey : S().hotkey_list_cache) {
        // A heading is drawn for the first hotkey and whenever the category differs from the one
        // before. The cached list must therefore keep a category's hotkeys together: the order A,
        // A, B gives two headings, but A, B, A would give three. The texts are compared, not the
        // pointers, since equal names may be stored in different places.
        if (!last || std::strcmp(last->category, hotkey->category) != 0)
            ImGuiFullscreen::MenuHeading(Host::TranslateCStr("Hotkeys", hotkey->category), true);
        DrawInputBindingSetting(bsi, InputBindingInfo::Type::Button, "Hotkeys", hotkey->name,
                                Host::TranslateCStr("Hotkeys", hotkey->display_name), nullptr, false);
        last = hotkey;
    }
    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
