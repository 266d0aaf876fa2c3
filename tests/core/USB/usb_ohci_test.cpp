// The OHCI controller through the IOP's register routines, with descriptor lists built in IOP RAM by the
// tests' small driver and a device kind of the tests' own behind configuration port 0.
#include "tests/core/USB/usb_fixture.h"

#include <cstring>

namespace {

using namespace usb_test;

class UsbOhci : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(open_usb()); }
    void TearDown() override { close_usb(); }
};

// This test opens USB without a device and so stays outside the UsbOhci fixture, whose SetUp plugs
// one in. It has to close USB itself.
TEST(UsbOhciReset, RegistersAfterCreation) {
    ASSERT_TRUE(open_usb(false));
    const struct {
        u32 offset, value;
    } cases[] = {{HcRevision, 0x10},      {HcControl, 0},          {HcInterruptEnable, 0x80000000},
                 {HcFmInterval, 0x27782EDF}, {HcLSThreshold, 0x628}, {HcRhDescriptorA, 0x202},
                 {HcRhPortStatus0, 0x100}, {HcRhPortStatus1, 0x100}, {HcFmRemaining, 0},
                 {0x5C, 0xFFFFFFFF}};
    // The last case reads 0x5C, the offset just past the second port's register at 0x58, and gets
    // all ones.
    for (const auto& c : cases) EXPECT_EQ(reg(c.offset), c.value) << std::hex << c.offset;
    EXPECT_EQ(IopMemRead16(kRegs), 0) << "halfword reads do not reach the controller";
    close_usb();
}

TEST(UsbOhciReset, WithNoDeviceTimeStandsStill) {
    ASSERT_TRUE(open_usb(false));
    reg(HcHCCA, kHcca);
    reg(HcControl, 0x80);
    USBAdvance(100000);
    EXPECT_EQ(USBGetTicks(), 0);
    // The timer still holds a whole frame after 100000 ticks, more than two frames' worth, so the
    // time was dropped and not saved up for later.
    EXPECT_EQ(usbGlobals.controller->eof_timer, kFrame);
    EXPECT_EQ(reg(HcFmNumber), 0u);
    close_usb();
}

TEST_F(UsbOhci, ConfigurationPortZeroIsRootPortOne) {
    EXPECT_EQ(reg(HcRhPortStatus1) & (OHCI_PORT_CCS | OHCI_PORT_CSC), OHCI_PORT_CCS | OHCI_PORT_CSC);
    EXPECT_EQ(reg(HcRhPortStatus0), 0x100u);
    // Writing bit 4 asks for a port reset. It finishes within the write: the reset bit already
    // reads back clear, while port enable and the reset-change bit are set.
    reg(HcRhPortStatus1, 1u << 4);
    EXPECT_EQ(reg(HcRhPortStatus1) & (OHCI_PORT_PES | OHCI_PORT_PRSC | OHCI_PORT_PRS), OHCI_PORT_PES | OHCI_PORT_PRSC);
    EXPECT_EQ(test_device()->dev.state, USB_STATE_DEFAULT);
    // Bit 1 asks to enable a port with nothing connected. The port stays disabled and raises its
    // connect-change bit instead.
    reg(HcRhPortStatus0, 1u << 1);
    EXPECT_EQ(reg(HcRhPortStatus0) & (OHCI_PORT_PES | OHCI_PORT_CSC), OHCI_PORT_CSC) << "nothing to enable";
}

TEST_F(UsbOhci, SoftResetKeepsTheRootHub) {
    // The interrupt routing bit is set first because a soft reset has to preserve it while the
    // functional state falls back to suspend.
    reg(HcControl, OHCI_CTL_IR | 0x80);
    const u32 port = reg(HcRhPortStatus1);
    reg(HcCommandStatus, OHCI_STATUS_HCR);
    EXPECT_EQ(reg(HcControl), OHCI_CTL_IR | OHCI_USB_SUSPEND);
    EXPECT_EQ(reg(HcCommandStatus), 0u);
    EXPECT_EQ(reg(HcRhPortStatus1), port);
    EXPECT_EQ(reg(HcFmRemaining), 0u) << "outside USBOPERATIONAL only FRT";
}

