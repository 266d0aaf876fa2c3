#pragma once
// The BIOS page's selection list: the automatic choice, then every image of the BIOS folder that the probe
// recognises, as "{description} ({file name})". The page probes with BiosTools::IsBiosImage.

#include "core/ImGui/FullscreenDialogs.h"

#include "common/Types.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class SettingsInterface;

namespace FullscreenUI {

using BiosImageProbe =
    std::function<bool(const std::string& path, u32& version, std::string& description, u32& region, std::string& zone)>;

struct BiosChoices {
    ImGuiFullscreen::ChoiceDialogOptions options; // shown texts, the current one checked
    std::vector<std::string> values;              // stored file names; "" the automatic choice
};
BiosChoices BuildBiosChoices(const std::string& folder, std::string_view current, const BiosImageProbe& probe);
// The "BIOS Selection" dialog over the images of the BIOS folder in use; the choice lands in bsi's store.
void OpenBiosSelection(SettingsInterface* bsi, const BiosImageProbe& probe);

} // namespace FullscreenUI
