/*
 * Forwards pause queries and requests to the installed hooks; with a null hook the query answers
 * false and a request does nothing.
 */
#include "core/debug/interfaces/DebugInterface.h"

DebugVmHooks debugVmHooks;

bool DebugInterface::IsCpuPaused() {
    return debugVmHooks.is_paused && debugVmHooks.is_paused();
}

void DebugInterface::PauseCpu() {
    if (debugVmHooks.set_paused) debugVmHooks.set_paused(true);
}

void DebugInterface::ResumeCpu() {
    if (debugVmHooks.set_paused) debugVmHooks.set_paused(false);
}
