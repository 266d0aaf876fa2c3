#pragma once
// The neighbours of the VM manager that are not built yet (the VU1 thread, the input manager's motors, the
// core SPU2, achievements, the full-screen UI, the platform's timer and display-sleep requests), each under
// the name its unit will have. Until those units exist these stand-ins do nothing and record their calls,
// so that the order in which the manager reaches them can be checked.

#include "common/Types.h"

#include <string>
#include <vector>

namespace VMNeighbours {
// The calls the stand-ins received, oldest first.
std::vector<std::string>& Calls();
void Record(std::string call);
} // namespace VMNeighbours

namespace VU1Thread {
void WaitVU1();
// A mask of 0 clears the pinning.
void SetAffinity(u64 mask);
} // namespace VU1Thread

namespace InputManager {
void StopAllVibration();
}

namespace Spu2Core {
void SetOutputPaused(bool paused);
void OnTargetSpeedChanged();
}

// The core SPU2's output stream as its mute and volume calls see it. No stream exists until the core SPU2
// does (the volume reads 0 and mute requests are refused); tests put one in place.
namespace VMNeighbours {
void SetSoundOutput(bool present, u32 volume, bool muted_in_settings);
}
u32 SPU2GetOutputVolume();
void SPU2SetOutputVolume(u32 volume);
bool SPU2SetOutputMuted(bool muted);
bool SPU2IsOutputMuted();

// Never active in this system (a test may switch hardcore mode on).
namespace VMNeighbours {
void SetHardcoreMode(bool active);
}
namespace Achievements {
bool IsActive();
bool IsHardcoreModeActive();
void NotifyPaused(bool paused);
void SwitchToExternalIntegration();
} // namespace Achievements

namespace FullscreenUI {
void OnVMResumed();
}

namespace HostPlatform {
// The 1 ms system timer period; only Windows has one to ask for.
bool SetTimerResolutionIncreased(bool enabled);
bool SetScreensaverInhibit(bool inhibit);
} // namespace HostPlatform
