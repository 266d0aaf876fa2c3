#include "core/Input/USBNeighbours.h"

#include "common/SettingsInterface.h"

#include <fmt/format.h>

std::string USBGetConfigDevice(const SettingsInterface& si, u32 port) {
    std::string device;
    if (!si.GetStringValue(USBGetConfigSection(port).c_str(), "Type", &device)) return "None";
    return device;
}

std::string USBGetConfigSection(u32 port) {
    return fmt::format("USB{}", port + 1);
}

std::string USBGetConfigSubKey(std::string_view device, std::string_view binding) {
    return fmt::format("{}_{}", device, binding);
}

u32 USBGetConfigSubType(const SettingsInterface& si, u32 port, std::string_view device) {
    s32 subtype = 0;
    si.GetIntValue(USBGetConfigSection(port).c_str(), fmt::format("{}_subtype", device).c_str(), &subtype);
    return static_cast<u32>(subtype);
}

std::span<const InputBindingInfo> USBGetDeviceBindings(std::string_view, u32) {
    return {};
}

void USBSetDeviceBindValue(u32, u32, float) {}

void USBInputDeviceConnected(std::string_view) {}

void USBInputDeviceDisconnected(std::string_view) {}
