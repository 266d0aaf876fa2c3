/*
 * Opens and closes the USB controller for the VM, with the settings hook set only after a
 * successful open and cleared before the close.
 */
#include "core/VMBoot/VMUsb.h"

#include "core/USB/USB.h"
#include "core/VMBoot/VMBootNeighbours.h"
#include "core/VMManager/VMNeighbours.h"

namespace {
void apply(const ZamrixConfig& old) {
    USBCheckForConfigChanges(old);
}
} // namespace

bool UsbPorts::Open() {
    VMNeighbours::Record("UsbPorts::Open");
    if (VMNeighbours::UsbOpenFails() || !USBOpen()) return false;
    USBInstallIop();
    UsbPorts::SetApplyHook(apply);
    return true;
}

void UsbPorts::Close() {
    VMNeighbours::Record("UsbPorts::Close");
    UsbPorts::SetApplyHook(nullptr);
    USBClose();
}
