#pragma once
// The identity of the one photo printer model a printer device type answers as: its USB descriptors, string
// table and IEEE 1284 device identifier.

#include "common/Types.h"

#include <array>
#include <string>

struct UsbPrinterModel {
    const char* name;
    std::array<u8, 18> device_descriptor;
    std::array<u8, 32> config_descriptor;
    std::array<std::string, 256> strings;
    const char* device_id;
};

// The models by index; there is one.
const UsbPrinterModel& UsbPrinterModelInfo(u32 index = 0);
inline constexpr u32 kUsbPrinterModels = 1;
