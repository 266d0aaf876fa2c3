/*
 * Ranks the host's cores by speed and, when thread pinning is enabled, ties the emulator's threads
 * to the fastest ones. The processor list is built on first demand from a replaceable source and
 * kept until that source changes. ApplyThreadAffinities takes cores from its front for the EE, VU
 * and GS threads and leaves suitable remaining ones to the software renderer. Pinning goes through
 * replaceable functions, and a mask of 0 is what they get to undo it.
 */
#include "core/VMManager/VMThreads.h"

#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/Threading.h"

#include <cpuinfo.h>
#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace {

bool cpuinfo_processors(std::vector<HostProcessor>* out) {
    if (!cpuinfo_initialize()) return false;
    for (u32 i = 0; i < cpuinfo_get_processors_count(); ++i) {
        const cpuinfo_processor* p = cpuinfo_get_processor(i);
        // Core and cluster may be null: such a processor gets frequency 0, which sorts it last, or
        // cluster 0.
        out->push_back({static_cast<u32>(p->linux_id), p->core ? p->core->frequency : 0,
                        p->cluster ? p->cluster->cluster_id : 0, p->smt_id});
    }
    LogDev("Processor count: %u cores, %u processors, %u clusters", cpuinfo_get_cores_count(),
           cpuinfo_get_processors_count(), cpuinfo_get_clusters_count());
    return true;
}

void pin_vm_thread(u64 mask) {
    // Affects the calling thread, so ApplyThreadAffinities has to run on the VM's thread.
    Threading::ThreadHandle::GetForCallingThread().SetAffinity(mask);
}
void pin_vu1_thread(u64 mask) {
    VU1Thread::SetAffinity(mask);
}
void pin_gs_thread(u64 mask) {
    if (!MTGS::IsOpen()) return;
    // The affinity call works on the thread that makes it, so it is sent to the GS thread. If that
    // thread is not open, there is nothing to pin.
    MTGS::RunOnGSThread([mask] { Threading::ThreadHandle::GetForCallingThread().SetAffinity(mask); });
}

struct Processors {
    std::mutex build_mutex;
    bool built = false;
    bool (*source)(std::vector<HostProcessor>*) = cpuinfo_processors;
    std::vector<HostProcessor> all;
    std::vector<u32> ordered; // first hardware thread of each core, fastest first
    std::vector<u32> software_renderer;
    bool pinned = false;
    ThreadPinning pins{pin_vm_thread, pin_vu1_thread, pin_gs_thread};
};

Processors& procs() {
    static Processors p;
    return p;
}

u64 mask_of(u32 processor) {
    // Processor 5 gives 0x20. The remainder keeps the shift below 64, beyond which C++ leaves it
    // undefined.
    return 1ull << (processor % 64);
}

u32 cluster_of(u32 processor) {
    // Searches the full list, which must have been built already; an unknown number gives cluster
    // 0.
    for (const HostProcessor& p : procs().all)
        if (p.number == processor) return p.cluster;
    return 0;
}

void clear_pins() {
    Processors& s = procs();
    s.pins.gs_thread(0);
    s.pins.vu1_thread(0);
    s.pins.vm_thread(0);
    s.software_renderer.clear();
}

} // namespace

void VMManager::BuildProcessorList() {
    Processors& s = procs();
    std::lock_guard<std::mutex> lock(s.build_mutex);
    if (s.built) return;
    // Set before the source is asked, so a failure is not retried on each call: the list stays
    // empty until SetProcessorSource clears the flag.
    s.built = true;
    s.all.clear();
    s.ordered.clear();
    if (!s.source(&s.all)) {
        LogError("cpuinfo_initialize() failed");
        s.all.clear();
        return;
    }
    std::vector<HostProcessor> first;
    for (const HostProcessor& p : s.all)
        if (p.smt_index == 0) first.push_back(p);
    // One hardware thread per core is kept, so two pinned threads do not share a core. The stable
    // sort leaves equally fast cores in the source's order. If processors 0 and 2 are first
    // threads at 3.0 and 3.5 GHz, the result is 2, 0.
    std::stable_sort(first.begin(), first.end(), [](const HostProcessor& a, const HostProcessor& b) {
        return a.frequency > b.frequency;
    });
    std::string text;
    for (const HostProcessor& p : first) {
        s.ordered.push_back(p.number);
        text += text.empty() ? fmt::format("{}", p.number) : fmt::format(", {}", p.number);
    }
    LogInfo("Ordered processor list: %s", text.c_str());
}

