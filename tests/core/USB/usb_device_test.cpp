// The USB device core on a device of the test's own: control-transfer sequencing on endpoint 0 and the
// endpoint table that a configuration and an alternate setting select.
#include "core/USB/UsbDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Counts the calls of control below. Each Fixture sets it back to 0, so a test can tell a request
// that the core refused by itself from one that reached the device.
int g_control_calls = 0;

void control(USBDevice*, USBPacket* p, int request, int, int, int length, u8* data) {
    ++g_control_calls;
    // The core passes the first setup byte in the high half of request and the second in the low
    // half, so the bytes 0x80, 6 arrive as 0x8006. Other requests are counted and leave the packet
    // as it came.
    if (request == 0x8006) {
        std::memset(data, 0x11, static_cast<size_t>(length));
        p->actual_length = length;
    }
}

constexpr UsbDeviceCallbacks kCallbacks = {nullptr, nullptr, nullptr, nullptr, nullptr, control,
                                           nullptr, nullptr, nullptr, nullptr};

// 0x81 is endpoint 1 IN, which lands in ep_in[0]. Bits 11 and 12 of 0x1200 ask for two extra
// transactions beside the 512 bytes held in the low bits.
constexpr UsbDescEndpoint kAlt0[] = {{0x81, 1, 0x1200, 0}};
// 0x02 is endpoint 2 OUT, which lands in ep_out[1]. 0x0840 is 64 bytes with one extra transaction,
// 128 together, and the final 3 is an exponent: 2 to the power 3 gives 8 streams.
constexpr UsbDescEndpoint kAlt1[] = {{0x02, 3, 0x0840, 3}};
constexpr UsbDescIface kIfaces[] = {{0, 0, 1, kAlt0}, {0, 1, 1, kAlt1}};
constexpr UsbDescIfaceGroup kGroups[] = {{2, kIfaces}};
constexpr UsbDescConfig kConfig[] = {{1, 1, 1, kGroups, 0, nullptr}};
constexpr UsbDescDevice kDescriptors = {1, kConfig};

struct Fixture {
    USBDevice dev{};
    USBPacket p{};
    u8 buf[64] = {};
    Fixture() {
        dev.klass = &kCallbacks;
        dev.descriptors = &kDescriptors;
        dev.attached = true;
        dev.state = USB_STATE_DEFAULT;
        UsbEndpointsInit(&dev);
        g_control_calls = 0;
    }
    int send(int pid, const void* data, u32 size) {
        UsbPacketSetup(&p, pid, &dev.ep_ctl, 0, 1, false, false);
        // The caller keeps size within the 64 bytes of buf. An IN passes null and lets the core
        // fill buf instead.
        if (data) std::memcpy(buf, data, size);
        UsbPacketAddBuffer(&p, buf, size);
        UsbHandlePacket(&dev, &p);
        return p.status;
    }
};

TEST(UsbDeviceCore, ControlSequences) {
    Fixture f;
    const u8 short_setup[7] = {0x80, 6, 0, 1, 0, 0, 18};
    EXPECT_EQ(f.send(USB_TOKEN_SETUP, short_setup, 7), USB_RET_STALL) << "a SETUP of 7 bytes";
    EXPECT_EQ(f.send(USB_TOKEN_IN, nullptr, 8), USB_RET_STALL) << "an IN while idle";

    const u8 too_long[8] = {0x80, 6, 0, 1, 0, 0, 0x01, 0x10}; // 4097
    EXPECT_EQ(f.send(USB_TOKEN_SETUP, too_long, 8), USB_RET_STALL);
    EXPECT_EQ(g_control_calls, 0) << "the device is not asked";

    const u8 get[8] = {0x80, 6, 0, 1, 0, 0, 40, 0};
    ASSERT_EQ(f.send(USB_TOKEN_SETUP, get, 8), USB_RET_SUCCESS);
    EXPECT_EQ(f.dev.setup_state, SETUP_STATE_DATA);
    EXPECT_EQ(f.send(USB_TOKEN_IN, nullptr, 32), USB_RET_SUCCESS);
    EXPECT_EQ(f.p.actual_length, 32);
    // The second IN offers 32 bytes but only 40 - 32 = 8 remain, and reaching the setup length
    // moves the state on to the status stage.
    EXPECT_EQ(f.send(USB_TOKEN_IN, nullptr, 32), USB_RET_SUCCESS);
    EXPECT_EQ(f.p.actual_length, 8);
    EXPECT_EQ(f.dev.setup_state, SETUP_STATE_ACK);
    EXPECT_EQ(f.send(USB_TOKEN_OUT, nullptr, 0), USB_RET_SUCCESS);
    EXPECT_EQ(f.dev.setup_state, SETUP_STATE_IDLE);

    const u8 set[8] = {0x00, 5, 3, 0, 0, 0, 0, 0};
    ASSERT_EQ(f.send(USB_TOKEN_SETUP, set, 8), USB_RET_SUCCESS);
    EXPECT_EQ(f.dev.setup_state, SETUP_STATE_ACK) << "no data stage";
    const int calls = g_control_calls;
    // The status stage runs against the data direction, and a request without data counts as host
    // to device, so its status is an IN.
    EXPECT_EQ(f.send(USB_TOKEN_IN, nullptr, 0), USB_RET_SUCCESS);
    EXPECT_EQ(g_control_calls, calls + 1) << "the status stage runs the request";
}

TEST(UsbDeviceCore, ConfigurationSelectsTheEndpoints) {
    Fixture f;
    ASSERT_EQ(UsbSetConfiguration(&f.dev, 1), 0);
    EXPECT_EQ(f.dev.ep_in[0].max_packet_size, 1536) << "0x1200: 512 three times";
    EXPECT_EQ(f.dev.ep_in[0].type, 1);
    ASSERT_EQ(UsbSetInterface(&f.dev, 0, 1), 0);
    EXPECT_EQ(f.dev.ep_in[0].type, USB_ENDPOINT_XFER_INVALID);
    EXPECT_EQ(f.dev.ep_out[1].max_packet_size, 128);
    EXPECT_EQ(f.dev.ep_out[1].max_streams, 8);
    EXPECT_EQ(UsbSetInterface(&f.dev, 0, 2), -1);
    // Stale values in the table show that dropping the configuration clears each alternate
    // setting.
    for (int& alt : f.dev.altsetting) alt = 4;
    UsbSetConfiguration(&f.dev, 0);
    for (int alt : f.dev.altsetting) EXPECT_EQ(alt, 0);
    EXPECT_EQ(f.dev.config, nullptr);
}

} // namespace
