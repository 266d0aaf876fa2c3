// The Network & HDD page: the emulated network adapter (DEV9/Eth) with its back end and host adapter, the
// address rows the back end or DHCP leave to the user, and the internal hard disk (DEV9/Hdd).
#include "core/ImGui/settings/settings_pages.h"

#include "core/ImGui/settings/hdd_image_selection.h"
#include "core/ImGui/settings/network_adapter_cache.h"
#include "core/ImGui/settings/settings_callbacks.h"

#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "common/HostSettings.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace FullscreenUI {
namespace {

// Every network key on this page, read or written, goes through this section name; the hard-disk
// switch lives in "DEV9/Hdd".
constexpr const char* kEth = "DEV9/Eth";
// Serves both as the text of the placeholder row and as the mark by which the device dialog's
// callback recognises that row, so both uses must share this one constant.
constexpr const char* kNoAdapters = "No adapters found";
// Passed to the DNS mode rows as labels and as stored values alike. The page compares the stored
// text with "Manual" to unlock the address rows, so changing that entry here also means changing
// those comparisons.
constexpr std::array<const char*, 3> kDnsModes = {"Manual", "Auto", "Internal"};

// Looks only in the store it is given, with no step down to the base layer. The default stands in
// for a missing key; a key that holds an empty text gives that empty text.
std::string read_string(SettingsInterface* bsi, const char* section, const char* key, const char* default_value) {
    std::string value;
    if (!bsi->GetStringValue(section, key, &value)) value = default_value;
    return value;
}

// The rows are added in the order of cache.names, and the callback uses the row index for apis and
// lists, so the three must stay parallel.
void open_type_choice(SettingsInterface* bsi, const NetworkAdapterCache& cache, size_t current, const std::string& title) {
    ImGuiFullscreen::ChoiceDialogOptions options;
    for (size_t i = 0; i < cache.names.size(); ++i) options.emplace_back(cache.names[i], i == current);
    // The callback holds its own copies of the API and adapter lists, so a later change of the
    // cache cannot shift what an index means. It also takes a remembered edit target instead of
    // the store pointer, since the choice arrives after this call.
    ImGuiFullscreen::OpenChoiceDialog(
        title, false, std::move(options),
        [target = RememberEditTarget(bsi), apis = cache.apis, lists = cache.lists](s32 index, const std::string&, bool) {
            // A negative index means that nothing was chosen: the dialog closes and no setting is
            // written.
            if (index < 0) {
                ImGuiFullscreen::CloseChoiceDialog();
                return;
            }
            if (static_cast<size_t>(index) >= apis.size()) return;
            const size_t i = static_cast<size_t>(index);
            const std::string api = NetApiName(apis[i]);
            const std::vector<AdapterEntry> list = lists[i];
            // Type and device are written in one edit, because a device only makes sense under the
            // API whose list it comes from.
            ApplyEdit(target, [&](SettingsInterface& si) {
                si.SetStringValue(kEth, "EthApi", api.c_str());
                std::string device;
                std::string old;
                // The stored device survives a change of type when the new list also holds its
                // guid; otherwise the first adapter is taken. With "B" stored, a list of A and B
                // keeps "B", a list of A and C gives "A", and an empty list gives an empty text.
                bool keep = false;
                if (si.GetStringValue(kEth, "EthDevice", &old) && !old.empty())
                    for (const AdapterEntry& e : list) keep = keep || e.guid == old;
                if (keep)
                    device = old;
                else if (!list.empty())
                    device = list.front().guid;
                // Written even when empty, so that no device of the previous type stays behind.
                si.SetStringValue(kEth, "EthDevice", device.c_str());
            });
            ImGuiFullscreen::CloseChoiceDialog();
        });
}

// A null list is allowed and leads to the placeholder row. Otherwise the rows follow the list's
// order, which lets the callback turn a row index back into an adapter.
void open_device_choice(SettingsInterface* bsi, const std::vector<AdapterEntry>* list, const std::string& device,
                        const std::string& api, const std::string& title) {
    ImGuiFullscreen::ChoiceDialogOptions options;
    if (list)
        for (const AdapterEntry& e : *list) options.emplace_back(e.name, e.guid == device);
    if (options.empty()) options.emplace_back(kNoAdapters, false);
    // The list pointer leads into the adapter cache, so the callback takes a copy of the entries;
    // a null pointer becomes an empty vector, for which the index test below fails.
    ImGuiFullscreen::OpenChoiceDialog(
        title, false, std::move(options),
        [target = RememberEditTarget(bsi), list = list ? *list : std::vector<AdapterEntry>(), api](
            s32 index, const std::string& chosen, bool) {
            if (index < 0) {
                ImGuiFullscreen::CloseChoiceDialog();
                return;
            }
            // Picking the placeholder writes nothing and leaves the dialog open.
            if (chosen == kNoAdapters) return;
            if (static_cast<size_t>(index) < list.size()) {
                const std::string guid = list[static_cast<size_t>(index)].guid;
                ApplyEdit(target, [&](SettingsInterface& si) {
                    // The API captured when the dialog opened is written again beside the device,
                    // so the two match even if the stored type has changed since.
                    si.SetStringValue(kEth, "EthApi", api.c_str());
                    si.SetStringValue(kEth, "EthDevice", guid.c_str());
                });
            }
            ImGuiFullscreen::CloseChoiceDialog();
        });
}

} // namespace

