#pragma once
// The game's ELF as the VM manager follows it: the BIOS loads it (its CRC and entry point are read), the EE
// reaches its entry point (it has started: the fast-boot fast-forward ends, patches and settings that
// depend on it are reloaded, the recompilers are reset), and a save state carries and restores it.

#include "common/Types.h"

#include <string>

class SaveStateBase;

namespace VMManager {

inline constexpr u32 kNoEntryPoint = 0xFFFFFFFF;

u32 GetElfEntryPoint();
const std::string& GetElfOverride();
// The ELF's CRC once it has executed, else 0: what patches and achievements are given.
u32 GetActiveCRC();
void EndFastBoot();
void ReadElfInfo(std::string path);
void OnElfLoading(std::string path);
void OnElfStarted();
void OnElfChanged(bool verbose_if_changed);
// The ELF record of a save state: CRC, path, executed flag.
bool FreezeElfState(SaveStateBase& s);
// Host messages and input, after the limiter of every guest frame.
void PollInputOnVSync();

namespace Internal {
void SetElfOverride(std::string path);
// Forgets the ELF (reset, shutdown, a failed boot); the change is reported when there was one.
void ClearElfInfo();
} // namespace Internal

} // namespace VMManager
