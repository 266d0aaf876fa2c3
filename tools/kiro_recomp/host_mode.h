// The host's rounding mode kept across a function's ways into its proven copies: a way in reads MXCSR only
// where something that may run host code ran since the last read (the function's host_era counts those
// events; fpu_host_rounds_to_nearest with the eras in kiro_loop_checks.h). Nothing else the generated code
// runs leaves MXCSR changed: the groups and batches that round toward zero put back the mode they found.
#pragma once

#include <string>

namespace kiro {

// An instruction's text where the function keeps the mode: its reads and writes take the forms that count a
// new era when the access goes to the runtime, and any other way to the runtime counts one after the text.
std::string host_noted(std::string text);

} // namespace kiro
