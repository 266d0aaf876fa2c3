// The swap of the cards of ports 1 and 2: the settings written crosswise and applied again, the cards
// reopened and ejected for a second so that the game notices.
#include "core/SIO/MemcardSwap/MemcardSwap.h"

#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/VMManager/VMManager.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

#include <utility>

namespace {
constexpr const char* kCardIcon = "\u2364";

void notice(const char* key, const char* context, const char* text, float seconds) {
    ImGuiManager::QueueOSDMessage(key, kCardIcon, Host::TranslateView(context, text), seconds);
}
} // namespace

void FileMcd::SwapCards() {
    if (IsBusy()) {
        notice("MemoryCardSwap_Busy", "MemoryCardSwap_Busy", "Memory cards are busy. Can't swap right now.", 2.0f);
        return;
    }
    if (AutoEject::AnyRunning()) {
        notice("MemoryCardSwap_AutoEject", "MemoryCardSwap_AutoEject",
               "Memory cards are being auto-ejected. Can't swap right now.", 2.0f);
        return;
    }
    const std::string first = Host::GetStringSettingValue("MemoryCards", "Slot1_Filename", "");
    const std::string second = Host::GetStringSettingValue("MemoryCards", "Slot2_Filename", "");
    if (!EmuConfig.Mcd[0].Enabled || !EmuConfig.Mcd[1].Enabled || first.empty() || second.empty()) {
        notice("MemoryCardSwap_EmptySlot", "MemoryCard_EmptySlot", "Both slots must have a card selected to swap.",
               2.0f);
        return;
    }
    if (SettingsInterface* base = Host::GetBaseSettingsLayer()) {
        base->SetStringValue("MemoryCards", "Slot1_Filename", second.c_str());
        base->SetStringValue("MemoryCards", "Slot2_Filename", first.c_str());
    }
    VMManager::ApplyCoreSettings();
    // Applying the settings has read the names crosswise already; exchanging the records again would
    // undo the swap that the settings now say happened.
    if (EmuConfig.Mcd[0].Filename != second) std::swap(EmuConfig.Mcd[0], EmuConfig.Mcd[1]);
    CloseAll();
    DetectCardTypes();
    OpenAll();
    AutoEject::SetAll();
    ImGuiManager::QueueOSDMessage(
        "MemoryCardSwap", kCardIcon,
        fmt::format(fmt::runtime(Host::TranslateView("MemoryCardSwap",
                                                     "Memory Cards have been swapped.\nSlot 1: {}\nSlot 2: {}")),
                    EmuConfig.Mcd[0].Filename, EmuConfig.Mcd[1].Filename),
        5.0f);
}
