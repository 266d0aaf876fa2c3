#pragma once
// What the USB back ends ask of the host system: the per-thread start-up of its component model (Windows
// COM; nothing elsewhere) and its list of video capture devices.

#include "core/USB/backends/UsbOptionList.h"

#include <string>

// False with a reason when the calling thread cannot be prepared; each success is undone once.
bool usb_platform_thread_init(std::string* error);
void usb_platform_thread_uninit();

// Video capture devices as (name, name), in the system's order; empty, with a warning, when there are none.
UsbOptionList usb_platform_video_devices();

#ifndef _WIN32
// The same from a sysfs video4linux class folder of the caller's choice.
UsbOptionList usb_platform_video_devices_under(const std::string& class_folder);
#endif
