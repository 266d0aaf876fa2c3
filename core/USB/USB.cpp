// The USB side of the machine: the controller's life, the port slots, device creation and removal, USB time.
#include "core/USB/USB.h"

#include "common/Assertions.h"
#include "common/Console.h"
#include "common/HostSettings.h"
#include "core/USB/UsbOhci.h"
#include "core/USB/UsbTime.h"
#include "core/iop/counters/IopCounters.h"
#include "core/iop/memory/IopMemory.h"

UsbGlobals usbGlobals;
UsbTimeBase usbTime;

namespace {

void zero_time() {
    usbTime.tick_count = 0;
    usbTime.pending_ticks = 0;
    usbTime.last_irq_tick = 0;
}

// Dereferences the controller, so callers make sure there is one.
UsbPort* root_port(u32 port) {
    return &usbGlobals.controller->rhport[UsbRootPortOf(port)].port;
}

// Leaves the port empty when no type is configured, the type is not registered or Create returns
// null.
void create_device(u32 port) {
    const ZamrixConfig::USBOptions::Port& cfg = EmuConfig.USB.Ports[port];
    if (cfg.DeviceType < 0) return;
    const UsbDeviceKind* kind = UsbDeviceRegistry::Find(cfg.DeviceType);
    if (!kind) return;
    LogDev("(USB) Creating a %s in port %u", kind->DisplayName(), port + 1);
    USBDevice* dev;
    {
        // The lock covers just the Create call, which is handed the settings interface.
        auto lock = Host::LockSettings();
        dev = kind->Create(*Host::GetSettingsInterface(), port, cfg.DeviceSubtype);
    }
    if (!dev) {
        LogError("Failed to create USB device in port %u (%s)", port + 1, kind->DisplayName());
        return;
    }
    if (!usbGlobals.controller) ReportAssertionFailure("USB/USB", __LINE__, "CreateDevice", "Has OHCI");
    UsbPort* rp = root_port(port);
    if (rp->dev) ReportAssertionFailure("USB/USB", __LINE__, "CreateDevice", "No device in OHCI when creating");
    // UsbPortAttach takes the device from the port, so this comes first. UsbFindDevice and
    // UsbDeviceReset pass over a device whose attached flag is clear.
    rp->dev = dev;
    dev->attached = true;
    UsbPortAttach(rp);
    usbGlobals.port_device[port] = dev;
    usbGlobals.port_kind[port] = kind;
}

} // namespace

// Works on an empty port too. The root port lets go of the device before destroy runs, so the
// controller is not left pointing at a disposed device.
void USBRemoveDevice(u32 port) {
    USBDevice* dev = usbGlobals.port_device[port];
    if (dev) {
        if (usbGlobals.controller) root_port(port)->dev = nullptr;
        if (dev->klass && dev->klass->destroy) dev->klass->destroy(dev);
    }
    usbGlobals.port_device[port] = nullptr;
    usbGlobals.port_kind[port] = nullptr;
}

// The controller comes first because create_device plugs into its root ports. A port that stays
// empty is no failure; a missing controller is.
bool USBOpen() {
    usbGlobals.controller = OhciCreate(kOhciBase, kUsbPorts);
    if (!usbGlobals.controller) return false;
    zero_time();
    create_device(0);
    create_device(1);
    return true;
}

// The devices go before the controller, since removing them clears pointers inside it.
void USBClose() {
    USBRemoveDevice(0);
    USBRemoveDevice(1);
    OhciDestroy(usbGlobals.controller);
    usbGlobals.controller = nullptr;
}

void USBReset() {
    zero_time();
    if (usbGlobals.controller) OhciHardReset(usbGlobals.controller);
}

u32 USBRead32(u32 address) {
    return usbGlobals.controller ? OhciReadRegister(usbGlobals.controller, address) : 0;
}

void USBWrite32(u32 address, u32 value) {
    if (usbGlobals.controller) OhciWriteRegister(usbGlobals.controller, address, value);
}

// Runs the frames that have fallen due. With 250 ticks pending, a timer at 100 and a frame handler
// that sets it to 100 again, two frames run and the last 50 ticks leave the timer at 50.
void USBAdvance(u32 cycles) {
    // With both ports empty USB time stands still, and USBGetTicks does not move either.
    if (!usbGlobals.port_device[0] && !usbGlobals.port_device[1]) return;
    OhciController* ohci = usbGlobals.controller;
    if (!ohci) return;
    usbTime.pending_ticks += cycles;
    usbTime.tick_count += usbTime.pending_ticks;
    for (;;) {
        // Read afresh on each pass because OhciFrameBoundary may have set it; a timer still at
        // zero ends the call.
        const s64 f = ohci->eof_timer;
        if (f == 0) return;
        if (usbTime.pending_ticks < f) break;
        usbTime.pending_ticks -= f;
        ohci->eof_timer = 0;
        OhciFrameBoundary(ohci);
    }
    if (usbTime.pending_ticks > 0) {
        ohci->eof_timer -= usbTime.pending_ticks;
        usbTime.pending_ticks = 0;
    }
}

u32 USBGetClockRate() {
    return kUsbClockRate;
}

s64 USBGetTicks() {
    return usbTime.tick_count;
}

// A port whose settings changed gets a new device, while an unchanged one keeps its device and has
// the settings applied in place.
void USBCheckForConfigChanges(const ZamrixConfig& old) {
    for (u32 port = 0; port < kUsbPorts; ++port) {
        if (EmuConfig.USB.Ports[port] != old.USB.Ports[port]) {
            if (usbGlobals.port_device[port]) USBRemoveDevice(port);
            // While USB is closed nothing is created here; USBOpen does that from the
            // configuration in force at the time.
            if (usbGlobals.controller) create_device(port);
        } else if (USBDevice* dev = usbGlobals.port_device[port]) {
            auto lock = Host::LockSettings();
            usbGlobals.port_kind[port]->ApplySettings(dev, *Host::GetSettingsInterface());
        }
    }
}

void USBInstallIop() {
    iopMemoryDevices.usb_read32 = USBRead32;
    iopMemoryDevices.usb_write32 = USBWrite32;
    iopCounterNeighbours.usb_periodic = [](s32 elapsed) { USBAdvance(static_cast<u32>(elapsed)); };
}
