#pragma once
// What the input manager reaches of emulated USB: the port sections and keys, and the device types'
// bindings, values and device notices, which go through the hooks USB installs (it ranks above the input
// units) once a device type is registered; until then no port gets bindings and the rest goes nowhere.

#include "core/Input/InputBindingKey.h"

#include <span>
#include <string>
#include <string_view>

class SettingsInterface;

std::string USBGetConfigDevice(const SettingsInterface& si, u32 port);
std::string USBGetConfigSection(u32 port);
std::string USBGetConfigSubKey(std::string_view device, std::string_view binding);
u32 USBGetConfigSubType(const SettingsInterface& si, u32 port, std::string_view device);
std::span<const InputBindingInfo> USBGetDeviceBindings(std::string_view device, u32 subtype);
void USBSetDeviceBindValue(u32 port, u32 bind_index, float value);
void USBInputDeviceConnected(std::string_view identifier);
void USBInputDeviceDisconnected(std::string_view identifier);

struct UsbInputHooks {
    std::span<const InputBindingInfo> (*device_bindings)(std::string_view device, u32 subtype) = nullptr;
    void (*set_bind_value)(u32 port, u32 bind_index, float value) = nullptr;
    void (*device_connected)(std::string_view identifier) = nullptr;
    void (*device_disconnected)(std::string_view identifier) = nullptr;
};
void SetUsbInputHooks(const UsbInputHooks& hooks);
