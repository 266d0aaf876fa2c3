// Real clients against the internal DHCP and DNS servers, in the guest's namespace behind the SMAP
// controller. Needs root; skips with one line without it.
#include "tests/core/DEV9/dev9_guest_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace dev9_test;
using qor_test::quoted;
using qor_test::run;
using qor_test::run_output;

// SetUp starts the pump last, as its thread moves frames to the adapter at once. The two
// references point into guest, which therefore has to stay declared before them.
struct GuestNetwork : ::testing::Test {
    GuestStack guest;
    std::string& ns = guest.ns.name;
    std::string& tap = guest.tap;
    qor_test::TempDir dir{"dev9-guest"};

    void SetUp() override {
        // A skip here leaves out the test body but not TearDown; Stop then finds no pump running
        // and only closes the device if it was opened.
        if (const std::string why = guest.Make("00:04:1f:82:30:31"); !why.empty()) GTEST_SKIP() << why;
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
        guest.StartPump();
    }

    void TearDown() override { guest.Stop(); }

    std::string in_ns(const std::string& command) { return guest.exec(command); }
};

TEST_F(GuestNetwork, BusyboxUdhcpcGetsTheConfiguredLease) {
    if (!run("command -v busybox")) GTEST_SKIP() << "busybox is not installed";
    const auto script = dir / "udhcpc.sh";
    // The client runs this script for each event, named in the first argument, with the lease in
    // the environment. Only bound writes the file; exit 0 keeps the failed comparison of other
    // events from becoming the script's status.
    qor_test::write_file(script, "#!/bin/sh\n[ \"$1\" = bound ] && echo \"$ip $subnet $router $dns\" > " +
                                     quoted(dir / "lease") + "\nexit 0\n");
    ASSERT_TRUE(run("chmod +x " + quoted(script)));
    int rc = -1;
    // -q ends the client once it has a lease and -n when it gets none, so the call returns either
    // way.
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
    // Comes before the assertion on rc, which on failure would return past it. stoi stops at a
    // newline after the digits, so the shell gets the bare number.
    if (!pid.empty()) run("kill " + std::to_string(std::stoi(pid)));
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(qor_test::read_file(dir / "lease"), "192.0.2.100 255.255.255.0 192.0.2.1 192.0.2.1\n");
}

TEST_F(GuestNetwork, DigAsksTheHostsTable) {
    if (!run("command -v dig")) GTEST_SKIP() << "dig is not installed";
    // No client asks for a lease here, so the address is set by hand; the /24 also gives the route
    // to 192.0.2.1.
    ASSERT_TRUE(run("ip -n " + ns + " addr add 192.0.2.100/24 dev " + tap));
    // The internal host answers no ARP of its own (the socket back end does); its address is known here.
    ASSERT_TRUE(run("ip -n " + ns + " neigh add 192.0.2.1 lladdr 76:6d:f4:63:30:31 dev " + tap));
    // Both spellings must find the one entry, since DNS names compare without regard to case.
    for (const char* name : {"ps2.example", "PS2.EXAMPLE"}) {
        int rc = -1;
        const std::string out =
            run_output(in_ns("dig @192.0.2.1 +tries=1 +noall +answer " + std::string(name) + " A"), &rc);
        ASSERT_EQ(rc, 0) << out;
        // dig also exits with 0 when the server answers that a name does not exist, so the record
        // itself is looked for.
        EXPECT_NE(out.find("10800\tIN\tA\t192.0.2.50"), std::string::npos) << out;
    }
}

} // namespace
