// The machine the interface runs over: no emulation, only a CPU thread of the tool's own that drains the
// work the interface hands to the VM, opens the GS thread (so it is the ring's one producer) and answers a
// boot by pretending the game started.
#pragma once

#include "common/HostCPUThreadQueue.h"

#include <functional>
#include <future>
#include <string>
#include <thread>

namespace qor_fsui {

class FakeVM {
public:
    FakeVM() = default;
    FakeVM(const FakeVM&) = delete;
    FakeVM& operator=(const FakeVM&) = delete;
    ~FakeVM();

    // Starts the CPU thread, which opens the GS thread on the stored render window and brings the
    // interface up; false (with the reason) when either failed.
    bool Start(std::string& error);
    // Closes the interface, the GS thread and the CPU thread.
    void Stop();
    // Work for the CPU thread.
    void Post(std::function<void()> work);

private:
    void Run(std::promise<std::string>* started);

    Host::CPUThreadQueue queue_;
    std::thread thread_;
};

} // namespace qor_fsui
