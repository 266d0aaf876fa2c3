// The "USB.bin" record: a saved and reloaded controller runs on as the uninterrupted one, save-load-save gives
// the same bytes, and a record whose device or packet fields are out of range resets the USB side.
#include "tests/core/USB/usb_fixture.h"

#include "core/StateWrapper/StateWrapper.h"

#include <cstring>
#include <functional>

namespace {

using namespace usb_test;

std::vector<u8> save() {
    StateWrapper::VectorMemoryStream stream;
    StateWrapper sw(&stream, StateWrapper::Mode::Write, 0);
    EXPECT_TRUE(USBDoState(sw));
    // The buffer is returned by value because the stream that owns it ends with this function.
    return stream.GetBuffer();
}

void load(const std::vector<u8>& bytes) {
    StateWrapper::ReadOnlyMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()));
    StateWrapper sw(&stream, StateWrapper::Mode::Read, 0);
    // Even a damaged or empty record reports success. The tests therefore judge a load by the
    // state it leaves behind.
    EXPECT_TRUE(USBDoState(sw)) << "a load never fails";
}

std::vector<u32> registers() {
    std::vector<u32> r;
    // The range 0 to 0x58 gives 23 registers, less the one at 0x50. With the tick count added, a
    // snapshot has 23 entries.
    for (u32 offset = 0; offset <= HcRhPortStatus1; offset += 4)
        if (offset != 0x50) r.push_back(reg(offset));
    r.push_back(static_cast<u32>(USBGetTicks()));
    return r;
}

// A bulk OUT transfer of 200 bytes at 8 per packet under way, and an IN endpoint that answers NAK.
void busy_bus() {
    start_bus();
    // 200 bytes at 8 a packet make 25 packets, and the interrupt delay of 2 also puts a done-queue
    // countdown into play. The ED links on to the IN endpoint's ED, so both sit on one bulk list.
    write_td(kTds + 0x40, DirOut, kData, 200, kTds + 0x50, 2);
    write_ed(kEds + 0x10, 1, 8, kTds + 0x40, kTds + 0x50, kEds + 0x20, DirOut);
    test_device()->nak_in = true;
    write_td(kTds + 0x60, DirIn, kData + 0x400, 16, kTds + 0x70);
    write_ed(kEds + 0x20, 2, 64, kTds + 0x60, kTds + 0x70, 0, DirIn);
    reg(HcBulkHeadED, kEds + 0x10);
    reg(HcCommandStatus, OHCI_STATUS_BLF);
    reg(HcInterruptEnable, OHCI_INTR_MIE | OHCI_INTR_WDH);
    // Stopping half way through a frame makes the record carry a partly run timer, which a save at
    // a frame boundary would not test.
    USBAdvance(kFrame / 2);
}

class UsbState : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(open_usb()); }
    void TearDown() override { close_usb(); }
};

TEST_F(UsbState, SavedAndLoadedRunsOnAsUninterrupted) {
    busy_bus();
    const std::vector<u8> state = save();
    // The first 0x20000 bytes hold the HCCA, the descriptors and the data buffers. The USB record
    // does not contain IOP RAM, so the test keeps a copy beside it.
    const std::vector<u8> ram(IopRam(), IopRam() + 0x20000);
    frames(3);
    // The extra 1234 ticks end the run inside a frame, so a timer restored slightly wrong shows in
    // the remaining-time register and the tick count.
    USBAdvance(1234);
    const std::vector<u32> straight = registers();
    const std::vector<u8> straight_ram(IopRam(), IopRam() + 0x20000);

    // The first run moved TDs and EDs on in RAM, so memory goes back to the moment of the save
    // before the second run starts.
    std::memcpy(IopRam(), ram.data(), ram.size());
    load(state);
    frames(3);
    USBAdvance(1234);
    EXPECT_EQ(registers(), straight);
    EXPECT_TRUE(std::memcmp(IopRam(), straight_ram.data(), straight_ram.size()) == 0);

    load(state);
    EXPECT_EQ(save(), state) << "save, load, save gives the same bytes";
}

TEST_F(UsbState, EmptyEntryResetsTheController) {
    busy_bus();
    ASSERT_NE(reg(HcControl), 0u);
    // A record of no bytes stands for a state without USB data: the load takes the reset path but
    // keeps the attached device object.
    load({});
    EXPECT_EQ(reg(HcControl), 0u);
    EXPECT_EQ(USBGetTicks(), 0);
    EXPECT_NE(test_device(), nullptr) << "devices stay in their ports";
}

TEST_F(UsbState, OutOfRangeFieldsAreAnUnreadableRecord) {
    const struct {
        const char* what;
        std::function<void(USBDevice&, USBPacket&)> damage;
    } cases[] = {
        {"setup length above 4096", [](USBDevice& d, USBPacket&) { d.setup_len = 5000; }},
        {"setup index past the length", [](USBDevice& d, USBPacket&) { d.setup_len = 4; d.setup_index = 6; }},
        {"negative setup index", [](USBDevice& d, USBPacket&) { d.setup_index = -1; }},
        {"device state", [](USBDevice& d, USBPacket&) { d.state = 7; }},
        {"setup state", [](USBDevice& d, USBPacket&) { d.setup_state = 9; }},
        {"packet buffer above 8192", [](USBDevice&, USBPacket& p) { p.buffer_size = 9000; }},
        {"packet state", [](USBDevice&, USBPacket& p) { p.state = 6; }},
        {"packet length past its buffer", [](USBDevice&, USBPacket& p) { p.buffer_size = 16; p.actual_length = 17; }},
    };
    // Each case damages the live objects, saves them and then puts the good values back. What is
    // seen after the load therefore comes from the load and not from leftover damage.
    for (const auto& c : cases) {
        busy_bus();
        USBDevice saved_dev = test_device()->dev;
        USBPacket saved_packet = usbGlobals.controller->usb_packet;
        c.damage(test_device()->dev, usbGlobals.controller->usb_packet);
        const std::vector<u8> state = save();
        test_device()->dev = saved_dev;
        usbGlobals.controller->usb_packet = saved_packet;
        load(state);
        EXPECT_EQ(reg(HcControl), 0u) << c.what << ": the reset path";
        // Both lengths are checked after the load because later transfers index the fixed buffers
        // with them.
        EXPECT_LE(test_device()->dev.setup_len, kUsbControlBufferSize) << c.what;
        EXPECT_LE(usbGlobals.controller->usb_packet.buffer_size, kOhciTransferBufferSize) << c.what;
        // The load reset the controller, so each case gets a new session for its busy_bus.
        close_usb();
        ASSERT_TRUE(open_usb());
    }
}

TEST_F(UsbState, ADifferentConfiguredTypeReattaches) {
    busy_bus();
    std::vector<u8> state = save();
    // The saved type of port 0 (just after the controller block) no longer matches.
    EmuConfig.USB.Ports[0].DeviceSubtype = 1;
    // The address is taken before the load so that a device destroyed and made again can be told
    // from one kept and reattached.
    USBDevice* dev = &test_device()->dev;
    load(state);
    EXPECT_EQ(&test_device()->dev, dev) << "the device keeps its object";
    EXPECT_EQ(dev->state, USB_STATE_ATTACHED) << "a fresh connection for the guest";
    // The connect-change bit makes the guest's driver notice the attachment and enumerate the
    // device again.
    EXPECT_TRUE(reg(HcRhPortStatus1) & OHCI_PORT_CSC);
}

} // namespace
