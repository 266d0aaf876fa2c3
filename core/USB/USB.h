#pragma once
// USB on the IOP: the OHCI controller with its two ports, the registry of device types, the settings keys of
// the ports, creating and removing devices, the USB time the IOP's counters advance, and the "USB.bin" state.
// Ports are numbered 0 and 1 here and shown and stored as 1 and 2; configuration port 0 is wired to root-hub
// port 1 and port 1 to root-hub port 0. No device type ships: the registry stays empty unless one is added.

#include "common/Config.h"
#include "core/Input/InputBindingKey.h"
// The port sections and keys, and the bindings and notices the input manager reaches through its hooks.
#include "core/Input/USBNeighbours.h"
#include "core/USB/UsbDevice.h"

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SettingsInterface;
class StateWrapper;
struct OhciController;

// One device type.
class UsbDeviceKind {
public:
    virtual ~UsbDeviceKind();
    virtual const char* DisplayName() const = 0;
    virtual const char* ConfigName() const = 0;
    virtual const char* OverlayLabel() const;
    virtual std::span<const char* const> SubtypeNames() const;
    virtual std::span<const InputBindingInfo> BindingList(u32 subtype) const;
    virtual std::span<const SettingDescriptor> SettingList(u32 subtype) const;
    virtual USBDevice* Create(SettingsInterface& si, u32 port, u32 subtype) const = 0;
    virtual float GetBindingValue(const USBDevice* dev, u32 bind_index) const;
    virtual void SetBindingValue(USBDevice* dev, u32 bind_index, float value) const;
    virtual bool SaveLoadState(USBDevice* dev, StateWrapper& sw) const;
    virtual void ApplySettings(USBDevice* dev, SettingsInterface& si) const;
    virtual void OnInputDeviceConnected(USBDevice* dev, std::string_view identifier) const;
    virtual void OnInputDeviceDisconnected(USBDevice* dev, std::string_view identifier) const;
};

// Device types by index, created empty on first use and never emptied.
namespace UsbDeviceRegistry {
using Map = std::map<int, std::unique_ptr<UsbDeviceKind>>;
const Map& Kinds();
const UsbDeviceKind* Find(int index);
const UsbDeviceKind* Find(std::string_view name);
// Adds a type under `index` (the configuration's lookups then reach the registry); false when taken.
bool Register(int index, std::unique_ptr<UsbDeviceKind> kind);
} // namespace UsbDeviceRegistry

inline constexpr u32 kUsbPorts = 2;

// The controller of the open machine (null while closed) and the devices in the two ports.
struct UsbGlobals {
    OhciController* controller;
    USBDevice* port_device[kUsbPorts];
    const UsbDeviceKind* port_kind[kUsbPorts];
};
extern UsbGlobals usbGlobals;

// The root-hub port a configuration port is wired to.
inline constexpr u32 UsbRootPortOf(u32 port) {
    return port == 0 ? 1 : 0;
}

bool USBOpen();
void USBClose();
void USBReset();
u32 USBRead32(u32 address);
void USBWrite32(u32 address, u32 value);
void USBAdvance(u32 cycles);
u32 USBGetClockRate();
s64 USBGetTicks();
bool USBDoState(StateWrapper& sw);
void USBCheckForConfigChanges(const ZamrixConfig& old);
// Removes a port's device (its destroy callback disposes of it).
void USBRemoveDevice(u32 port);
// Puts the IOP's register routines and its counters' 1 ms period onto USB.
void USBInstallIop();

s32 USBGetDeviceTypeIndex(std::string_view name);
std::string USBGetDeviceTypeName(s32 index);
std::vector<std::pair<std::string, std::string>> USBGetDeviceTypes();
std::string USBGetDeviceDisplayName(std::string_view name);
std::string USBGetDeviceSubtypeName(std::string_view name, u32 subtype);
std::span<const char* const> USBGetDeviceSubtypes(std::string_view name);
std::span<const SettingDescriptor> USBGetDeviceSettings(std::string_view name, u32 subtype);
std::span<const InputBindingInfo> USBGetPortBindings(u32 port);
const char* USBGetPortOverlayLabel(u32 port);
float USBGetPortBindingValue(u32 port, u32 bind_index);
void USBSetPortBindingValue(u32 port, u32 bind_index, float value);

void USBSetConfigDevice(SettingsInterface& si, u32 port, const char* name);
void USBSetConfigSubType(SettingsInterface& si, u32 port, std::string_view name, u32 value);
void USBClearPortBindings(SettingsInterface& si, u32 port);
void USBCopyConfiguration(SettingsInterface* dest, const SettingsInterface& src, bool copy_devices,
                          bool copy_bindings);
void USBSetDefaultConfiguration(SettingsInterface* si);
