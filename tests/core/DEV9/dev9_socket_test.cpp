// The socket back end end to end: the guest's own Linux stack behind the SMAP controller, the adapter's
// sessions on real host sockets, and real servers on the peers' side: curl against python's http.server
// in both closing orders, UDP flows sharing one fixed host port, ping. Needs root; skips with one line
// without it.
#include "tests/core/DEV9/dev9_socket_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <sched.h>
#include <sys/mount.h>

namespace {

using namespace dev9_test;
using qor_test::quoted;
using qor_test::run;
using qor_test::run_output;

// `bytes` random bytes made by head.
bool random_file(const std::filesystem::path& path, uintmax_t bytes) {
    run("( head -c " + std::to_string(bytes) + " /dev/urandom > " + quoted(path) + " )");
    std::error_code ec;
    return std::filesystem::file_size(path, ec) == bytes;
}

struct SocketNetwork : ::testing::Test {
    GuestStack guest;
    HostSide side;
    std::unique_ptr<EnteredNamespace> inside;
    SocketAdapter* adapter = nullptr;
    qor_test::TempDir dir{"dev9-sockets"};
    std::string python = qor_test::python_with("http.server");
    std::vector<std::unique_ptr<Process>> servers;
    LogCapture log;
    // Run on the thread that carries the guest's frames before it starts.
    std::function<void()> pumpPrelude;
    // Settings of the test's own for the adapter.
    std::function<void()> configure;
    GuestReceive receive = GuestReceive::OneFramePerWrite;
    GuestDriver driver = GuestDriver::OneThread;
    // The driver's interrupt moderation when it drains on RxEnd; zero for a driver that looks every round.
    std::chrono::microseconds moderation{};

    void SetUp() override {
        if (const std::string why = guest.Make("00:04:1f:82:30:31", receive); !why.empty()) GTEST_SKIP() << why;
        if (const std::string why = side.Make(); !why.empty()) GTEST_SKIP() << why;
        if (python.empty()) GTEST_SKIP() << "no python3 with http.server";
        ASSERT_TRUE(run(guest.ns.ip("addr add 192.0.2.100/24 dev " + guest.tap)));
        ASSERT_TRUE(run(guest.ns.ip("route add default via 192.0.2.1")));
        inside = std::make_unique<EnteredNamespace>(side.host.name);
        ASSERT_TRUE(inside->ok) << "cannot enter the host namespace";
        auto a = side.MakeAdapter(configure);
        ASSERT_NE(a, nullptr);
        const std::array<u8, 6> expected{0x00, 0x04, 0x1F, 0x82, 0x30, 0x31};
        ASSERT_EQ(a->ps2MAC, expected) << "the guest MAC comes from the host adapter's";
        adapter = a.get();
        StartNetworkWith(std::move(a));
        guest.StartPump(pumpPrelude, driver, moderation);
    }

    void TearDown() override {
        servers.clear();
        guest.Stop();
        inside.reset();
    }

    Process* Serve(const std::string& command, const std::string& ready) {
        servers.push_back(side.Serve(command, ready));
        return servers.back().get();
    }

    // A UDP echo on one peer address: each datagram back with " from ADDRESS".
    Process* UdpEcho(const std::string& address, int port) {
        const std::string script = "import socket\n"
                                   "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                   "s.bind(('" + address + "', " + std::to_string(port) + "))\n"
                                   "print('ready', flush=True)\n"
                                   "while True:\n"
                                   "    d, a = s.recvfrom(4096)\n"
                                   "    s.sendto(d + b' from " + address + "', a)\n";
        const auto path = dir / ("echo-" + address + ".py");
        qor_test::write_file(path, script);
        return Serve(python + " -u " + quoted(path), "ready");
    }

    bool sessions_gone() {
        return eventually([&] { return adapter->SessionCount() == 0; });
    }

