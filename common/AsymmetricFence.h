#pragma once
// A Dekker pair whose sides are unequal: a side that runs often (a producer at every hand-over) pays only
// a compiler barrier, and the rare side (a worker about to sleep) makes every thread of the process pass a
// full barrier. Where the system has no process-wide barrier both sides use a full fence.

#include <atomic>

namespace Threading {

// Registers the process for the process-wide barrier; whether it can be had.
bool RegisterProcessWideFence();

// Whether HeavyFence reaches every thread of the process (decided once, on first use). Inline: the frequent
// side asks at every hand-over.
inline bool HasProcessWideFence() {
    static const bool registered = RegisterProcessWideFence();
    return registered;
}

// The frequent side: between its store and its load of the pair.
inline void LightFence() {
    if (HasProcessWideFence()) std::atomic_signal_fence(std::memory_order_seq_cst);
    else std::atomic_thread_fence(std::memory_order_seq_cst);
}

// The rare side: between its store and its load of the pair. Any LightFence side's store before its
// load is then seen by this side's load, or this side's store by that side's load.
void HeavyFence();

} // namespace Threading
