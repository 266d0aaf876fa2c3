// What the process is doing, for the fatal lines of the crash handlers, and the crash test points.
#pragma once

#include <atomic>

namespace qor_host {

// Starts as "start-up" (no screen runs yet); only set_crash_phase writes it.
const std::atomic<const char*>& crash_phase();
void set_crash_phase(const char* phase);

// With QOR_DIAG_CRASH equal to name: writes a line and raises SIGSEGV.
void diag_crash_point(const char* name);

// "[qor] fatal: <message> during <phase>" with one write, built without allocating.
void write_fatal_line(const char* message);

// The terminate handler: names the exception in flight, writes the fatal line, aborts.
[[noreturn]] void on_terminate();

// The early crash log, then on_terminate as the terminate handler.
void install_process_handlers();

} // namespace qor_host
