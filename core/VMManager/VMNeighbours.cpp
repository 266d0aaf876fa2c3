#include "core/VMManager/VMNeighbours.h"

#include <mutex>

namespace {
std::mutex g_calls_mutex;
} // namespace

std::vector<std::string>& VMNeighbours::Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void VMNeighbours::Record(std::string call) {
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    Calls().push_back(std::move(call));
}

void VU1Thread::WaitVU1() {
    VMNeighbours::Record("VU1Thread::WaitVU1");
}

void VU1Thread::SetAffinity(u64 mask) {
    VMNeighbours::Record("VU1Thread::SetAffinity(" + std::to_string(mask) + ")");
}

void InputManager::StopAllVibration() {
    VMNeighbours::Record("InputManager::StopAllVibration");
}

void Spu2Core::SetOutputPaused(bool paused) {
    VMNeighbours::Record(paused ? "Spu2Core::SetOutputPaused(true)" : "Spu2Core::SetOutputPaused(false)");
}

void Spu2Core::OnTargetSpeedChanged() {
    VMNeighbours::Record("Spu2Core::OnTargetSpeedChanged");
}

namespace {
struct SoundOutput {
    bool present = false;
    u32 volume = 0;
    bool muted_in_settings = false;
    bool muted = false;
} g_sound;
} // namespace

void VMNeighbours::SetSoundOutput(bool present, u32 volume, bool muted_in_settings) {
    g_sound = {present, volume, muted_in_settings, false};
}

u32 SPU2GetOutputVolume() { return g_sound.present ? g_sound.volume : 0; }

void SPU2SetOutputVolume(u32 volume) {
    VMNeighbours::Record("SPU2SetOutputVolume(" + std::to_string(volume) + ")");
    if (g_sound.present) g_sound.volume = volume;
}

bool SPU2SetOutputMuted(bool muted) {
    if (!g_sound.present || (!muted && g_sound.muted_in_settings)) return false;
    g_sound.muted = muted;
    return true;
}

bool SPU2IsOutputMuted() { return g_sound.muted; }

bool Achievements::IsActive() {
    return false;
}
namespace {
bool g_hardcore = false;
}
void VMNeighbours::SetHardcoreMode(bool active) {
    g_hardcore = active;
}
bool Achievements::IsHardcoreModeActive() {
    return g_hardcore;
}
void Achievements::NotifyPaused(bool) {}
void Achievements::SwitchToExternalIntegration() {
    VMNeighbours::Record("Achievements::SwitchToExternalIntegration");
}

void FullscreenUI::OnVMResumed() {
    VMNeighbours::Record("FullscreenUI::OnVMResumed");
}

bool HostPlatform::SetTimerResolutionIncreased(bool enabled) {
    VMNeighbours::Record(enabled ? "HostPlatform::SetTimerResolutionIncreased(true)"
                                 : "HostPlatform::SetTimerResolutionIncreased(false)");
    return true;
}

bool HostPlatform::SetScreensaverInhibit(bool inhibit) {
    VMNeighbours::Record(inhibit ? "HostPlatform::SetScreensaverInhibit(true)"
                                 : "HostPlatform::SetScreensaverInhibit(false)");
    return true;
}
