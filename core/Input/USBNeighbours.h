#pragma once
// What the input manager reaches of emulated USB, which is not built: the port sections and keys are read
// as USB will write them; no device type is known, so no port gets bindings, and values and device notices
// go nowhere.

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
