#pragma once
// The settings through which USB device types let the user pick a host device: text lists whose choices the
// back ends compute when the list is opened. A type puts the ones it needs into its own setting table, so
// each is stored under the type's key ("{type}_{name}") in its port's section.

#include "common/Config.h"
#include "core/USB/backends/UsbAudioBackend.h"
#include "core/USB/backends/UsbCameraBackend.h"

namespace usb_host_settings {

using ST = SettingDescriptor::Type;

constexpr SettingDescriptor host_list(const char* name, const char* display_name, const char* description,
                                      UsbOptionList (*choices)()) {
    return {.type = ST::StringList,
            .name = name,
            .display_name = display_name,
            .default_value = "",
            .description = description,
            .get_options = choices};
}

} // namespace usb_host_settings

inline constexpr SettingDescriptor kUsbAudioDeviceSetting = usb_host_settings::host_list(
    "input_device_name", "Audio Device", "Selects the device to read audio from.", &UsbAudioGetInputDevices);
// The same key, named for a device that also plays sound.
inline constexpr SettingDescriptor kUsbInputDeviceSetting = usb_host_settings::host_list(
    "input_device_name", "Input Device", "Selects the device to read audio from.", &UsbAudioGetInputDevices);
inline constexpr SettingDescriptor kUsbOutputDeviceSetting =
    usb_host_settings::host_list("output_device_name", "Output Device",
                                 "Selects the device to output audio to.", &UsbAudioGetOutputDevices);
inline constexpr SettingDescriptor kUsbPlayer1DeviceSetting =
    usb_host_settings::host_list("player1_device_name", "Player 1 Device",
                                 "Selects the input for the first player.", &UsbAudioGetInputDevices);
inline constexpr SettingDescriptor kUsbPlayer2DeviceSetting =
    usb_host_settings::host_list("player2_device_name", "Player 2 Device",
                                 "Selects the input for the second player.", &UsbAudioGetInputDevices);
inline constexpr SettingDescriptor kUsbVideoDeviceSetting = usb_host_settings::host_list(
    "device_name", "Video Device", "Selects the device to capture images from.", &UsbCameraGetDeviceList);

// Goes with every audio input choice: how far behind the host device the device reads.
inline constexpr SettingDescriptor kUsbInputLatencySetting = {
    .type = usb_host_settings::ST::Integer,
    .name = "input_latency",
    .display_name = "Audio Latency",
    .default_value = "100",
    .min_value = "1",
    .max_value = "1000",
    .step_value = "1",
    .description = "Specifies the latency to the host input device.",
    .format = "%dms"};

// Ready tables for the usual shapes of device.
inline constexpr SettingDescriptor kUsbMicrophoneSettings[] = {kUsbAudioDeviceSetting,
                                                               kUsbInputLatencySetting};
inline constexpr SettingDescriptor kUsbTwoPlayerMicrophoneSettings[] = {
    kUsbPlayer1DeviceSetting, kUsbPlayer2DeviceSetting, kUsbInputLatencySetting};
inline constexpr SettingDescriptor kUsbHeadsetSettings[] = {kUsbInputDeviceSetting, kUsbInputLatencySetting,
                                                            kUsbOutputDeviceSetting};
inline constexpr SettingDescriptor kUsbCameraSettings[] = {kUsbVideoDeviceSetting};
