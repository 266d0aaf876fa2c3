#include "common/Config.h"

#include "common/ConfigWrap.h"
#include "common/Console.h"

#include <fmt/format.h>

#include <cstdio>

namespace {

constexpr const char* s_sync_mode_names[] = {"Disabled", "TimeStretch"};
constexpr const char* s_eth_api_names[] = {"Unset", "PCAP Bridged", "PCAP Switched",
                                           "TAP",   "Sockets",      nullptr};
constexpr const char* s_dns_mode_names[] = {"Manual", "Auto", "Internal", nullptr};

std::string FormatAddress(const std::array<u8, 4>& address) {
    char text[32];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    return text;
}

// A text that is not four dotted numbers gives 0.0.0.0 and an error line.
std::array<u8, 4> ParseAddress(const std::string& text) {
    std::array<u8, 4> address{};
    if (std::sscanf(text.c_str(), "%hhu.%hhu.%hhu.%hhu", &address[0], &address[1], &address[2],
                    &address[3]) != 4) {
        LogError("Invalid IP address in settings file");
        address = {};
    }
    return address;
}

void AddressEntry(SettingsWrapper& wrap, const char* section, const char* key, std::array<u8, 4>& address) {
    std::string text = "0.0.0.0";
    if (wrap.IsSaving()) text = FormatAddress(address);
    wrap.Entry(section, key, text, text);
    if (wrap.IsLoading()) address = ParseAddress(text);
}

} // namespace

const char* ZamrixConfig::SPU2Options::GetSyncModeName(u8 mode) {
    return mode < std::size(s_sync_mode_names) ? s_sync_mode_names[mode] : "";
}

void ZamrixConfig::SPU2Options::LoadSave(SettingsWrapper& wrap) {
#define CURRENT_SETTINGS_SECTION "SPU2/Debug"
    SettingsWrapBitBool(Global_Enable);
    SettingsWrapBitBool(Show_Messages);
    SettingsWrapBitBool(Show_Messages_Key_On_Off);
    SettingsWrapBitBool(Show_Messages_Voice_Off);
    SettingsWrapBitBool(Show_Messages_DMA_Transfer);
    SettingsWrapBitBool(Show_Messages_AutoDMA);
    SettingsWrapBitBool(Show_Messages_CacheStats);
    SettingsWrapBitBool(Log_Register_Access);
    SettingsWrapBitBool(Log_DMA_Transfers);
    SettingsWrapBitBool(Log_WAVE_Output);
    SettingsWrapBitBool(Dump_Info);
    SettingsWrapBitBool(Dump_Memory);
    SettingsWrapBitBool(Dump_Regs);
#undef CURRENT_SETTINGS_SECTION
    if (wrap.IsLoading() && !Global_Enable) bitset = 0;

#define CURRENT_SETTINGS_SECTION "SPU2/Output"
    SettingsWrapEntry(StandardVolume);
    SettingsWrapEntry(FastForwardVolume);
    SettingsWrapEntry(OutputMuted);

    std::string backend = GetAudioBackendName(Backend);
    wrap.Entry(CURRENT_SETTINGS_SECTION, "Backend", backend, backend);
    if (const std::optional<u8> parsed = ParseAudioBackendName(backend)) Backend = *parsed;

    std::string sync = GetSyncModeName(SyncMode);
    wrap.Entry(CURRENT_SETTINGS_SECTION, "SyncMode", sync, sync);
    for (u8 i = 0; i < std::size(s_sync_mode_names); i++) {
        if (sync == s_sync_mode_names[i]) SyncMode = i;
    }

    SettingsWrapEntry(DriverName);
    SettingsWrapEntry(DeviceName);
    StreamParameters.LoadSave(wrap, CURRENT_SETTINGS_SECTION);
#undef CURRENT_SETTINGS_SECTION
}

