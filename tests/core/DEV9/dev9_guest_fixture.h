// The guest as a real network stack: a Linux network namespace of the test's own with a TAP device whose
// frames a pump (the guest's SMAP driver) moves through the SMAP controller to the adapter and back, and
// the namespaces a test adds around it, each removed with every process in it.
#pragma once

#include "core/DEV9/Dev9Network.h"
#include "tests/core/DEV9/dev9_receive_offload.h"
#include "tests/core/DEV9/dev9_smap_fixture.h"
#include "tests/support/command.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace dev9_test {

// A network namespace named for this process; gone with the processes in it when this goes.
class TestNamespace {
public:
    explicit TestNamespace(const std::string& tag) {
        static int made = 0;
        name = "qor-dev9-" + tag + std::to_string(getpid()) + "-" + std::to_string(made++);
        ok = qor_test::run("ip netns add " + name);
    }
    ~TestNamespace() {
        // A client that went into the background (dhclient) would outlive its namespace otherwise.
        if (ok) qor_test::run("ip netns pids " + name + " | xargs -r kill -9; ip netns del " + name);
    }
    TestNamespace(const TestNamespace&) = delete;
    TestNamespace& operator=(const TestNamespace&) = delete;
    std::string exec(const std::string& command) const { return "ip netns exec " + name + " " + command; }
    std::string ip(const std::string& args) const { return "ip -n " + name + " " + args; }

    std::string name;
    bool ok = false;
};

// The calling thread in a namespace until this goes; threads it starts meanwhile stay there.
class EnteredNamespace {
public:
    explicit EnteredNamespace(const std::string& name) {
        home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        ok = home >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
        if (target >= 0) close(target);
    }
    ~EnteredNamespace() {
        if (ok) setns(home, CLONE_NEWNET);
        if (home >= 0) close(home);
    }
    EnteredNamespace(const EnteredNamespace&) = delete;
    EnteredNamespace& operator=(const EnteredNamespace&) = delete;
    bool ok = false;

private:
    int home = -1;
};

// How the guest's stack is given the frames the SMAP received: each in its own write to the TAP device, or
// through the stand-in NIC's receive offload, which joins runs of one TCP flow (see ReceiveOffload).
enum class GuestReceive { OneFramePerWrite, Offload };

// The guest's namespace with its TAP device, and the pump between the device and the SMAP controller.
class GuestStack {
public:
    GuestStack() : ns("g") {}
    ~GuestStack() { Stop(); }

    // Empty when made; else why the test cannot run.
    std::string Make(const std::string& mac, GuestReceive receive = GuestReceive::OneFramePerWrite) {
        if (geteuid() != 0) return "needs root for a network namespace and a TAP device";
        if (!ns.ok) return "cannot make a network namespace";
        tap = "q9g" + std::to_string(getpid() % 100000) + std::to_string(taps++);
        fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return "no /dev/net/tun";
        ifreq ifr{};
        ifr.ifr_flags = IFF_TAP | IFF_NO_PI | (receive == GuestReceive::Offload ? IFF_VNET_HDR : 0);
        std::snprintf(ifr.ifr_name, IFNAMSIZ, "%s", tap.c_str());
        if (ioctl(fd, TUNSETIFF, &ifr) != 0) return "cannot make a TAP device";
        if (receive == GuestReceive::Offload)
            offload = std::make_unique<ReceiveOffload>([this](const VnetHeader& h, const u8* frame, size_t size) {
                iovec parts[2] = {{const_cast<VnetHeader*>(&h), sizeof h}, {const_cast<u8*>(frame), size}};
                // A frame the device refuses is lost, as on a full receive queue.
                (void)writev(fd, parts, 2);
            });
        if (!qor_test::run("ip link set " + tap + " netns " + ns.name) ||
            !qor_test::run(ns.ip("link set " + tap + " address " + mac)) ||
            !qor_test::run(ns.ip("link set lo up") + " && " + ns.ip("link set " + tap + " up")))
            return "cannot set up the TAP device";
        return "";
    }

    // `prelude` runs first on the pump's thread, which carries the guest's frames to the adapter.
    void StartPump(std::function<void()> prelude = {}) {
        pumping = true;
        pump = std::thread([this, prelude] {
            if (prelude) prelude();
            Pump();
        });
    }

    // The pump, then the network behind it.
    void Stop() {
        if (pumping) {
            pumping = false;
            pump.join();
            StopNetwork();
        }
        if (fd >= 0) close(fd);
        fd = -1;
    }

    std::string exec(const std::string& command) const { return ns.exec(command); }

    // The receive offload in front of the TAP device, when made with one; its frames reach the guest's stack.
    ReceiveOffload* Offload() { return offload.get(); }

    TestNamespace ns;
    std::string tap;

private:
    // The guest's driver: frames from the TAP device into the transmit FIFO, received frames back out by DMA.
    // Like a driver that polls while traffic flows, it goes round again at once after a round that moved
    // frames, and waits for the TAP device (or a millisecond, for received frames) only when idle.
    void Pump() {
        u32 rx_bd = 0;
        std::vector<u8> frame(2048);
        u32 tx_bd = 0;
        auto lastMoved = std::chrono::steady_clock::now();
        while (pumping) {
            bool moved = false;
            // Every frame the guest's stack has queued, as many as there are transmit descriptors.
            for (int i = 0; i < 64; ++i) {
                // Behind the offload the device leads every frame with a virtio-net header: it has no
                // transmit offload, so the header asks for nothing.
                VnetHeader h{};
                iovec parts[2] = {{&h, sizeof h}, {frame.data(), frame.size()}};
                const ssize_t n = offload ? readv(fd, parts, 2) - static_cast<ssize_t>(sizeof h) : read(fd, frame.data(), frame.size());
                if (n <= 0) break;
                moved = true;
                if (n > 1514) continue;
                transmit(std::vector<u8>(frame.begin(), frame.begin() + n), 0, tx_bd);
                tx_bd = (tx_bd + 1) & 63;
            }
            DEV9Tick(1);
            // Each frame goes up from where the DMA put it, as a driver hands its buffer to the stack.
            const u8* in = IopRam() + kRxBuffer;
            for (u16 n = receive_into_iop_ram(rx_bd, kRxBuffer); n != 0; n = receive_into_iop_ram(rx_bd, kRxBuffer)) {
                moved = true;
                if (offload) {
                    offload->Add(in, n);
                } else if (write(fd, in, n) < 0) {
                    break;
                }
            }
            // The SMAP holds nothing more: the run so far goes up now.
            if (offload) offload->Flush();
            const auto now = std::chrono::steady_clock::now();
            if (moved) {
                lastMoved = now;
            } else if (now - lastMoved > kBusyPoll) {
                // Received frames raise no event here: short naps while traffic may still come, then
                // naps of a millisecond.
                pollfd p{fd, POLLIN, 0};
                const timespec nap{0, now - lastMoved > kShortNaps ? 1000000 : 20000};
                ppoll(&p, 1, &nap, nullptr);
            }
        }
    }

    // How long the pump goes on polling after its last frame before it sleeps, as the IOP thread would.
    static constexpr std::chrono::microseconds kBusyPoll{200};
    static constexpr std::chrono::milliseconds kShortNaps{20};
    // Where the pump's DMA puts a received frame in IOP RAM.
    static constexpr u32 kRxBuffer = 0x100000;
    static inline int taps = 0;
    int fd = -1;
    std::unique_ptr<ReceiveOffload> offload;
    std::atomic<bool> pumping{false};
    std::thread pump;
};

} // namespace dev9_test
