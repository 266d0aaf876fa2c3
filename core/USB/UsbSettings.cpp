// The registry of device types, its queries, and the ports' settings keys.
#include "core/USB/USB.h"

#include "common/ConfigServices.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

UsbDeviceKind::~UsbDeviceKind() = default;
// A null label means the kind has none. USBGetPortOverlayLabel also returns null for a port
// without a kind, so a caller handles both cases with one test.
const char* UsbDeviceKind::OverlayLabel() const {
    return nullptr;
}
std::span<const char* const> UsbDeviceKind::SubtypeNames() const {
    return {};
}
std::span<const InputBindingInfo> UsbDeviceKind::BindingList(u32) const {
    return {};
}
std::span<const SettingDescriptor> UsbDeviceKind::SettingList(u32) const {
    return {};
}
// The base bodies give neutral answers, here 0, so a kind without inputs, settings or extra state
// needs no code of its own for them.
float UsbDeviceKind::GetBindingValue(const USBDevice*, u32) const {
    return 0.0f;
}
void UsbDeviceKind::SetBindingValue(USBDevice*, u32, float) const {}
// True means success, not that something was written. USBDoState's save gives up on false and its
// load removes the device, so a kind with no state of its own has to answer true.
bool UsbDeviceKind::SaveLoadState(USBDevice*, StateWrapper&) const {
    return true;
}
void UsbDeviceKind::ApplySettings(USBDevice*, SettingsInterface&) const {}
void UsbDeviceKind::OnInputDeviceConnected(USBDevice*, std::string_view) const {}
void UsbDeviceKind::OnInputDeviceDisconnected(USBDevice*, std::string_view) const {}

namespace {
// Built on first use, so a kind that registers while another source file's statics are being
// initialised still finds a constructed map.
UsbDeviceRegistry::Map& registry() {
    static UsbDeviceRegistry::Map kinds;
    return kinds;
}

std::span<const InputBindingInfo> device_bindings(std::string_view name, u32 subtype) {
    const UsbDeviceKind* kind = UsbDeviceRegistry::Find(name);
    return kind ? kind->BindingList(subtype) : std::span<const InputBindingInfo>{};
}

// Testing port_device alone is enough only because a port with a device also has its kind set;
// code that fills or clears a port must keep the two in step.
void device_connected(std::string_view identifier) {
    for (u32 port = 0; port < kUsbPorts; ++port)
        if (usbGlobals.port_device[port])
            usbGlobals.port_kind[port]->OnInputDeviceConnected(usbGlobals.port_device[port], identifier);
}

void device_disconnected(std::string_view identifier) {
    for (u32 port = 0; port < kUsbPorts; ++port)
        if (usbGlobals.port_device[port])
            usbGlobals.port_kind[port]->OnInputDeviceDisconnected(usbGlobals.port_device[port], identifier);
}

UsbInputHooks input_hooks() {
    UsbInputHooks h;
    h.device_bindings = device_bindings;
    h.set_bind_value = USBSetPortBindingValue;
    h.device_connected = device_connected;
    h.device_disconnected = device_disconnected;
    return h;
}
} // namespace

const UsbDeviceRegistry::Map& UsbDeviceRegistry::Kinds() {
    return registry();
}

// The pointer is borrowed: the map's unique_ptr keeps ownership, and callers must not delete it.
const UsbDeviceKind* UsbDeviceRegistry::Find(int index) {
    const auto it = registry().find(index);
    return it == registry().end() ? nullptr : it->second.get();
}

// Compares the exact, case-sensitive config name and returns the first match in map order, so
// config names have to differ between kinds. An unknown name, normally including "None", gives
// null.
const UsbDeviceKind* UsbDeviceRegistry::Find(std::string_view name) {
    for (const auto& [index, kind] : registry())
        if (name == kind->ConfigName()) return kind.get();
    return nullptr;
}

