#include "core/debug/interfaces/DebugInterface.h"

#include "core/VMManager/VMManager.h"

bool DebugInterface::IsCpuPaused() {
    return VMManager::GetState() == VMState::Paused;
}

void DebugInterface::PauseCpu() {
    VMManager::SetPaused(true);
}

void DebugInterface::ResumeCpu() {
    VMManager::SetPaused(false);
}