TEST_F(UsbOhci, OneFrameFromAFullTimer) {
    reg(HcHCCA, kHcca);
    reg(HcControl, 0x80);
    ASSERT_EQ(usbGlobals.controller->eof_timer, kFrame);
    const s64 before = USBGetTicks();
    // 40000 ticks are one frame of 36864 and 3136 of the next, so the timer ends at 36864 - 3136 =
    // 33728. The remainder must be taken off the new frame, or the bus would drift against the
    // IOP.
    USBAdvance(40000);
    EXPECT_EQ(reg(HcFmNumber), 1u);
    EXPECT_EQ(usbGlobals.controller->eof_timer, kFrame - 3136);
    EXPECT_EQ(usbTime.pending_ticks, 0);
    EXPECT_EQ(USBGetTicks() - before, 40000);
    EXPECT_EQ(IopMemRead16(kHcca + 0x80), 1u) << "the frame number in the HCCA";
}

TEST_F(UsbOhci, SetAddressThenGetDescriptorAnsweredShort) {
    start_bus();
    ASSERT_EQ(test_device()->dev.addr, kAddress) << "SET_ADDRESS ends at its IN status stage";
    EXPECT_EQ(td_cc(kTds), 0u);
    EXPECT_EQ(td_cc(kTds + 0x10), 0u);

    // GET_DESCRIPTOR (device) of 18 bytes: SETUP, IN of 18 with rounding, OUT status.
    const u8 setup[8] = {0x80, 0x06, 0x00, 0x01, 0, 0, 18, 0};
    std::memcpy(IopRam() + kData, setup, 8);
    // The 0xEE filler marks bytes the controller has not written, so a copy that ran past the 12
    // answered bytes would show at offset 12.
    std::memset(IopRam() + kData + 0x100, 0xEE, 18);
    write_td(kTds, DirSetup, kData, 8, kTds + 0x10);
    // Buffer rounding is on because the device gives 12 of the 18 bytes. Without it a short packet
    // ends the TD with an underrun code and halts the endpoint before the status stage.
    write_td(kTds + 0x10, DirIn, kData + 0x100, 18, kTds + 0x20, 0, true);
    write_td(kTds + 0x20, DirOut, 0, 0, kTds + 0x30);
    write_ed(kEds, 0, 64, kTds, kTds + 0x30);
    reg(HcCommandStatus, OHCI_STATUS_CLF);
    frames(1);
    for (u32 td = kTds; td < kTds + 0x30; td += 0x10) EXPECT_EQ(td_cc(td), 0u) << std::hex << td;
    EXPECT_EQ(ram32(kTds + 0x14), kData + 0x100 + 12) << "the IN TD's buffer pointer stops after 12 bytes";
    EXPECT_EQ(IopRam()[kData + 0x100], 18);
    EXPECT_EQ(IopRam()[kData + 0x100 + 11], 0x00);
    EXPECT_EQ(IopRam()[kData + 0x100 + 12], 0xEE) << "nothing past what the device answered";
    // The low four bits of the ED's head word hold the halt and toggle bits besides the pointer,
    // so they are masked off before the comparison.
    EXPECT_EQ(ram32(kEds + 8) & ~0xFu, kTds + 0x30u) << "all three retired";
    EXPECT_EQ(test_device()->dev.setup_state, SETUP_STATE_IDLE);
}

TEST_F(UsbOhci, OutTdGoesInMaximumSizedPackets) {
    start_bus();
    for (u32 i = 0; i < 100; ++i) IopRam()[kData + i] = static_cast<u8>(i);
    write_td(kTds, DirOut, kData, 100, kTds + 0x10);
    write_ed(kEds + 0x10, 1, 64, kTds, kTds + 0x10);
    // write_ed left the direction field at 0, which means the direction comes from the TD. Setting
    // it here makes the ED itself say OUT.
    ram32(kEds + 0x10, ram32(kEds + 0x10) | (DirOut << 11));
    reg(HcBulkHeadED, kEds + 0x10);
    reg(HcCommandStatus, OHCI_STATUS_BLF);
    frames(1);
    // With a maximum packet size of 64, the 100 bytes leave as 64 and then 36 in a single frame.
    ASSERT_EQ(test_device()->out_sizes, (std::vector<u32>{64, 36}));
    for (u32 i = 0; i < 100; ++i) ASSERT_EQ(test_device()->out_bytes[i], i);
    EXPECT_EQ(td_cc(kTds), 0u);
    EXPECT_EQ(ram32(kTds + 4), 0u) << "CBP cleared once all was sent";
    EXPECT_EQ(ram32(kEds + 0x18) & ~0xFu, kTds + 0x10u);
}