// Negative indexes are refused because -1 stands for no device. After Register(3, a) succeeds,
// Register(3, b) returns false, a stays in place and b is destroyed with the parameter.
bool UsbDeviceRegistry::Register(int index, std::unique_ptr<UsbDeviceKind> kind) {
    if (index < 0 || !kind || registry().contains(index)) return false;
    registry().emplace(index, std::move(kind));
    // Handing the lookups over here makes them available as soon as the first kind exists; later
    // registrations pass the same functions again.
    SetUSBDeviceTypeLookup(USBGetDeviceTypeName, USBGetDeviceTypeIndex);
    SetUsbInputHooks(input_hooks());
    return true;
}

// Inverse of USBGetDeviceTypeName. An unregistered name gives -1, and -1 turns back into "None"
// because Register keeps negative indexes out of the map.
s32 USBGetDeviceTypeIndex(std::string_view name) {
    for (const auto& [index, kind] : registry())
        if (name == kind->ConfigName()) return index;
    return -1;
}

std::string USBGetDeviceTypeName(s32 index) {
    const UsbDeviceKind* kind = UsbDeviceRegistry::Find(index);
    return kind ? kind->ConfigName() : "None";
}

// The "None" entry comes first and is not a registered kind, so positions in this list are not
// type indexes.
std::vector<std::pair<std::string, std::string>> USBGetDeviceTypes() {
    std::vector<std::pair<std::string, std::string>> types{{"None", "Not Connected"}};
    for (const auto& [index, kind] : registry()) types.emplace_back(kind->ConfigName(), kind->DisplayName());
    return types;
}

std::string USBGetDeviceDisplayName(std::string_view name) {
    const UsbDeviceKind* kind = UsbDeviceRegistry::Find(name);
    return kind ? kind->DisplayName() : "Not Connected";
}

// The two failures differ: an unregistered type gives "Unknown", a subtype past the end gives an
// empty string. With two names, subtype 1 yields the second and subtype 2 yields "".
std::string USBGetDeviceSubtypeName(std::string_view name, u32 subtype) {
    const UsbDeviceKind* kind = UsbDeviceRegistry::Find(name);
    if (!kind) return "Unknown";
    const auto names = kind->SubtypeNames();
    return subtype < names.size() ? names[subtype] : "";
}

std::span<const char* const> USBGetDeviceSubtypes(std::string_view name) {
    const UsbDeviceKind* kind = UsbDeviceRegistry::Find(name);
    return kind ? kind->SubtypeNames() : std::span<const char* const>{};
}

std::span<const SettingDescriptor> USBGetDeviceSettings(std::string_view name, u32 subtype) {
    const UsbDeviceKind* kind = UsbDeviceRegistry::Find(name);
    return kind ? kind->SettingList(subtype) : std::span<const SettingDescriptor>{};
}

// Answers for the device type now on the port, with the subtype taken from EmuConfig rather than
// from a settings file. The range test comes first because it guards the array index.
std::span<const InputBindingInfo> USBGetPortBindings(u32 port) {
    const UsbDeviceKind* kind = port < kUsbPorts ? usbGlobals.port_kind[port] : nullptr;
    return kind ? kind->BindingList(EmuConfig.USB.Ports[port].DeviceSubtype) : std::span<const InputBindingInfo>{};
}

const char* USBGetPortOverlayLabel(u32 port) {
    const UsbDeviceKind* kind = port < kUsbPorts ? usbGlobals.port_kind[port] : nullptr;
    return kind ? kind->OverlayLabel() : nullptr;
}

float USBGetPortBindingValue(u32 port, u32 bind_index) {
    if (port >= kUsbPorts || !usbGlobals.port_device[port]) return 0.0f;
    return usbGlobals.port_kind[port]->GetBindingValue(usbGlobals.port_device[port], bind_index);
}

