#pragma once
// Whether a process with this executable name (compared without case) is running; false when unknown.
namespace qor_host {
bool process_running(const char* executable);
}
