#pragma once
// The host's video capture devices for USB camera device types.

#include "core/USB/backends/UsbOptionList.h"

UsbOptionList UsbCameraGetDeviceList();