// Also serves as the input layer's set_bind_value hook, so input may arrive for a port with no
// device; it is dropped.
void USBSetPortBindingValue(u32 port, u32 bind_index, float value) {
    if (port >= kUsbPorts || !usbGlobals.port_device[port]) return;
    usbGlobals.port_kind[port]->SetBindingValue(usbGlobals.port_device[port], bind_index, value);
}

void USBSetConfigDevice(SettingsInterface& si, u32 port, const char* name) {
    si.SetStringValue(USBGetConfigSection(port).c_str(), "Type", name);
}

// The type name is part of the key, so each type keeps its own subtype when the port's type
// changes: name "abc" writes "abc_subtype".
void USBSetConfigSubType(SettingsInterface& si, u32 port, std::string_view name, u32 value) {
    si.SetUIntValue(USBGetConfigSection(port).c_str(), fmt::format("{}_subtype", name).c_str(), value);
}

// Deletes only the bindings listed for the port's configured type and subtype. The type, the
// subtype, the other settings and the bindings of other types stay.
void USBClearPortBindings(SettingsInterface& si, u32 port) {
    const std::string type = USBGetConfigDevice(si, port);
    const UsbDeviceKind* kind = UsbDeviceRegistry::Find(type);
    if (!kind) return;
    const std::string section = USBGetConfigSection(port);
    for (const InputBindingInfo& b : kind->BindingList(USBGetConfigSubType(si, port, type)))
        si.DeleteValue(section.c_str(), USBGetConfigSubKey(type, b.name).c_str());
}

// Type and subtype come from src, so dest's keys for a different earlier type are left alone. A
// key missing in src is deleted from dest, so that dest falls back to the same default instead of
// keeping a stale value.
void USBCopyConfiguration(SettingsInterface* dest, const SettingsInterface& src, bool copy_devices,
                          bool copy_bindings) {
    for (u32 port = 0; port < kUsbPorts; ++port) {
        const std::string section = USBGetConfigSection(port);
        const std::string type = USBGetConfigDevice(src, port);
        const u32 subtype = USBGetConfigSubType(src, port, type);
        const UsbDeviceKind* kind = UsbDeviceRegistry::Find(type);
        if (copy_devices) {
            std::string value;
            // Reads the raw key instead of reusing the type found above, so that an absent key
            // stays absent rather than being written out.
            if (src.GetStringValue(section.c_str(), "Type", &value))
                dest->SetStringValue(section.c_str(), "Type", value.c_str());
            else
                dest->DeleteValue(section.c_str(), "Type");
            if (kind) {
                const std::string key = fmt::format("{}_subtype", type);
                // Left unset because it is read only when GetUIntValue reports that the key was
                // found.
                u32 sub;
                if (src.GetUIntValue(section.c_str(), key.c_str(), &sub))
                    dest->SetUIntValue(section.c_str(), key.c_str(), sub);
                else
                    dest->DeleteValue(section.c_str(), key.c_str());
                for (const SettingDescriptor& sd : kind->SettingList(subtype))
                    sd.CopyValue(dest, src, section.c_str(), USBGetConfigSubKey(type, sd.name).c_str());
            }
        }
        if (copy_bindings && kind) {
            for (const InputBindingInfo& b : kind->BindingList(subtype)) {
                const std::string key = USBGetConfigSubKey(type, b.name);
                std::string value;
                if (src.GetStringValue(section.c_str(), key.c_str(), &value))
                    dest->SetStringValue(section.c_str(), key.c_str(), value.c_str());
                else
                    dest->DeleteValue(section.c_str(), key.c_str());
            }
        }
    }
}

void USBSetDefaultConfiguration(SettingsInterface* si) {
    for (u32 port = 0; port < kUsbPorts; ++port) {
        const std::string section = USBGetConfigSection(port);
        // Clearing must come before the write below, which it would otherwise erase. It drops the
        // settings of every type in the section, not just the current one.
        si->ClearSection(section.c_str());
        si->SetStringValue(section.c_str(), "Type", "None");
    }
}