const std::vector<u32>& VMManager::GetProcessorList() {
    BuildProcessorList();
    // The reference leads to shared state, which a rebuild after a change of source clears and
    // fills again.
    return procs().ordered;
}

const std::vector<u32>& VMManager::GetSoftwareRendererProcessors() {
    BuildProcessorList();
    return procs().software_renderer;
}

// Acts only when the wanted state differs from the recorded one. Pinning is wanted while a VM
// exists and the setting is on, so calling this after the VM is gone removes the pins.
void VMManager::ApplyThreadAffinities() {
    Processors& s = procs();
    const bool wanted = GetState() != VMState::None && EmuConfig.EnableThreadPinning;
    if (wanted == s.pinned) return;
    s.pinned = wanted;
    const std::vector<u32>& list = GetProcessorList();
    if (list.empty()) return;
    if (!wanted) {
        clear_pins();
        return;
    }
    const bool vu_thread = EmuConfig.Speedhacks.vuThread;
    // EE and GS need a core each, and VU1 needs a third if it has its own thread.
    const size_t needed = vu_thread ? 3 : 2;
    if (list.size() < needed) {
        LogError("Insufficient processors for thread pinning.");
        clear_pins();
        return;
    }
    // With the list 2, 0, 4, 6 and a VU thread, EE gets 2, VU gets 0 and GS gets 4, leaving 6 for
    // the renderer. Without one, GS gets 0, and 4 and 6 are left.
    const u32 ee = list[0], vu = list[1], gs = vu_thread ? list[2] : list[1];
    LogDev("Processor order assignment: EE=%u, VU=%u, GS=%u", ee, vu, gs);
    LogInfo("  EE thread is on processor %u (0x%llx)", ee, static_cast<unsigned long long>(mask_of(ee)));
    s.pins.vm_thread(mask_of(ee));
    if (vu_thread) {
        LogInfo("  VU thread is on processor %u (0x%llx)", vu, static_cast<unsigned long long>(mask_of(vu)));
        s.pins.vu1_thread(mask_of(vu));
    } else {
        s.pins.vu1_thread(0);
    }
    LogInfo("  GS thread is on processor %u (0x%llx)", gs, static_cast<unsigned long long>(mask_of(gs)));
    s.pins.gs_thread(mask_of(gs));
    s.software_renderer.clear();
    const u32 gs_cluster = cluster_of(gs);
    for (size_t i = needed; i < list.size(); ++i) {
        const u32 cluster = cluster_of(list[i]);
        if (cluster != gs_cluster) {
            LogWarning("  Only using %zu SW threads, processor %u is in cluster %u, but the GS thread is in "
                       "cluster %u",
                       s.software_renderer.size(), list[i], cluster, gs_cluster);
            // The scan ends at the first core from another cluster, even if a later one shares the
            // GS thread's cluster.
            break;
        }
        s.software_renderer.push_back(list[i]);
    }
}

void VMManager::Internal::SetProcessorSource(bool (*list)(std::vector<HostProcessor>* out)) {
    Processors& s = procs();
    std::lock_guard<std::mutex> lock(s.build_mutex);
    s.source = list ? list : cpuinfo_processors;
    // The list is not rebuilt here; the next call that needs it does so with the new source.
    s.built = false;
}

void VMManager::Internal::SetThreadPinning(const ThreadPinning& pinning) {
    // A null member brings back the default function for that thread. Nothing is pinned by this
    // call itself.
    ThreadPinning& p = procs().pins;
    p.vm_thread = pinning.vm_thread ? pinning.vm_thread : pin_vm_thread;
    p.vu1_thread = pinning.vu1_thread ? pinning.vu1_thread : pin_vu1_thread;
    p.gs_thread = pinning.gs_thread ? pinning.gs_thread : pin_gs_thread;
}
