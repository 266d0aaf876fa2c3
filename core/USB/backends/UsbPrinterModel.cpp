#include "core/USB/backends/UsbPrinterModel.h"

namespace {

UsbPrinterModel make_dpp_mp1() {
    UsbPrinterModel m{};
    m.name = "Sony DPP-MP1";
    // USB 1.1, class from the interface, 8-byte control packets, 054C:0065 release 2.04, strings 1 and 2,
    // no serial, one configuration.
    m.device_descriptor = {18, 1, 0x10, 0x01, 0, 0, 0, 8, 0x4C, 0x05, 0x65, 0x00, 0x04, 0x02, 1, 2, 0, 1};
    m.config_descriptor = {
        9, 2, 32, 0, 1, 1, 0, 0xC0, 0,  // configuration 1, self-powered
        9, 4, 0, 0, 2, 7, 1, 2, 0,      // interface 0: printer, subclass 1, bidirectional
        7, 5, 0x01, 2, 64, 0, 0,        // bulk OUT 1, 64 bytes
        7, 5, 0x82, 2, 64, 0, 0,        // bulk IN 2, 64 bytes
    };
    m.strings[1] = "SONY";
    m.strings[2] = "USB printer";
    m.device_id = "MFG:SONY;MDL:DPP-MP1;DES:SONYDPP-MP1;CMD:SONY-Original;CLS:PRINTER";
    return m;
}

// Filled once, when the library loads.
const UsbPrinterModel kModels[kUsbPrinterModels] = {make_dpp_mp1()};

} // namespace

const UsbPrinterModel& UsbPrinterModelInfo(u32 index) {
    return kModels[index < kUsbPrinterModels ? index : 0];
}
