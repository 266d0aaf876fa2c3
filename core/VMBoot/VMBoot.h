#pragma once
// Booting turns a request (a disc image, an ELF or nothing) into a paused machine with every device open,
// or fails with a message and leaves nothing behind; shutdown takes it apart again in order. The thread
// that boots is the VM thread, which also runs the machine.

#include "core/VMManager/VMBootParameters.h"

#include "common/Types.h"

class Error;
class ProgressCallback;

namespace VMManager {

VMBootResult Boot(const VMBootParameters& params, Error* error);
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