// Reads all the values that decide which rows are enabled before it draws the first row. A switch
// flipped in this frame therefore changes the rows that depend on it from the next frame on.
void DrawNetworkHDDSettingsPage() {
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    if (!bsi) return;
    const bool network = GetEffectiveBoolSetting(bsi, kEth, "EthEnable", false);
    // Requested only while the adapter is enabled, so opening the page with networking off does
    // not ask for the host's adapters.
    if (network) LoadNetworkAdapterCache();
    const NetworkAdapterCache& cache = GetNetworkAdapterCache();
    const std::string api = read_string(bsi, kEth, "EthApi", "Unset");
    const std::string device = read_string(bsi, kEth, "EthDevice", "");
    // Index 0 doubles as "no type chosen": it is also the result while the cache is not loaded,
    // and the device row below treats it as having no list.
    const size_t current = cache.loaded ? FindNetApiIndex(cache, api) : 0;
    // Guards the access to cache.lists[current]; with an empty cache, 0 < 0 is false.
    const bool in_cache = current < cache.lists.size();
    // A bit mask of what the chosen back end dictates. Each Force flag locks the matching row
    // below.
    const int options = NetApiAdapterOptions(api);
    // Master condition for the address rows. A back end with ForceDHCP makes it true even when the
    // user's InterceptDHCP switch is off, but nothing does while the adapter is disabled.
    const bool dhcp = network && (GetEffectiveBoolSetting(bsi, kEth, "InterceptDHCP", false) || (options & ForceDHCP));
    const bool auto_mask = GetEffectiveBoolSetting(bsi, kEth, "AutoMask", true);
    const bool auto_gateway = GetEffectiveBoolSetting(bsi, kEth, "AutoGateway", true);
    // A missing key counts as "Auto", so the address rows stay locked until "Manual" is stored.
    const bool dns1_manual = read_string(bsi, kEth, "ModeDNS1", "Auto") == "Manual";
    const bool dns2_manual = read_string(bsi, kEth, "ModeDNS2", "Auto") == "Manual";
    const bool hdd = GetEffectiveBoolSetting(bsi, "DEV9/Hdd", "HddEnable", false);

    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);

    ImGuiFullscreen::MenuHeading(Tr("Network Adapter").c_str(), true);
    DrawToggleSetting(bsi, IconText("\uF6FF", "Enable Network Adapter").c_str(),
                      Tr("Enables the network adapter for online functionality and LAN play.").c_str(), kEth,
                      "EthEnable", false);

    const std::string type_title = IconText("\uF796", "Ethernet Device Type");
    // An index without a name, as with an empty cache, falls back to the name of API 0.
    const char* type_value = current < cache.names.size() ? cache.names[current].c_str() : NetApiName(0);
    if (ImGuiFullscreen::MenuButtonWithValue(type_title.c_str(), Tr("Determines the simulated Ethernet adapter type.").c_str(),
                                             type_value, network, 50.0f, ImGuiFullscreen::LargeFont(),
                                             ImGuiFullscreen::MediumFont()))
        open_type_choice(bsi, cache, current, type_title);

    const std::string device_title = IconText("\uF0E8", "Ethernet Device");
    // Null for index 0 or an index outside the cache. That one pointer then decides whether the
    // device row is enabled, whether it shows a value and what the dialog offers.
    const std::vector<AdapterEntry>* list = current != 0 && in_cache ? &cache.lists[current] : nullptr;
    std::string device_value;
    if (list) {
        // With a list present, an empty setting shows "Not Selected", a guid found in the list
        // shows the adapter's name, and a guid that is not in it, such as that of a removed
        // adapter, shows as the raw guid.
        device_value = device.empty() ? std::string("Not Selected") : device;
        for (const AdapterEntry& e : *list)
            if (!device.empty() && e.guid == device) {
                device_value = e.name;
                break;
            }
    }
    if (ImGuiFullscreen::MenuButtonWithValue(device_title.c_str(),
                                             Tr("Network adapter to use for PS2 network emulation.").c_str(),
                                             device_value.c_str(), network && list, 50.0f,
                                             ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        open_device_choice(bsi, list, device, api, device_title);

    // Locked under ForceDHCP, where the switch could not change the outcome: dhcp is true whatever
    // it holds.
    DrawToggleSetting(bsi, IconText("\uF1EB", "Intercept DHCP").c_str(),
                      Tr("When enabled, DHCP packets will be intercepted and replaced with internal responses.").c_str(),
                      kEth, "InterceptDHCP", false, network && !(options & ForceDHCP));

    ImGuiFullscreen::MenuHeading(Tr("Network Configuration").c_str(), true);
    // Each address row adds its own conditions to dhcp. With ForceIP set and ForceMask clear, this
    // row is locked while the subnet mask rows can still be edited.
    DrawIPAddressSetting(bsi, IconText("\uF6FF", "Address").c_str(),
                         Tr("IP address for the PS2 virtual network adapter.").c_str(), kEth, "PS2IP", "0.0.0.0",
                         dhcp && !(options & ForceIP), 50.0f, ImGuiFullscreen::LargeFont(),
                         ImGuiFullscreen::MediumFont(), IPAddressType::PS2IP);
    DrawToggleSetting(bsi, IconText("\uF0AD", "Auto Subnet Mask").c_str(),
                      Tr("Automatically determine the subnet mask based on the IP address class.").c_str(), kEth,
                      "AutoMask", true, dhcp && !(options & ForceMask));
    // Needs the automatic mask to be off as well; the gateway row follows the same pattern with
    // its own flag and switch.
    DrawIPAddressSetting(bsi, IconText("\uF6FF", "Subnet Mask").c_str(),
                         Tr("Subnet mask for the PS2 virtual network adapter.").c_str(), kEth, "Mask", "0.0.0.0",
                         dhcp && !(options & ForceMask) && !auto_mask, 50.0f, ImGuiFullscreen::LargeFont(),
                         ImGuiFullscreen::MediumFont(), IPAddressType::SubnetMask);
    DrawToggleSetting(bsi, IconText("\uF0AD", "Auto Gateway").c_str(),
                      Tr("Automatically determine the gateway address based on the IP address.").c_str(), kEth,
                      "AutoGateway", true, dhcp && !(options & ForceGateway));
    DrawIPAddressSetting(bsi, IconText("\uF6FF", "Gateway Address").c_str(),
                         Tr("Gateway address for the PS2 virtual network adapter.").c_str(), kEth, "Gateway",
                         "0.0.0.0", dhcp && !(options & ForceGateway) && !auto_gateway, 50.0f,
                         ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont(), IPAddressType::Gateway);
    DrawStringListSetting(bsi, IconText("\uF1EB", "DNS1 Mode").c_str(),
                          Tr("Determines how primary DNS requests are handled.").c_str(), kEth, "ModeDNS1", "Auto",
                          kDnsModes.data(), kDnsModes.data(), kDnsModes.size(), true, dhcp);
    DrawIPAddressSetting(bsi, IconText("\uF6FF", "DNS1 Address").c_str(),
                         Tr("Primary DNS server address for the PS2 virtual network adapter.").c_str(), kEth, "DNS1",
                         "0.0.0.0", dhcp && dns1_manual, 50.0f, ImGuiFullscreen::LargeFont(),
                         ImGuiFullscreen::MediumFont(), IPAddressType::DNS1);
    DrawStringListSetting(bsi, IconText("\uF1EB", "DNS2 Mode").c_str(),
                          Tr("Determines how secondary DNS requests are handled.").c_str(), kEth, "ModeDNS2", "Auto",
                          kDnsModes.data(), kDnsModes.data(), kDnsModes.size(), true, dhcp);
    DrawIPAddressSetting(bsi, IconText("\uF6FF", "DNS2 Address").c_str(),
                         Tr("Secondary DNS server address for the PS2 virtual network adapter.").c_str(), kEth, "DNS2",
                         "0.0.0.0", dhcp && dns2_manual, 50.0f, ImGuiFullscreen::LargeFont(),
                         ImGuiFullscreen::MediumFont(), IPAddressType::DNS2);

    ImGuiFullscreen::MenuHeading(Tr("Internal HDD").c_str(), true);
    // The disk rows do not depend on the network switch.
    DrawToggleSetting(bsi, IconText("\uF0A0", "Enable HDD").c_str(),
                      Tr("Enables the internal Hard Disk Drive for expanded storage.").c_str(), "DEV9/Hdd", "HddEnable",
                      false);
    DrawHddImageSelection(bsi, IconText("\uF0A0", "HDD Image Selection").c_str(),
                          Tr("Changes the HDD image used for PS2 internal storage.").c_str(), hdd);

    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
