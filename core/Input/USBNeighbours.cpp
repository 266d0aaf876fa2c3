/*
 * Builds the settings sections and keys for USB ports, and forwards device calls through one
 * shared hook table. Section names come from USBGetConfigSection, so lookups agree on the port
 * numbering. The forwarding functions test their own hook before calling it, so a table may be
 * filled only in part.
 */
#include "core/Input/USBNeighbours.h"

#include "common/SettingsInterface.h"

#include <fmt/format.h>

std::string USBGetConfigDevice(const SettingsInterface& si, u32 port) {
    std::string device;
    if (!si.GetStringValue(USBGetConfigSection(port).c_str(), "Type", &device)) return "None";
    return device;
}

// Ports count from 0 and sections from 1, so port 0 gives "USB1".
std::string USBGetConfigSection(u32 port) {
    return fmt::format("USB{}", port + 1);
}

std::string USBGetConfigSubKey(std::string_view device, std::string_view binding) {
    return fmt::format("{}_{}", device, binding);
}

u32 USBGetConfigSubType(const SettingsInterface& si, u32 port, std::string_view device) {
    u32 subtype = 0;
    if (!si.GetUIntValue(USBGetConfigSection(port).c_str(), fmt::format("{}_subtype", device).c_str(), &subtype))
        subtype = 0;
    return subtype;
}

namespace {
// Built on first use, so hooks can be set even during static initialisation.
UsbInputHooks& hooks() {
    static UsbInputHooks h;
    return h;
}
} // namespace

void SetUsbInputHooks(const UsbInputHooks& h) {
    hooks() = h;
}

std::span<const InputBindingInfo> USBGetDeviceBindings(std::string_view device, u32 subtype) {
    return hooks().device_bindings ? hooks().device_bindings(device, subtype) : std::span<const InputBindingInfo>{};
}

void USBSetDeviceBindValue(u32 port, u32 bind_index, float value) {
    if (hooks().set_bind_value) hooks().set_bind_value(port, bind_index, value);
}

void USBInputDeviceConnected(std::string_view identifier) {
    if (hooks().device_connected) hooks().device_connected(identifier);
}

void USBInputDeviceDisconnected(std::string_view identifier) {
    if (hooks().device_disconnected) hooks().device_disconnected(identifier);
}