TEST_F(UsbOhci, NakLeavesTdAndEdAlone) {
    start_bus();
    test_device()->nak_in = true;
    write_td(kTds, DirIn, kData, 16, kTds + 0x10);
    write_ed(kEds + 0x10, 2, 64, kTds, kTds + 0x10, 0, DirIn);
    reg(HcBulkHeadED, kEds + 0x10);
    reg(HcCommandStatus, OHCI_STATUS_BLF);
    // Words 0 to 3 keep the TD and words 4 to 7 the ED, whose head pointer and toggle must not
    // move on a NAK.
    u32 before[8];
    std::memcpy(before, IopRam() + kTds, 16);
    std::memcpy(before + 4, IopRam() + kEds + 0x10, 16);
    frames(2);
    EXPECT_EQ(std::memcmp(before, IopRam() + kTds, 16), 0);
    EXPECT_EQ(std::memcmp(before + 4, IopRam() + kEds + 0x10, 16), 0);
    test_device()->nak_in = false;
    // The bulk list was marked filled just once, before the NAKs. This frame reaches the TD only
    // because an unfinished TD keeps the list marked.
    frames(1);
    EXPECT_EQ(td_cc(kTds), 0u) << "tried again at the next frame";
    EXPECT_EQ(IopRam()[kData], 0xA0);
}

TEST_F(UsbOhci, DoneQueueWrittenBackAfterTheTdsDelay) {
    // DI is the number of frames the controller may hold a finished TD before it writes the done
    // queue back: 0 has to show up in the frame that finished the TD, 3 only three frames later.
    for (const u32 di : {0u, 3u}) {
        start_bus();
        // Let the SET_ADDRESS transfer's TDs reach the done head first.
        frames(1);
        // Writing a 1 clears the flag that the SET_ADDRESS transfer raised, and the done head in
        // the HCCA is zeroed as well, so what appears there next belongs to the TD below.
        reg(HcInterruptStatus, OHCI_INTR_WDH);
        ram32(kHcca + 0x84, 0);
        write_td(kTds + 0x40, DirOut, kData, 8, kTds + 0x50, di);
        write_ed(kEds + 0x10, 1, 64, kTds + 0x40, kTds + 0x50, 0, DirOut);
        reg(HcBulkHeadED, kEds + 0x10);
        reg(HcCommandStatus, OHCI_STATUS_BLF);
        frames(1);
        int boundary = 0;
        // The limit of 8 frames keeps a flag that does not arrive from hanging the test; the count
        // then fails the comparison.
        while (!(reg(HcInterruptStatus) & OHCI_INTR_WDH) && boundary < 8) {
            frames(1);
            ++boundary;
        }
        EXPECT_EQ(boundary, static_cast<int>(di)) << "DI " << di;
        // Bit 0 of the written done head tells of other pending interrupts and is no part of the
        // address.
        EXPECT_EQ(ram32(kHcca + 0x84) & ~1u, kTds + 0x40u) << "DI " << di;
        EXPECT_EQ(reg(HcDoneHead), 0u);
        // The second delay needs a fresh controller and device, since start_bus talks to a device
        // at address 0. TearDown closes the session opened last.
        close_usb();
        ASSERT_TRUE(open_usb());
    }
}

TEST_F(UsbOhci, BufferPastIopRamIsAnUnrecoverableError) {
    start_bus();
    // The buffer starts 16 bytes below the 2 MiB end of IOP RAM and is 32 bytes long, so its
    // second half lies outside.
    write_td(kTds, DirOut, 0x1FFFF0, 0x20, kTds + 0x10);
    write_ed(kEds + 0x10, 1, 64, kTds, kTds + 0x10, 0, DirOut);
    reg(HcBulkHeadED, kEds + 0x10);
    reg(HcCommandStatus, OHCI_STATUS_BLF);
    // The number is read before the failing frame, so the comparison at the end also shows that
    // this frame was not counted.
    const u32 frame = reg(HcFmNumber);
    frames(1);
    EXPECT_TRUE(reg(HcInterruptStatus) & OHCI_INTR_UE);
    EXPECT_EQ(usbGlobals.controller->eof_timer, 0) << "bus stopped";
    frames(3);
    EXPECT_EQ(reg(HcFmNumber), frame) << "no frames while stopped";
}

