// Real clients against the internal DHCP and DNS servers: the guest is a Linux network stack on a TAP
// device in a network namespace of the test's own, whose frames a pump (the guest's SMAP driver) moves
// through the SMAP controller to the adapter and back. Needs root; skips with one line without it.
#include "core/DEV9/Dev9Network.h"
#include "tests/core/DEV9/dev9_smap_fixture.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <atomic>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace dev9_test;
using qor_test::quoted;
using qor_test::run;
using qor_test::run_output;

struct GuestNetwork : ::testing::Test {
    std::string ns = "qor-dev9-g" + std::to_string(getpid());
    std::string tap = "q9g" + std::to_string(getpid() % 1000000);
    int fd = -1;
    bool ns_made = false;
    std::atomic<bool> pumping{false};
    std::thread pump;
    qor_test::TempDir dir{"dev9-guest"};

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace and a TAP device";
        if (!run("ip netns add " + ns)) GTEST_SKIP() << "cannot make a network namespace";
        ns_made = true;
        fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0) << "/dev/net/tun";
        ifreq ifr{};
        ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
        std::snprintf(ifr.ifr_name, IFNAMSIZ, "%s", tap.c_str());
        ASSERT_EQ(ioctl(fd, TUNSETIFF, &ifr), 0);
        ASSERT_TRUE(run("ip link set " + tap + " netns " + ns));
        ASSERT_TRUE(run("ip -n " + ns + " link set " + tap + " address 00:04:1f:82:30:31"));
        ASSERT_TRUE(run("ip -n " + ns + " link set lo up && ip -n " + ns + " link set " + tap + " up"));

        ASSERT_TRUE(reset_smap());
        EmuConfig.DEV9.EthEnable = true;
        EmuConfig.DEV9.PS2IP = {192, 0, 2, 100};
        EmuConfig.DEV9.AutoMask = false;
        EmuConfig.DEV9.Mask = {255, 255, 255, 0};
        EmuConfig.DEV9.AutoGateway = false;
        EmuConfig.DEV9.Gateway = {192, 0, 2, 1};
        EmuConfig.DEV9.ModeDNS1 = 2;
        EmuConfig.DEV9.ModeDNS2 = 0;
        EmuConfig.DEV9.EthHosts = {{"ps2.example", "", {192, 0, 2, 50}, true}};
        StartNetworkWith(std::make_unique<InternalOnlyAdapter>());
        pumping = true;
        pump = std::thread([this] { Pump(); });
    }

    // The guest's driver: frames from the TAP device into the transmit FIFO, received frames back out.
    void Pump() {
        u32 rx_bd = 0;
        std::vector<u8> frame(2048);
        u32 tx_bd = 0;
        while (pumping) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 1) > 0) {
                const ssize_t n = read(fd, frame.data(), frame.size());
                if (n > 0 && n <= 1514) {
                    transmit(std::vector<u8>(frame.begin(), frame.begin() + n), 0, tx_bd);
                    tx_bd = (tx_bd + 1) & 63;
                }
            }
            DEV9Tick(1);
            for (std::vector<u8> in = receive(rx_bd); !in.empty(); in = receive(rx_bd))
                if (write(fd, in.data(), in.size()) < 0) break;
        }
    }

    void TearDown() override {
        if (pumping) {
            pumping = false;
            pump.join();
            StopNetwork();
        }
        if (fd >= 0) close(fd);
        // A client that went into the background (dhclient) would outlive its namespace otherwise.
        if (ns_made) run("ip netns pids " + ns + " | xargs -r kill; ip netns del " + ns);
    }

    std::string in_ns(const std::string& command) { return "ip netns exec " + ns + " " + command; }
};

TEST_F(GuestNetwork, BusyboxUdhcpcGetsTheConfiguredLease) {
    if (!run("command -v busybox")) GTEST_SKIP() << "busybox is not installed";
    const auto script = dir / "udhcpc.sh";
    qor_test::write_file(script, "#!/bin/sh\n[ \"$1\" = bound ] && echo \"$ip $subnet $router $dns\" > " +
                                     quoted(dir / "lease") + "\nexit 0\n");
    ASSERT_TRUE(run("chmod +x " + quoted(script)));
    int rc = -1;
    const std::string out = run_output(in_ns("busybox udhcpc -f -q -n -t 5 -i " + tap + " -s " + quoted(script)), &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(qor_test::read_file(dir / "lease"), "192.0.2.100 255.255.255.0 192.0.2.1 192.0.2.1\n");
}

TEST_F(GuestNetwork, DhclientGetsTheConfiguredLease) {
    if (!run("command -v dhclient")) GTEST_SKIP() << "dhclient is not installed";
    const auto script = dir / "dhclient.sh";
    qor_test::write_file(script, "#!/bin/sh\ncase \"$reason\" in BOUND) echo \"$new_ip_address $new_subnet_mask "
                                 "$new_routers $new_domain_name_servers\" > " +
                                     quoted(dir / "lease") + ";; esac\nexit 0\n");
    ASSERT_TRUE(run("chmod +x " + quoted(script)));
    int rc = -1;
    // One try, then into the background once bound; its pid file says which process to end.
    const std::string out = run_output(in_ns("dhclient -1 -sf " + quoted(script) + " -lf " + quoted(dir / "leases") +
                                             " -pf " + quoted(dir / "pid") + " " + tap),
                                       &rc);
    const std::string pid = qor_test::read_file(dir / "pid");
    if (!pid.empty()) run("kill " + std::to_string(std::stoi(pid)));
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(qor_test::read_file(dir / "lease"), "192.0.2.100 255.255.255.0 192.0.2.1 192.0.2.1\n");
}

TEST_F(GuestNetwork, DigAsksTheHostsTable) {
    if (!run("command -v dig")) GTEST_SKIP() << "dig is not installed";
    ASSERT_TRUE(run("ip -n " + ns + " addr add 192.0.2.100/24 dev " + tap));
    // The internal host answers no ARP of its own (the socket back end does); its address is known here.
    ASSERT_TRUE(run("ip -n " + ns + " neigh add 192.0.2.1 lladdr 76:6d:f4:63:30:31 dev " + tap));
    for (const char* name : {"ps2.example", "PS2.EXAMPLE"}) {
        int rc = -1;
        const std::string out =
            run_output(in_ns("dig @192.0.2.1 +tries=1 +noall +answer " + std::string(name) + " A"), &rc);
        ASSERT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("10800\tIN\tA\t192.0.2.50"), std::string::npos) << out;
    }
}

} // namespace
