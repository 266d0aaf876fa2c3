#pragma once
// The host's processors ordered fastest first, and the pinning of the emulation threads to them: the VM
// thread, the VU1 thread and the GS thread each on a core of its own, and the software renderer's workers
// on the further cores of the GS thread's cluster.

#include "common/Types.h"

#include <vector>

struct HostProcessor {
    u32 number;    // the processor number the affinity mask uses
    u64 frequency; // of its core
    u32 cluster;
    u32 smt_index; // 0 for the first hardware thread of a core
};

struct ThreadPinning {
    // A mask of 0 clears the pinning.
    void (*vm_thread)(u64 mask) = nullptr;
    void (*vu1_thread)(u64 mask) = nullptr;
    void (*gs_thread)(u64 mask) = nullptr;
};

namespace VMManager {

void BuildProcessorList();
const std::vector<u32>& GetProcessorList();
const std::vector<u32>& GetSoftwareRendererProcessors();
void ApplyThreadAffinities();

namespace Internal {
// The processors as cpuinfo lists them (false when it cannot), and where the pins go; null members keep
// the defaults. A new source builds the list again.
void SetProcessorSource(bool (*list)(std::vector<HostProcessor>* out));
void SetThreadPinning(const ThreadPinning& pinning);
} // namespace Internal

} // namespace VMManager
