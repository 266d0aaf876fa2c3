// Automatic binding, step by step across the threads: devices listed on the CPU thread, chosen on the GS
// thread, the device's generic mapping taken on the CPU thread, written and told on the GS thread. Each
// step carries copies of what the next needs.
#include "core/ImGui/settings/automatic_binding.h"
#include "core/ImGui/settings/settings_icons.h"

#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/settings/page_toasts.h"
#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"
#include "core/Input/InputManager.h"
#include "core/MTGS/MTGS.h"
#include "core/SIO/Pad/PadConfig.h"

#include "common/Host.h"
#include "common/MemorySettingsInterface.h"
#include "common/SettingsInterface.h"
#include "common/StringUtil.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

namespace FullscreenUI {
namespace {

constexpr const char* kIconWarning = Icons::kWarning;
constexpr const char* kIconOk = Icons::kSuccess;

using DeviceList = std::vector<std::pair<std::string, std::string>>;

// True when the mapping sets at least one of the slot's bindings. Tried on a scratch store holding only the
// slot's type, because the write deletes every binding it visits without a match.
bool MappingMatches(const SettingsInterface& si, u32 slot, const GenericInputBindingMapping& mapping) {
    const std::string section = Pad::GetConfigSectionName(slot);
    MemorySettingsInterface scratch;
    std::string type;
    if (si.GetStringValue(section.c_str(), "Type", &type))
        scratch.SetStringValue(section.c_str(), "Type", type.c_str());
    return Pad::WriteGenericBindings(scratch, slot, mapping);
}

// GS thread: the write, aimed at the store that was edited when the device was chosen.
void WriteMapping(u32 slot, const EditTarget& target, const std::string& device,
                  const GenericInputBindingMapping& mapping) {
    bool mapped = false;
    ApplyEdit(target, [&](SettingsInterface& si) {
        if (MappingMatches(si, slot, mapping)) mapped = Pad::WriteGenericBindings(si, slot, mapping);
    });
    const std::string text =
        mapped ? Tr("Automatic mapping completed for {}.") : Tr("Automatic mapping failed for {}.");
    ShowSettingsToast(mapped ? kIconOk : kIconWarning, fmt::format(fmt::runtime(text), device));
}

// GS thread: the device dialog.
void ChooseDevice(u32 slot, DeviceList devices) {
    if (devices.empty()) {
        ShowSettingsToast(kIconWarning, Tr("Automatic binding failed, no devices are available."));
        return;
    }
    ImGuiFullscreen::ChoiceDialogOptions options;
    std::vector<std::string> identifiers;
    for (auto& [identifier, name] : devices) {
        options.emplace_back(
            StringUtil::EqualNoCase(identifier, name) ? name : fmt::format("{}: {}", identifier, name),
            false);
        identifiers.push_back(std::move(identifier));
    }
    ImGuiFullscreen::OpenChoiceDialog(
        Tr("Select Device"), false, std::move(options),
        [slot, identifiers = std::move(identifiers)](s32 index, const std::string&, bool) {
            if (index < 0 || static_cast<size_t>(index) >= identifiers.size()) return;
            // The store edited now is the one the mapping lands in; closed before the write, it is dropped.
            const EditTarget target = RememberEditTarget(GetEditedSettingsStore(true));
            Host::RunOnCPUThread(
                [slot, target, device = identifiers[static_cast<size_t>(index)]] {
                    GenericInputBindingMapping mapping = InputManager::GetGenericBindingMapping(device);
                    MTGS::RunOnGSThread([slot, target, device, mapping = std::move(mapping)] {
                        WriteMapping(slot, target, device, mapping);
                    });
                },
                false);
            ImGuiFullscreen::CloseChoiceDialog();
        });
}

} // namespace

void StartAutomaticBinding(u32 slot) {
    Host::RunOnCPUThread(
        [slot] {
            DeviceList devices = InputManager::EnumerateDevices();
            MTGS::RunOnGSThread(
                [slot, devices = std::move(devices)]() mutable { ChooseDevice(slot, std::move(devices)); });
        },
        false);
}

} // namespace FullscreenUI