void ZamrixConfig::DEV9Options::LoadSave(SettingsWrapper& wrap) {
#define CURRENT_SETTINGS_SECTION "DEV9/Eth"
    SettingsWrapEntry(EthEnable);
    SettingsWrapIntEnumEx(EthApi, "EthApi", s_eth_api_names);
    SettingsWrapEntry(EthDevice);
    SettingsWrapEntry(EthLogDHCP);
    SettingsWrapEntry(EthLogDNS);
    SettingsWrapEntry(InterceptDHCP);

    AddressEntry(wrap, CURRENT_SETTINGS_SECTION, "PS2IP", PS2IP);
    AddressEntry(wrap, CURRENT_SETTINGS_SECTION, "Mask", Mask);
    AddressEntry(wrap, CURRENT_SETTINGS_SECTION, "Gateway", Gateway);
    AddressEntry(wrap, CURRENT_SETTINGS_SECTION, "DNS1", DNS1);
    AddressEntry(wrap, CURRENT_SETTINGS_SECTION, "DNS2", DNS2);

    SettingsWrapEntry(AutoMask);
    SettingsWrapEntry(AutoGateway);
    SettingsWrapIntEnumEx(ModeDNS1, "ModeDNS1", s_dns_mode_names);
    SettingsWrapIntEnumEx(ModeDNS2, "ModeDNS2", s_dns_mode_names);
#undef CURRENT_SETTINGS_SECTION

    if (wrap.IsLoading()) EthHosts.clear();
    s32 count = static_cast<s32>(EthHosts.size());
    wrap.Entry("DEV9/Eth/Hosts", "Count", count, count);
    for (s32 i = 0; i < count; i++) {
        const std::string section = fmt::format("DEV9/Eth/Hosts/Host{}", i);
        HostEntry entry;
        if (wrap.IsSaving()) entry = EthHosts[static_cast<size_t>(i)];
        wrap.Entry(section.c_str(), "Url", entry.Url, entry.Url);
        wrap.Entry(section.c_str(), "Desc", entry.Desc, entry.Desc);
        AddressEntry(wrap, section.c_str(), "Address", entry.Address);
        wrap.Entry(section.c_str(), "Enabled", entry.Enabled, entry.Enabled);
        if (wrap.IsLoading()) {
            if (EthLogDNS && entry.Enabled)
                LogInfo("DEV9: Host entry %i: url %s mapped to %s", i, entry.Url.c_str(),
                        FormatAddress(entry.Address).c_str());
            EthHosts.push_back(std::move(entry));
        }
    }

#define CURRENT_SETTINGS_SECTION "DEV9/Hdd"
    SettingsWrapEntry(HddEnable);
    SettingsWrapEntry(HddFile);
#undef CURRENT_SETTINGS_SECTION
}

bool ZamrixConfig::DEV9Options::operator==(const DEV9Options& o) const {
    return EthEnable == o.EthEnable && EthApi == o.EthApi && EthDevice == o.EthDevice &&
           EthLogDHCP == o.EthLogDHCP && EthLogDNS == o.EthLogDNS && InterceptDHCP == o.InterceptDHCP &&
           PS2IP == o.PS2IP && Gateway == o.Gateway && DNS1 == o.DNS1 && DNS2 == o.DNS2 &&
           AutoMask == o.AutoMask && AutoGateway == o.AutoGateway && ModeDNS1 == o.ModeDNS1 &&
           ModeDNS2 == o.ModeDNS2 && EthHosts == o.EthHosts && HddEnable == o.HddEnable &&
           HddFile == o.HddFile;
}

void ZamrixConfig::USBOptions::LoadSave(SettingsWrapper& wrap) {
    for (u32 port = 0; port < Ports.size(); port++) {
        const std::string section = fmt::format("USB{}", port + 1);
        std::string type = GetUSBDeviceTypeName(Ports[port].DeviceType);
        wrap.Entry(section.c_str(), "Type", type, type);
        if (wrap.IsLoading()) Ports[port].DeviceType = FindUSBDeviceTypeByName(type);
        if (Ports[port].DeviceType >= 0) {
            const std::string key = fmt::format("{}_subtype", GetUSBDeviceTypeName(Ports[port].DeviceType));
            wrap.Entry(section.c_str(), key.c_str(), Ports[port].DeviceSubtype, 0u);
        }
    }
}

ZamrixConfig::PadOptions::PadOptions() : bitset(0) {
    for (u32 i = 0; i < Types.size(); i++)
        Types[i] = GetDefaultControllerType(i);
}

void ZamrixConfig::PadOptions::LoadSave(SettingsWrapper& wrap) {
    for (u32 port = 0; port < Types.size(); port++) {
        const std::string section = fmt::format("Pad{}", port + 1);
        std::string type = GetControllerInfo(Types[port]).name;
        wrap.Entry(section.c_str(), "Type", type, type);
        if (wrap.IsLoading()) {
            if (const PadControllerInfo* info = FindControllerInfoByName(type)) {
                Types[port] = info->type;
            } else {
                LogError("Invalid controller type %s specified in config, disconnecting.", type.c_str());
                Types[port] = 0;
            }
        }
    }
#define CURRENT_SETTINGS_SECTION "Pad"
    SettingsWrapBitBool(MultitapPort1);
    SettingsWrapEntry(MultitapPort2);
#undef CURRENT_SETTINGS_SECTION
}
