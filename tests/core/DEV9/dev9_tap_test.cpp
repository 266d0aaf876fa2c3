// The TAP back end over a device `ip tuntap add` makes inside a network namespace of the test's own: it is
// listed, frames pass both ways (checked with a packet socket on the device), oversized ones are dropped,
// and stopping wakes a blocked receive. Needs root; skips with one line without it.
#include "core/DEV9/Dev9Network.h"
#include "core/DEV9/adapters/TAPAdapter.h"
#include "tests/core/DEV9/dev9_smap_fixture.h"
#include "tests/support/command.h"
#include "tests/support/loopback_namespace.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace dev9_test;
using qor_test::run;

struct TapDevice : ::testing::Test {
    std::string tap = "q9t" + std::to_string(getpid() % 1000000);
    int raw = -1;
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace and a TAP device";
        std::string why;
        if (!qor_test::enter_loopback_only_namespace(why)) GTEST_SKIP() << why;
        // The device lives in this process's own namespace and goes with it.
        ASSERT_TRUE(run("ip tuntap add dev " + tap + " mode tap && ip link set dev " + tap + " mtu 2000 up"));
        ASSERT_TRUE(reset_smap());
        EmuConfig.DEV9.EthEnable = true;
        EmuConfig.DEV9.EthApi = 3;
        EmuConfig.DEV9.EthDevice = tap;
    }
    void TearDown() override {
        if (raw >= 0) close(raw);
        run("ip link del " + tap);
    }
    // A packet socket on the device: what it sends reaches the adapter, what the adapter writes it reads.
    void open_raw() {
        raw = packet_socket(tap);
        ASSERT_GE(raw, 0);
    }
    std::vector<u8> frame_to(const std::array<u8, 6>& dst, size_t size) {
        std::vector<u8> f(size, 0x5A);
        std::memcpy(f.data(), dst.data(), 6);
        const u8 src[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        std::memcpy(f.data() + 6, src, 6);
        f[12] = 0x88, f[13] = 0xB5; // a local experimental EtherType
        return f;
    }
};

TEST_F(TapDevice, TheDeviceIsListed) {
    bool listed = false;
    for (const AdapterEntry& e : TAPAdapter::GetAdapters())
        if (e.guid == tap && e.type == 3) listed = true;
    EXPECT_TRUE(listed);
}

TEST_F(TapDevice, FramesPassBothWaysAndOversizedOnesAreDropped) {
    auto adapter = GetNetAdapter();
    ASSERT_NE(adapter, nullptr);
    open_raw();
    // Guest to host.
    NetPacket out;
    const std::vector<u8> sent = frame_to(NetAdapter::broadcastMAC, 100);
    std::memcpy(out.buffer, sent.data(), sent.size());
    std::memcpy(out.buffer + 6, adapter->ps2MAC.data(), 6);
    out.size = 100;
    ASSERT_TRUE(adapter->send(&out));
    std::vector<u8> got(2048);
    for (;;) {
        const ssize_t n = recv(raw, got.data(), got.size(), 0);
        ASSERT_GT(n, 0);
        if (n == 100 && std::equal(got.begin() + 6, got.begin() + 12, adapter->ps2MAC.begin())) break;
    }
    // Host to guest: an oversized frame first, then one of 1514 bytes; only the second arrives.
    const std::vector<u8> big = frame_to(adapter->ps2MAC, 1600), fits = frame_to(adapter->ps2MAC, 1514);
    ASSERT_EQ(send(raw, big.data(), big.size(), 0), 1600);
    ASSERT_EQ(send(raw, fits.data(), fits.size(), 0), 1514);
    NetPacket in;
    int refused = 0;
    while (!adapter->recv(&in)) ++refused;
    EXPECT_GE(refused, 1) << "the 1600-byte frame is not delivered";
    EXPECT_EQ(in.size, 1514);
}

TEST_F(TapDevice, StoppingTheNetworkReturnsABlockedReceive) {
    auto adapter = GetNetAdapter();
    ASSERT_NE(adapter, nullptr);
    StartNetworkWith(std::move(adapter));
    // The receive thread waits in the device; stopping wakes it, joins it and closes the adapter.
    StopNetwork();
    EXPECT_EQ(nif, nullptr);
}

} // namespace
