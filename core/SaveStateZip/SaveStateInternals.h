#pragma once
// The machine's internal structures in the save-state stream: the BIOS block, then every unit's section in
// the one order that writer and reader share.

class Error;
class SaveStateBase;

namespace SaveState {
// The disc units rank above the container, so the machine hands it their sections; a null entry keeps the
// section's tag alone.
struct DiscFreezes {
    bool (*cdrom)(SaveStateBase& s) = nullptr;
    bool (*cdvd)(SaveStateBase& s) = nullptr;
};
void SetDiscFreezes(const DiscFreezes& freezes);

// Tag "BIOS", the running BIOS's checksum and description; a different stored BIOS only warns.
bool FreezeBios(SaveStateBase& s);
// False at the first unit that fails; a unit may have put its own message into error.
bool FreezeInternals(SaveStateBase& s, Error* error);
} // namespace SaveState
