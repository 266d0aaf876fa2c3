// The exit codes of qor besides 0 (a normal end), 2 (an argument error), 3 (the GS, the window or the
// SPU2 library could not be opened) and 4 (the runtime ended with an error); --help lists them all.
#pragma once

namespace qor_host {

// The online game could not start: the host was not reached or refused the join, or the prepared game
// lacks a file the session needs.
constexpr int kExitOnlineFailed = 5;
// The run went to its end but an output asked for on the command line (--shots, --wav) was not written.
constexpr int kExitOutputNotWritten = 6;
// SIGINT or SIGTERM ended the run.
constexpr int kExitInterrupted = 130;

} // namespace qor_host
