// The socket back end between real stacks: the host side is a namespace of the test's own (the adapter's
// sockets are made there), joined by a veth pair to a namespace of peers at 203.0.113.2-4 that run the
// servers. The test thread enters the host namespace, so the adapter and the threads it starts live there.
#pragma once

#include "core/DEV9/adapters/SocketAdapter.h"
#include "tests/core/DEV9/dev9_guest_fixture.h"
#include "tests/support/process_runner.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace dev9_test {

// What the code under test logs, for checks of messages that are the only sign of a drop.
class LogCapture {
public:
    LogCapture() {
        std::lock_guard lock(mutex());
        lines().clear();
        SetHostLogCallback(LogLevel::Info, record);
    }
    ~LogCapture() {
        SetHostLogCallback(LogLevel::None, nullptr);
        // A failing test shows what the back end said.
        if (::testing::Test::HasFailure())
            for (const std::string& l : lines()) std::fprintf(stderr, "log: %s\n", l.c_str());
    }
    bool Has(std::string_view text) {
        std::lock_guard lock(mutex());
        for (const std::string& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static void record(LogLevel, LogColour, std::string_view message) {
        std::lock_guard lock(mutex());
        lines().emplace_back(message);
    }
};

// Waits for `done` with a generous bound, for states that arrive over threads and real stacks.
template <typename Done>
bool eventually(Done done, std::chrono::seconds bound = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class HostSide {
public:
    HostSide() : host("h"), peers("p") {}

    // Empty when made; else why the test cannot run. The host end's MAC gives the guest 00:04:1f:82:30:31.
    std::string Make() {
        if (geteuid() != 0) return "needs root for network namespaces";
        if (!host.ok || !peers.ok) return "cannot make a network namespace";
        static int made = 0;
        device = "q9h" + std::to_string(getpid() % 100000) + "-" + std::to_string(made);
        const std::string peer = "q9p" + std::to_string(getpid() % 100000) + "-" + std::to_string(made++);
        using qor_test::run;
        if (!run(host.ip("link add " + device + " address 02:00:00:00:31:30 type veth peer name " + peer +
                         " netns " + peers.name)) ||
            !run(host.ip("addr add 203.0.113.1/24 dev " + device)) || !run(host.ip("link set lo up")) ||
            !run(host.ip("link set " + device + " up")) || !run(peers.ip("link set lo up")) ||
            !run(peers.ip("link set " + peer + " up")))
            return "cannot join the namespaces";
        for (const char* a : {"203.0.113.2/24", "203.0.113.3/24", "203.0.113.4/24"})
            if (!run(peers.ip("addr add " + std::string(a) + " dev " + peer))) return "cannot address the peers";
        return "";
    }

    // The back end on the host end of the pair; the calling thread must be in the host namespace.
    // `configure` adds settings of the test's own.
    std::unique_ptr<SocketAdapter> MakeAdapter(const std::function<void()>& configure = {}) {
        if (!reset_smap()) return nullptr;
        EmuConfig.DEV9.EthEnable = true;
        EmuConfig.DEV9.EthApi = 4;
        EmuConfig.DEV9.EthDevice = device;
        if (configure) configure();
        auto adapter = std::make_unique<SocketAdapter>();
        if (!adapter->isInitialised()) return nullptr;
        return adapter;
    }

    // A program in the peers' namespace, ended with the test; null when it did not say `ready`.
    std::unique_ptr<Process> Serve(const std::string& command, const std::string& ready) {
        auto p = std::make_unique<Process>(std::vector<std::string>{"/bin/sh", "-c", "exec " + peers.exec(command)},
                                           std::vector<std::string>{});
        if (!p->wait_for_text(ready, 60)) return nullptr;
        return p;
    }

    TestNamespace host;
    TestNamespace peers;
    std::string device;
};

} // namespace dev9_test
