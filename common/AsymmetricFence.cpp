/*
 * Supplies the rare side of the fence pair through Linux's membarrier call, with a full fence on
 * the calling thread wherever that call cannot be had.
 */
#include "common/AsymmetricFence.h"

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace Threading {
namespace {

#if defined(__linux__)
long membarrier(int command) {
    return syscall(__NR_membarrier, command, 0, 0);
}

bool register_process_wide_fence() {
    const long commands = membarrier(MEMBARRIER_CMD_QUERY);
    // The query returns a bit mask of supported commands, or a negative value on failure.
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
    return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}
#else
bool register_process_wide_fence() {
    return false;
}
#endif

} // namespace

bool RegisterProcessWideFence() {
    return register_process_wide_fence();
}

void HeavyFence() {
#if defined(__linux__)
    // HasProcessWideFence registers the process on first use, and the kernel refuses the expedited
    // command to an unregistered process.
    if (HasProcessWideFence() && membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return;
#endif
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

} // namespace Threading