TEST_F(UsbOhci, OneEdTakesABoundedShareOfAFrame) {
    start_bus();
    // 1000 bytes at a packet size of 1: the walk sends a bounded part each frame and goes on at the next.
    write_td(kTds + 0x40, DirOut, kData, 1000, kTds + 0x50);
    write_ed(kEds + 0x10, 1, 1, kTds + 0x40, kTds + 0x50, 0, DirOut);
    reg(HcBulkHeadED, kEds + 0x10);
    reg(HcCommandStatus, OHCI_STATUS_BLF);
    frames(1);
    EXPECT_EQ(test_device()->out_sizes.size(), static_cast<size_t>(kOhciMaxTdsPerEd));
    // The condition code turns to 0 with the first good packets, so it does not prove that the TD
    // is finished. The ED's head pointer moving to the tail does.
    EXPECT_EQ(td_cc(kTds + 0x40), 0u) << "under way";
    // Four frames for 1000 one-byte packets mean that the share per frame has to be at least 250.
    frames(3);
    EXPECT_EQ(test_device()->out_sizes.size(), 1000u);
    EXPECT_EQ(ram32(kEds + 0x18) & ~0xFu, kTds + 0x50u) << "retired in the fourth frame";
}

TEST_F(UsbOhci, AnEdListThatLinksBackStopsAfter32) {
    start_bus();
    test_device()->nak_in = true;
    write_td(kTds + 0x40, DirIn, kData, 16, kTds + 0x50);
    // The ED's next pointer is its own address, so the list has no end. The NAK keeps the TD in
    // place, and each visit to the ED adds one attempt.
    write_ed(kEds + 0x10, 2, 64, kTds + 0x40, kTds + 0x50, kEds + 0x10, DirIn);
    reg(HcBulkHeadED, kEds + 0x10);
    reg(HcCommandStatus, OHCI_STATUS_BLF);
    frames(1);
    EXPECT_EQ(test_device()->in_attempts, kOhciMaxLinks);
    frames(1);
    EXPECT_EQ(test_device()->in_attempts, 2 * kOhciMaxLinks);
}

TEST_F(UsbOhci, InterruptsReachTheIop) {
    start_bus();
    // Old status bits and an event already pending at the IOP are cleared first, or the check
    // below could pass without a new interrupt.
    reg(HcInterruptStatus, 0xFFFFFFFF);
    iopRegs.pendingEvents &= ~(1u << IopEventUsb);
    // Start of frame is raised at each frame boundary, and the master enable lets it through to
    // the IOP.
    reg(HcInterruptEnable, OHCI_INTR_MIE | OHCI_INTR_SF);
    frames(1);
    EXPECT_TRUE(iopRegs.pendingEvents & (1u << IopEventUsb));
}

TEST_F(UsbOhci, StoppingAListStopsTheEndpoints) {
    start_bus();
    const u32 before = test_device()->stops;
    // Control list processing is switched off while the bulk list stays on. The device hears of it
    // through its endpoint-stopped callback, once for each endpoint: 1 + 15 + 15 = 31.
    reg(HcControl, 0x80 | OHCI_CTL_BLE);
    frames(1);
    EXPECT_EQ(test_device()->stops - before, 31u) << "the control endpoint and 15 of each direction";
}

// Other tests in the same process may have registered the device kind at index 0, so the questions
// use index 5, index -1 and an unknown name, which have the same answers either way.
TEST(UsbPorts, EmptyRegistryAnswers) {
    EXPECT_EQ(USBGetDeviceTypes().front(), (std::pair<std::string, std::string>{"None", "Not Connected"}));
    EXPECT_EQ(USBGetDeviceTypeIndex("None"), -1);
    EXPECT_EQ(USBGetDeviceTypeName(5), "None");
    EXPECT_EQ(USBGetDeviceTypeName(-1), "None");
    EXPECT_EQ(USBGetDeviceSubtypeName("NoSuchDevice", 0), "Unknown");
    EXPECT_EQ(USBGetDeviceDisplayName("NoSuchDevice"), "Not Connected");
    EXPECT_EQ(USBGetConfigSection(1), "USB2");
    EXPECT_EQ(USBGetConfigSubKey("QorTest", "Button"), "QorTest_Button");
}

} // namespace
