#pragma once
// Booting turns a request (a disc image, an ELF or nothing) into a paused machine with every device open,
// or fails with a message and leaves nothing behind; shutdown takes it apart again in order. The thread
// that boots is the VM thread, which also runs the machine.

#include "common/Types.h"

#include <functional>
#include <optional>
#include <string>

class Error;
class ProgressCallback;

struct VMBootParameters {
    std::string filename;
    std::string elf_override;
    std::string save_state;
    std::optional<s32> state_index;
    std::optional<u8> source_type; // 0 image file, 1 disc drive, 2 no disc
    std::optional<bool> fast_boot;
    std::optional<bool> fullscreen; // the caller's; the boot does not read it
    std::optional<bool> fast_forward;
    std::optional<bool> unlimited_speed;
    bool disable_hardcore_mode = false;
};

enum class VMBootResult : u8 {
    Booted = 0,
    Failed = 1,
    NeedsHardcoreConfirmation = 2,
};

namespace VMManager {

VMBootResult Boot(const VMBootParameters& params, Error* error);
// A boot that hardcore mode refuses asks first (a title and the boot to run when the user agrees, which
// leaves hardcore mode); every other result goes to the completion at once.
using BootConfirmation = std::function<void(std::string title, std::function<void()> proceed)>;
using BootCompletion = std::function<void(VMBootResult result, const Error& error)>;
void InitializeAsync(const VMBootParameters& params, BootConfirmation confirm, BootCompletion done);
void Shutdown(bool save_resume_state);
// Runs the machine on this thread while it is running; returns when it pauses or stops.
void Execute();
void WarnIfController1Unbound();
// The host's progress dialog that a boot's precache of the disc image reports to and may be cancelled from;
// the caller keeps it alive while it is set. Null shows nothing.
void SetPrecacheProgress(ProgressCallback* progress);
// Reads the whole disc image into memory; a failure or a cancel is only reported on screen.
void PrecacheDisc();

} // namespace VMManager
