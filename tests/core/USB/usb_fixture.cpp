/*
 * Supplies the USB tests with a scripted device and the steps that bring a controller and its bus
 * up. open_usb registers the device kind, resets the IOP and opens USB, which makes the device
 * through TestKind::Create and leaves it in g_device. The callbacks find their TestDevice through
 * that pointer and log what they receive there, so one device can exist at a time. start_bus needs
 * an open USB with the device attached, and close_usb ends the session.
 */
#include "tests/core/USB/usb_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace usb_test {
namespace {

constexpr int kKindIndex = 0;
TestDevice* g_device = nullptr;

constexpr UsbDescEndpoint kEndpoints[] = {{0x01, 2, 64, 0}, {0x82, 2, 64, 0}};
constexpr UsbDescIface kIface[] = {{0, 0, 2, kEndpoints}};
constexpr UsbDescConfig kConfig[] = {{1, 1, 0, nullptr, 1, kIface}};
constexpr UsbDescDevice kDescriptors = {1, kConfig};
constexpr u8 kDeviceDescriptor[18] = {18, 1, 0x10, 0x01, 0, 0, 0, 64, 0x4C, 0x05, 0x65, 0x00, 0x04, 0x02, 1, 2, 0, 1};

// The one device the kind has made.
TestDevice* of(USBDevice* dev) {
    EXPECT_TRUE(g_device && &g_device->dev == dev);
    return g_device;
}

void control(USBDevice* dev, USBPacket* p, int request, int value, int, int length, u8* data) {
    switch (request) {
    case 0x8006: {
        // The answer is the shorter of what was asked and descriptor_bytes: with the default of
        // 12, a request for 18 bytes gets 12. descriptor_bytes has to stay within the 18 bytes of
        // the table.
        const int n = std::min<int>(length, static_cast<int>(of(dev)->descriptor_bytes));
        std::memcpy(data, kDeviceDescriptor, static_cast<size_t>(n));
        p->actual_length = n;
        return;
    }
    case 0x0005: dev->addr = static_cast<u8>(value); return;
    case 0x0009: UsbSetConfiguration(dev, value); return;
    default: p->status = USB_RET_STALL; return;
    }
}

void data(USBDevice* dev, USBPacket* p) {
    TestDevice* t = of(dev);
    if (p->pid == USB_TOKEN_OUT && p->ep->nr == 1) {
        t->out_sizes.push_back(p->buffer_size);
        t->out_bytes.insert(t->out_bytes.end(), p->buffer, p->buffer + p->buffer_size);
        p->actual_length = static_cast<s32>(p->buffer_size);
        return;
    }
    if (p->pid == USB_TOKEN_IN && p->ep->nr == 2) {
        // Attempts are counted before the NAK is decided, so refused polls show up in the count
        // too.
        ++t->in_attempts;
        if (t->nak_in) {
            p->status = USB_RET_NAK;
            return;
        }
        for (u32 i = 0; i < p->buffer_size; ++i) p->buffer[i] = static_cast<u8>(0xA0 + i);
        p->actual_length = static_cast<s32>(p->buffer_size);
        return;
    }
    p->status = USB_RET_STALL;
}

void destroy(USBDevice* dev) {
    // of compares dev with g_device, so the pointer can be cleared only after the lookup.
    delete of(dev);
    g_device = nullptr;
}

void stopped(USBDevice* dev, UsbEndpoint*) {
    ++of(dev)->stops;
}

constexpr UsbDeviceCallbacks kCallbacks = {destroy, nullptr, nullptr, nullptr, nullptr, control, data,
                                           nullptr, nullptr, stopped};

class TestKind final : public UsbDeviceKind {
public:
    const char* DisplayName() const override { return "Test Device"; }
    const char* ConfigName() const override { return "QorTest"; }
    USBDevice* Create(SettingsInterface&, u32, u32) const override {
        auto* t = new TestDevice{};
        t->dev.klass = &kCallbacks;
        t->dev.speedmask = USB_SPEED_MASK_FULL;
        t->dev.descriptors = &kDescriptors;
        UsbEndpointsInit(&t->dev);
        g_device = t;
        return &t->dev;
    }
};

} // namespace

TestDevice* test_device() {
    return g_device;
}

bool open_usb(bool with_device) {
    // The registry outlives a single test, so a later open finds the kind already there and skips
    // the registration.
    if (!UsbDeviceRegistry::Find(kKindIndex)) UsbDeviceRegistry::Register(kKindIndex, std::make_unique<TestKind>());
    if (!iop_test::reset_iop_hw()) return false;
    EmuConfig.USB = {};
    if (with_device) EmuConfig.USB.Ports[0].DeviceType = kKindIndex;
    USBInstallIop();
    return USBOpen();
}

void close_usb() {
    USBClose();
    EmuConfig.USB = {};
}

void start_bus() {
    // The clear comes before the controller is told the address, so no old interrupt list head or
    // done head is picked up from an earlier test.
    std::memset(IopRam() + kHcca, 0, 0x100);
    reg(HcHCCA, kHcca);
    reg(HcControl, 0x80 | OHCI_CTL_CLE | OHCI_CTL_BLE);
    // The reset enables the port and puts the device in its default state, in which it answers at
    // address 0; the transfer that follows relies on both.
    reg(HcRhPortStatus1, 1u << 4); // SetPortReset
    control_transfer_set_address();
}

void control_transfer_set_address() {
    // SETUP SET_ADDRESS, then the IN status stage.
    const u8 setup[8] = {0x00, 0x05, kAddress, 0, 0, 0, 0, 0};
    std::memcpy(IopRam() + kData, setup, 8);
    write_td(kTds, DirSetup, kData, 8, kTds + 0x10);
    write_td(kTds + 0x10, DirIn, 0, 0, kTds + 0x20);
    // The ED at address 0 until the device takes its address.
    write_ed(kEds, 0, 64, kTds, kTds + 0x20);
    // write_ed fills in kAddress, but a device just reset still listens at 0, so the low seven
    // bits are cleared for this one transfer.
    ram32(kEds, ram32(kEds) & ~0x7Fu);
    reg(HcControlHeadED, kEds);
    reg(HcCommandStatus, OHCI_STATUS_CLF);
    // Both TDs complete within one frame, and the device takes its new address at the second.
    frames(1);
}

} // namespace usb_test
