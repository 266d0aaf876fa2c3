// The guest as a real network stack: a Linux network namespace of the test's own with a TAP device whose
// frames a pump (the guest's SMAP driver) moves through the SMAP controller to the adapter and back, and
// the namespaces a test adds around it, each removed with every process in it.
#pragma once

#include "core/DEV9/Dev9Network.h"
#include "tests/core/DEV9/dev9_frame_queue.h"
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
#include <sys/eventfd.h>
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

// How the guest's driver is laid out: everything on the pump's thread, or, as a real driver with its
// stack, the DMA drain of the SMAP on the pump's thread and the stack's side (its pass over received frames
// into the TAP device, its reads of the frames it sends) on a thread of the guest's kernel, the two handing
// frames over through bounded queues.
enum class GuestDriver { OneThread, KernelThread };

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

    // `prelude` runs first on the pump's thread, which carries the guest's frames to the adapter. With a
    // `moderation`, the driver drains the SMAP only on its RxEnd interrupt, and at most once per `moderation`
    // (a NIC's interrupt moderation), so that frames gather in the FIFO meanwhile; without, it looks every round.
    void StartPump(std::function<void()> prelude = {}, GuestDriver driver = GuestDriver::OneThread,
                   std::chrono::microseconds moderation = {}) {
        pumping = true;
        rxEnd = RxEndInterrupt{moderation};
        if (driver == GuestDriver::KernelThread) {
            toStack = std::make_unique<FrameQueue>(64);
            fromStack = std::make_unique<FrameQueue>(64);
            kernel = std::thread([this] { KernelSide(); });
        }
        pump = std::thread([this, prelude] {
            if (prelude) prelude();
            if (toStack) {
                DriverSide();
            } else {
                Pump();
            }
        });
    }

    // The pump, then the network behind it.
    void Stop() {
        if (pumping) {
            pumping = false;
            pumpBell.Ring();
            kernelBell.Ring();
            pump.join();
            if (kernel.joinable()) kernel.join();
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
            const auto now = std::chrono::steady_clock::now();
            if (rxEnd.Taken(now)) {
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
            }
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

    // When the driver looks at the SMAP: every round (after the tick), or on RxEnd, raised at the tick, at
    // most once per moderation. Until the moderation has passed the SMAP is not touched at all.
    struct RxEndInterrupt {
        std::chrono::microseconds moderation{};
        std::chrono::steady_clock::time_point last{};
        // Whether the driver drains now; the interrupt is then cleared first, so a frame that comes meanwhile
        // raises it again at a later tick.
        bool Taken(std::chrono::steady_clock::time_point now) {
            if (moderation.count() == 0) {
                DEV9Tick(1);
                return true;
            }
            if (now - last < moderation) return false;
            DEV9Tick(1);
            if (!(spd(SPD_R_INTR_STAT) & IRQ_RX_END)) return false;
            smap16(SMAP_R_INTR_CLR, IRQ_RX_END);
            last = now;
            return true;
        }
    };

    // A sleeping thread's wake-up, rung only while it sleeps.
    struct Doorbell {
        Doorbell() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
        ~Doorbell() {
            if (fd >= 0) close(fd);
        }
        void Ring() {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (asleep.load(std::memory_order_relaxed) && asleep.exchange(false)) {
                const u64 one = 1;
                (void)write(fd, &one, sizeof one);
            }
        }
        // Sleeps on the bell and `other` for up to `nap`, unless `ready()` holds once the ring would be heard.
        template <typename Ready>
        void Sleep(int other, long nap, Ready ready) {
            asleep.store(true);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (!ready()) {
                pollfd p[2] = {{fd, POLLIN, 0}, {other, POLLIN, 0}};
                const timespec t{0, nap};
                ppoll(p, other >= 0 ? 2 : 1, &t, nullptr);
            }
            asleep.store(false);
            u64 rung;
            (void)read(fd, &rung, sizeof rung);
        }
        int fd;
        std::atomic<bool> asleep{false};
    };

    // The nap of an idle thread: none while traffic came within the busy poll, short ones, then a millisecond.
    static long nap_after(std::chrono::steady_clock::duration idle) {
        if (idle <= kBusyPoll) return -1;
        return idle > kShortNaps ? 1000000 : 20000;
    }

    // The driver's side with a kernel thread: frames the stack sent into the transmit FIFO, and each received
    // frame by DMA into IOP RAM and from there into the stack's queue, a zero-sized slot after the last one the
    // SMAP held; it waits on the stack only for room in that queue.
    void DriverSide() {
        u32 rx_bd = 0;
        u32 tx_bd = 0;
        std::vector<u8> frame;
        auto lastMoved = std::chrono::steady_clock::now();
        const auto stopped = [this] { return !pumping.load(std::memory_order_relaxed); };
        while (pumping) {
            bool moved = false;
            for (int i = 0; i < 64; ++i) {
                const FrameQueue::Slot* s = fromStack->Front();
                if (!s) break;
                frame.assign(s->data, s->data + s->size);
                fromStack->Pop();
                transmit(frame, 0, tx_bd);
                tx_bd = (tx_bd + 1) & 63;
                moved = true;
            }
            const auto now = std::chrono::steady_clock::now();
            bool received = false;
            const u8* in = IopRam() + kRxBuffer;
            const bool drain = rxEnd.Taken(now);
            for (u16 n = drain ? receive_into_iop_ram(rx_bd, kRxBuffer) : 0; n != 0; n = receive_into_iop_ram(rx_bd, kRxBuffer)) {
                FrameQueue::Slot* s = toStack->BackWhenRoom(stopped);
                if (!s) return;
                std::memcpy(s->data, in, n);
                s->size = n;
                toStack->Push();
                kernelBell.Ring();
                received = true;
            }
            if (received) {
                FrameQueue::Slot* s = toStack->BackWhenRoom(stopped);
                if (!s) return;
                s->size = 0;
                toStack->Push();
                kernelBell.Ring();
                moved = true;
            }
            if (moved) {
                lastMoved = now;
            } else if (const long nap = nap_after(now - lastMoved); nap > 0) {
                pumpBell.Sleep(-1, nap, [this] { return fromStack->Front() != nullptr; });
            }
        }
    }

    // The guest kernel's side: received frames into its stack through the TAP device (a run through the
    // offload ends at the driver's zero-sized slot), and the frames its stack sends to the driver, each alone.
    void KernelSide() {
        auto lastMoved = std::chrono::steady_clock::now();
        while (pumping) {
            bool moved = false;
            for (const FrameQueue::Slot* s = toStack->Front(); s; s = toStack->Front()) {
                moved = true;
                if (s->size == 0) {
                    if (offload) offload->Flush();
                } else if (offload) {
                    offload->Add(s->data, s->size);
                } else {
                    // A frame the device refuses is lost, as on a full receive queue.
                    (void)write(fd, s->data, s->size);
                }
                toStack->Pop();
            }
            for (int i = 0; i < 64; ++i) {
                FrameQueue::Slot* s = fromStack->Back();
                if (!s) break;
                VnetHeader h{};
                iovec parts[2] = {{&h, sizeof h}, {s->data, sizeof s->data}};
                const ssize_t n = offload ? readv(fd, parts, 2) - static_cast<ssize_t>(sizeof h) : read(fd, s->data, sizeof s->data);
                if (n <= 0) break;
                moved = true;
                if (n > 1514) continue;
                s->size = static_cast<u16>(n);
                fromStack->Push();
                pumpBell.Ring();
            }
            const auto now = std::chrono::steady_clock::now();
            if (moved) {
                lastMoved = now;
            } else if (const long nap = nap_after(now - lastMoved); nap > 0) {
                kernelBell.Sleep(fd, nap, [this] { return toStack->Front() != nullptr; });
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
    RxEndInterrupt rxEnd;
    std::thread pump;
    // With a kernel thread: the queues between it and the pump, and each side's wake-up.
    std::unique_ptr<FrameQueue> toStack;
    std::unique_ptr<FrameQueue> fromStack;
    Doorbell pumpBell;
    Doorbell kernelBell;
    std::thread kernel;
};

} // namespace dev9_test