    void DownloadAFileTheServerClosesFirst();
};

// The guest's stack handed the received frames through the stand-in NIC's receive offload.
struct SocketNetworkBehindReceiveOffload : SocketNetwork {
    SocketNetworkBehindReceiveOffload() { receive = GuestReceive::Offload; }
};

// The same with the guest's stack on a kernel thread of its own, fed by the driver through a queue.
struct SocketNetworkWithAGuestKernelThread : SocketNetwork {
    SocketNetworkWithAGuestKernelThread() {
        receive = GuestReceive::Offload;
        driver = GuestDriver::KernelThread;
    }
};

// The same with the driver draining the SMAP on its RxEnd interrupt, at most once per moderation.
struct SocketNetworkWithADriverOnRxEnd : SocketNetworkWithAGuestKernelThread {
    SocketNetworkWithADriverOnRxEnd() { moderation = std::chrono::microseconds(5); }
};

TEST_F(SocketNetwork, CurlDownloadsAFileTheServerClosesFirst) {
    DownloadAFileTheServerClosesFirst();
}

// Every byte arrives in order through the joined frames, whose checksums the stack takes as offloaded.
TEST_F(SocketNetworkBehindReceiveOffload, CurlDownloadsAFileTheServerClosesFirst) {
    DownloadAFileTheServerClosesFirst();
}

// The runs still end where the SMAP had nothing more, now marked in the queue for the other thread.
TEST_F(SocketNetworkWithAGuestKernelThread, CurlDownloadsAFileTheServerClosesFirst) {
    DownloadAFileTheServerClosesFirst();
}

// Every frame is raised at a tick after it came, however the drains fall, or the download stalls.
TEST_F(SocketNetworkWithADriverOnRxEnd, CurlDownloadsAFileTheServerClosesFirst) {
    DownloadAFileTheServerClosesFirst();
}

void SocketNetwork::DownloadAFileTheServerClosesFirst() {
    ASSERT_TRUE(random_file(dir / "file", 3000000));
    ASSERT_NE(Serve(python + " -u -m http.server 8080 --bind 203.0.113.2 --directory " + quoted(dir.path()),
                    "Serving HTTP"),
              nullptr);
    int rc = -1;
    const std::string out = run_output(
        guest.exec("curl -sS --max-time 300 -o " + quoted(dir / "got") + " http://203.0.113.2:8080/file"), &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(std::filesystem::file_size(dir / "got"), 3000000u);
    EXPECT_TRUE(run("cmp " + quoted(dir / "file") + " " + quoted(dir / "got")));
    // The server's FIN, the guest's ACK and FIN, our last ACK: the session ends.
    EXPECT_TRUE(sessions_gone());
}

TEST_F(SocketNetwork, EchoReachesTheGuestAfterItClosedFirst) {
    ASSERT_TRUE(random_file(dir / "data", 200000));
    ASSERT_NE(Serve("socat -d -d TCP4-LISTEN:7100,bind=203.0.113.2,reuseaddr SYSTEM:cat", "listening on"), nullptr);
    int rc = -1;
    // The guest sends everything, shuts its side down, and reads the echo until the server closes.
    const std::string out = run_output("( " + guest.exec("socat -t 120 - TCP4:203.0.113.2:7100 < " +
                                                         quoted(dir / "data") + " > " + quoted(dir / "echo")) +
                                           " )",
                                       &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(std::filesystem::file_size(dir / "echo"), 200000u);
    EXPECT_TRUE(run("cmp " + quoted(dir / "data") + " " + quoted(dir / "echo")));
    EXPECT_TRUE(sessions_gone());
}

TEST_F(SocketNetwork, TwoUdpFlowsShareOneFixedPortAndAThirdHostIsDropped) {
    ASSERT_NE(UdpEcho("203.0.113.2", 7200), nullptr);
    ASSERT_NE(UdpEcho("203.0.113.3", 7200), nullptr);
    const auto client = dir / "client.py";
    qor_test::write_file(client, "import socket\n"
                                 "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                 "s.bind(('192.0.2.100', 4000))\n"
                                 "s.settimeout(60)\n"
                                 "for a in ('203.0.113.2', '203.0.113.3'):\n"
                                 "    s.sendto(b'hello', (a, 7200))\n"
                                 "    d, src = s.recvfrom(4096)\n"
                                 "    print(d.decode(), src[0], src[1])\n");
    int rc = -1;
    const std::string out = run_output(guest.exec(python + " " + quoted(client)), &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "hello from 203.0.113.2 203.0.113.2 7200\nhello from 203.0.113.3 203.0.113.3 7200\n");
    // One host socket on the guest's port carries both flows.
    const std::string sockets = run_output(side.host.exec("ss -uanH 'sport = :4000'"));
    EXPECT_EQ(std::count(sockets.begin(), sockets.end(), '\n'), 1) << sockets;
    EXPECT_NE(sockets.find("203.0.113.1:4000"), std::string::npos) << sockets;
    // A host the guest never sent to gets nothing through.
    ASSERT_TRUE(run(side.peers.exec(python + " -c \"import socket; s = socket.socket(socket.AF_INET, "
                                             "socket.SOCK_DGRAM); s.bind(('203.0.113.4', 0)); "
                                             "s.sendto(b'intruder', ('203.0.113.1', 4000))\"")));
    EXPECT_TRUE(eventually([&] { return log.Has("DEV9: UDP: Unexpected packet, dropping"); }));
}

TEST_F(SocketNetwork, AServerThatStopsReadingGetsTheConnectionReset) {
    const auto server = dir / "sink.py";
    qor_test::write_file(server, "import socket, time\n"
                                 "s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)\n"
                                 "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                                 "s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)\n"
                                 "s.bind(('203.0.113.2', 7500))\n"
                                 "s.listen(1)\n"
                                 "print('ready', flush=True)\n"
                                 "c, a = s.accept()\n"
                                 "while True: time.sleep(1)\n");
    ASSERT_NE(Serve(python + " -u " + quoted(server), "ready"), nullptr);
    const auto client = dir / "flood.py";
    qor_test::write_file(client, "import socket, sys\n"
                                 "s = socket.create_connection(('203.0.113.2', 7500), timeout=120)\n"
                                 "try:\n"
                                 "    for i in range(4096):\n"
                                 "        s.sendall(bytes(65536))\n"
                                 "except (ConnectionResetError, BrokenPipeError):\n"
                                 "    print('reset')\n"
                                 "    sys.exit(0)\n"
                                 "print('all sent')\n"
                                 "sys.exit(1)\n");
    int rc = -1;
    // The thread that carries the guest's frames waits only so long for the host socket; then a RST.
    const std::string out = run_output(guest.exec(python + " " + quoted(client)), &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "reset\n");
    EXPECT_TRUE(log.Has("DEV9: TCP: Server stopped taking data, connection reset"));
    EXPECT_TRUE(sessions_gone());
}

TEST_F(SocketNetwork, PingGetsItsRepliesWithIdentifierAndSequence) {
    int rc = -1;
    const std::string out = run_output(guest.exec("ping -n -c 2 -W 30 203.0.113.2"), &rc);
    ASSERT_EQ(rc, 0) << out;
    // ping keeps only replies that carry its own identifier.
    EXPECT_NE(out.find("icmp_seq=1 "), std::string::npos) << out;
    EXPECT_NE(out.find("icmp_seq=2 "), std::string::npos) << out;
    EXPECT_NE(out.find("2 packets transmitted, 2 received"), std::string::npos) << out;
    EXPECT_TRUE(sessions_gone());
}

} // namespace

namespace {

// The name lookups of the internal DNS server start on the thread that carries the guest's frames: that
// thread alone gets a mount namespace whose resolver configuration names a dnsmasq among the peers.
struct SocketNetworkWithResolver : SocketNetwork {
    std::atomic<int> mounted{0}; // 1 made, -1 failed
    SocketNetworkWithResolver() {
        qor_test::write_file(dir / "resolv.conf", "nameserver 203.0.113.2\noptions timeout:30 attempts:1\n");
        const std::string conf = (dir / "resolv.conf").string();
        pumpPrelude = [this, conf] {
            const bool ok = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                            mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
            mounted = ok ? 1 : -1;
        };
    }
    void SetUp() override {
        configure = [] { EmuConfig.DEV9.EthHosts = {{"ps2.example", "", {192, 0, 2, 50}, true}}; };
        SocketNetwork::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_TRUE(eventually([&] { return mounted != 0; }));
        if (mounted < 0) GTEST_SKIP() << "cannot give the pump's thread a mount namespace of its own";
    }
};

TEST_F(SocketNetworkWithResolver, NamesTheHostsTableLacksAreResolvedByTheNamespacesDnsmasq) {
    if (!run("command -v dnsmasq") || !run("command -v dig")) GTEST_SKIP() << "dnsmasq or dig is not installed";
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the resolver's own threads (getaddrinfo_a) are unknown to ThreadSanitizer";
#endif
    ASSERT_NE(Serve("dnsmasq -d --log-facility=- --no-resolv --no-hosts --pid-file= --bind-interfaces "
                    "--listen-address=203.0.113.2 --host-record=lobby.example,203.0.113.77",
                    "started"),
              nullptr);
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"ps2.example", "10800\tIN\tA\t192.0.2.50"}, // the table's
        {"lobby.example", "IN\tA\t203.0.113.77"},    // dnsmasq's
    };
    for (const auto& c : cases) {
        int rc = -1;
        const std::string out =
            run_output(guest.exec("dig @192.0.2.1 +tries=1 +time=60 +noall +answer " + std::string(c.name) + " A"), &rc);
        ASSERT_EQ(rc, 0) << out;
        EXPECT_NE(out.find(c.answer), std::string::npos) << c.name << ": " << out;
    }
}

} // namespace
